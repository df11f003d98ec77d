#include "rotate/rotate_geometry.h"

#include <math.h>

namespace {

constexpr double kTwoPi = 6.283185307179586;  // 0x401921FB54442D18

// (extent + 1) truncated to a destination dimension; saturated at INT32_MAX
// where the truncation would not be a 32-bit integer.
int32_t dimensionOf(double extentPlusOne, bool *fits) {
    if (extentPlusOne < 2147483648.0) return static_cast<int32_t>(extentPlusOne);
    *fits = false;
    return INT32_MAX;
}

double smallestOf(float a, float b, float c) {
    return fmin(fmin(0.0, static_cast<double>(a)), fmin(static_cast<double>(b), static_cast<double>(c)));
}

double largestOf(float a, float b, float c) {
    return fmax(fmax(0.0, static_cast<double>(a)), fmax(static_cast<double>(b), static_cast<double>(c)));
}

}  // namespace

double normalizeAngle(double angle) {
    const double remainder = fmod(angle, 360.0);
    return remainder < 0 ? remainder + 360.0 : remainder;
}

void singleCosineSine(float radians, float *cosine, float *sine) {
    const double argument = radians;
    *cosine = static_cast<float>(cos(argument));
    *sine = static_cast<float>(sin(argument));
}

RotationGeometry rotationGeometry(int32_t width, int32_t height, double normalizedAngle) {
    RotationGeometry g = {};
    // Degrees to radians in the precision the product has always used: the
    // double product rounded to single, then a single-precision division.
    const float turned = static_cast<float>(normalizedAngle * kTwoPi);
    const float radians = turned / 360.0f;
    singleCosineSine(radians, &g.cosA, &g.sinA);

    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    // Negated in 64 bits: -INT32_MIN does not exist as an int32.
    const float negativeH = static_cast<float>(-static_cast<int64_t>(height));

    // The corners (W, 0), (0, H) and (W, H) turned in single precision; the
    // corner (0, 0) stays at the origin.
    const float x1 = w * g.cosA;
    const float y1 = w * g.sinA;
    const float x2 = negativeH * g.sinA;
    const float y2 = h * g.cosA;
    const float wCos = w * g.cosA;
    const float hSin = h * g.sinA;
    const float wSin = w * g.sinA;
    const float hCos = h * g.cosA;
    const float x3 = wCos - hSin;
    const float y3 = wSin + hCos;

    g.minX = smallestOf(x1, x2, x3);
    g.maxX = largestOf(x1, x2, x3);
    g.minY = smallestOf(y1, y2, y3);
    g.maxY = largestOf(y1, y2, y3);

    g.fits = true;
    g.width = dimensionOf((g.maxX - g.minX) + 1.0, &g.fits);
    g.height = dimensionOf((g.maxY - g.minY) + 1.0, &g.fits);
    return g;
}

TurnedSize turnedSize(const RotationAngle &angle, int32_t width, int32_t height) {
    TurnedSize size = {};
    size.fits = true;
    switch (angle.turn) {
        case Turn::NotFinite:
            break;
        case Turn::None:
        case Turn::Half:
            size.width = width;
            size.height = height;
            break;
        case Turn::QuarterClockwise:
        case Turn::QuarterCounterClockwise:
            size.width = height;
            size.height = width;
            break;
        case Turn::Full:
        case Turn::General:
            size.geometry = rotationGeometry(width, height, angle.degrees);
            size.width = size.geometry.width;
            size.height = size.geometry.height;
            size.fits = size.geometry.fits;
            break;
    }
    return size;
}
