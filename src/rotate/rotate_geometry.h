// The angle arithmetic of a rotation: normalising an angle to 0..360 and
// the geometry of a rotation by a general angle (single-precision cosine and
// sine, the turned bounding box and the destination size). What kind of
// turn an angle asks for is rotate_angle.h's to say; the destination's size
// for each kind is said here, once.
#ifndef RAWTRANSFORM_ROTATE_ROTATE_GEOMETRY_H
#define RAWTRANSFORM_ROTATE_ROTATE_GEOMETRY_H

#include <stdint.h>

#include "rotate/rotate_angle.h"

// `angle` less every whole turn, in 0..360 (both ends included): the exact
// truncating remainder, plus 360 when it is negative. 360 comes out only
// for a tiny negative angle whose sum with 360 rounds up. Not a number for
// an angle that is not finite.
double normalizeAngle(double angle);

struct RotationGeometry {
    float cosA;
    float sinA;
    double minX;
    double minY;
    double maxX;
    double maxY;
    // The destination size, saturated at INT32_MAX when it does not fit.
    int32_t width;
    int32_t height;
    // False when a dimension was saturated.
    bool fits;
};

// The cosine and sine of a single-precision argument, each computed in
// double precision and rounded to single precision.
void singleCosineSine(float radians, float *cosine, float *sine);

// The geometry of turning a width x height source by a normalised angle
// (not 0, 90, 180 or 270). Each precision is part of the result: the size
// that a caller is told and the size of the bitmap that is made must agree
// bit for bit on every platform.
RotationGeometry rotationGeometry(int32_t width, int32_t height, double normalizedAngle);

// The destination of turning a width x height source: the source's size for
// no turn and the half turn, swapped for the quarter turns, the general
// geometry's for any other angle (360 included: only the apply methods treat
// it as no turn), 0 x 0 for an angle that is not finite, whose rotation does
// not exist. `geometry` is filled for the general angles only.
struct TurnedSize {
    int32_t width;
    int32_t height;
    bool fits;  // false when the general geometry saturated a dimension
    RotationGeometry geometry;
};

TurnedSize turnedSize(const RotationAngle &angle, int32_t width, int32_t height);

#endif
