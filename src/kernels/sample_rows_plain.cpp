// The plain samplers, the oracles of the general angles: every destination
// pixel stands for a point of the turned plane, turned back into the source
// plane (its source point), and takes either the nearest source pixel or a
// fixed-point blend of the four around that point. Both walk the
// destination the same way (sampleRows); they differ in what one pixel gets.
//
// Nearest: the source pixel whose index the source point truncates to, or
// the background pixel when that index lies outside the source. Truncation
// (not rounding down) is what the product has always done: index 0 covers
// the mapped interval (-1, 1), every other index x covers [x, x+1).
//
// Colour weight: a bilinear blend, first along the row, then between the two
// rows. A neighbour outside the source counts as the background pixel, so
// the edges of the turned picture fade into the background. Every shift
// drops the fraction (no rounding term) and all samples, alpha included, are
// blended alike: the output is the same bit for bit on every machine, which
// the faster variants are checked against.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "kernels/plain_kernels.h"

namespace {

// --- the source point ---

// The point of the source plane that destination pixel (column, row) stands
// for: the destination pixel sits at (column + minX, row + minY) of the
// turned plane, and turning that back gives the source point.
//
// Computed afresh for every pixel in double precision from the single-precision
// cosine and sine, each product rounded before the sum (no fused multiply-add),
// so that every machine gets the same point bit for bit. Advancing the point
// from a neighbouring pixel would drift and break that.
struct SourcePoint {
    double x;
    double y;
};

SourcePoint sourcePointOf(const SamplingPlane &plane, int32_t column, int32_t row) {
    const double planeX = static_cast<double>(column) + plane.minX;
    const double planeY = static_cast<double>(row) + plane.minY;
    const double c = plane.cosA;
    const double s = plane.sinA;
    const double sinY = s * planeY;
    const double cosX = c * planeX;
    const double cosY = c * planeY;
    const double sinX = s * planeX;
    return SourcePoint{sinY + cosX, cosY - sinX};
}

// --- pixels and samples ---

bool isInsideSource(const SourcePlane &src, int32_t column, int32_t row) {
    return column >= 0 && column < src.width && row >= 0 && row < src.height;
}

const uint8_t *sourcePixel(const SourcePlane &src, int32_t column, int32_t row) {
    return src.pixels + static_cast<ptrdiff_t>(row) * src.rowBytes + static_cast<ptrdiff_t>(column) * src.pixelBytes;
}

uint8_t *destinationPixel(const DestinationRows &dst, int32_t column, int32_t row) {
    return dst.pixels + static_cast<ptrdiff_t>(row) * dst.rowBytes + static_cast<ptrdiff_t>(column) * dst.pixelBytes;
}

// Samples of one pixel, at the size a sampler reads them. Two-byte samples
// go through memcpy: a pixel of a 16-bit bitmap need not be 2-byte aligned.
template <typename Sample>
struct PixelSamples {
    Sample sample[kMaxSamplesPerPixel];
};

int32_t boundedSamples(int32_t samples) {
    if (samples < 0) return 0;
    return samples < kMaxSamplesPerPixel ? samples : kMaxSamplesPerPixel;
}

template <typename Sample>
PixelSamples<Sample> loadPixel(const void *pixel, int32_t samples) {
    PixelSamples<Sample> loaded = {};
    memcpy(loaded.sample, pixel, static_cast<size_t>(samples) * sizeof(Sample));
    return loaded;
}

template <typename Sample>
void storePixel(uint8_t *pixel, const PixelSamples<Sample> &samples, int32_t count) {
    memcpy(pixel, samples.sample, static_cast<size_t>(count) * sizeof(Sample));
}

// What every pixel of a call shares: the source, the background pixel and
// the samples looked at.
template <typename Sample>
struct PixelSource {
    const SourcePlane &src;
    PixelSamples<Sample> background;
    int32_t samples;
};

// Fills destination rows `dst`: each pixel gets pixelOf(source, its source point).
template <typename Sample, class PixelOf>
void sampleRows(const SourcePlane &src, const DestinationRows &dst, const SamplingPlane &plane,
                const void *backgroundSamples, int32_t samples, PixelOf pixelOf) {
    samples = boundedSamples(samples);
    const PixelSource<Sample> source{src, loadPixel<Sample>(backgroundSamples, samples), samples};
    for (int32_t row = dst.firstRow; row < dst.firstRow + dst.rows; ++row) {
        for (int32_t column = 0; column < dst.width; ++column) {
            const PixelSamples<Sample> pixel = pixelOf(source, sourcePointOf(plane, column, row));
            storePixel(destinationPixel(dst, column, row), pixel, samples);
        }
    }
}

// --- nearest ---

// `value` truncated toward zero, when the truncation is a 32-bit signed
// integer; false for a value that is not a number or lies beyond that range
// (converting those would be undefined).
bool truncateToInt32(double value, int32_t *truncated) {
    if (!(value > -2147483649.0 && value < 2147483648.0)) return false;
    *truncated = static_cast<int32_t>(value);
    return true;
}

template <typename Sample>
PixelSamples<Sample> nearestPixel(const PixelSource<Sample> &source, const SourcePoint &point) {
    int32_t x = 0;
    int32_t y = 0;
    const bool inside = truncateToInt32(point.x, &x) && truncateToInt32(point.y, &y) &&
                        isInsideSource(source.src, x, y);
    return inside ? loadPixel<Sample>(sourcePixel(source.src, x, y), source.samples) : source.background;
}

// --- colour weight ---

// Weight scale and shift per sample size: weights are in [0, S] and sum to
// S, so for 16-bit samples no sum exceeds 65535 x 65536 < 2^32.
template <typename Sample>
struct WeightScale;
template <>
struct WeightScale<uint8_t> {
    static constexpr uint32_t kScale = 256;
    static constexpr uint32_t kShift = 8;
};
template <>
struct WeightScale<uint16_t> {
    static constexpr uint32_t kScale = 65536;
    static constexpr uint32_t kShift = 16;
};

// The cell of a source point along one axis: `near` is the coordinate
// rounded down (an exact negative integer -n counts as lying in cell
// -n - 1, with the whole weight on its far side), `far` the next one, and
// `nearWeight` the share of S that `near` gets.
struct CellAxis {
    int32_t near;
    int32_t far;
    uint32_t nearWeight;
};

// False when the coordinate is not a number or its cell reaches beyond the
// 32-bit range; such a cell lies wholly outside any source.
template <typename Sample>
bool cellAxisOf(double coordinate, CellAxis *axis) {
    if (!(coordinate > -2147483648.0 && coordinate < 2147483647.0)) return false;
    const int32_t truncated = static_cast<int32_t>(coordinate);
    axis->near = coordinate < 0 ? truncated - 1 : truncated;
    axis->far = axis->near + 1;
    const double farDistance = static_cast<double>(axis->far) - coordinate;
    axis->nearWeight = static_cast<uint32_t>(farDistance * WeightScale<Sample>::kScale);
    return true;
}

template <typename Sample>
PixelSamples<Sample> neighbourOrBackground(const PixelSource<Sample> &source, int32_t column, int32_t row) {
    if (!isInsideSource(source.src, column, row)) return source.background;
    return loadPixel<Sample>(sourcePixel(source.src, column, row), source.samples);
}

template <typename Sample>
uint32_t weighTwo(uint32_t first, uint32_t firstWeight, uint32_t second, uint32_t secondWeight) {
    return (first * firstWeight + second * secondWeight) >> WeightScale<Sample>::kShift;
}

template <typename Sample>
PixelSamples<Sample> weighCell(const PixelSource<Sample> &source, const CellAxis &x, const CellAxis &y) {
    // Gathered row by row: a row outside the source is background throughout.
    const bool topInside = y.near >= 0 && y.near < source.src.height;
    const bool bottomInside = y.far >= 0 && y.far < source.src.height;
    const PixelSamples<Sample> &background = source.background;
    const PixelSamples<Sample> p00 = topInside ? neighbourOrBackground(source, x.near, y.near) : background;
    const PixelSamples<Sample> p10 = topInside ? neighbourOrBackground(source, x.far, y.near) : background;
    const PixelSamples<Sample> p01 = bottomInside ? neighbourOrBackground(source, x.near, y.far) : background;
    const PixelSamples<Sample> p11 = bottomInside ? neighbourOrBackground(source, x.far, y.far) : background;
    const uint32_t wx0 = x.nearWeight;
    const uint32_t wx1 = WeightScale<Sample>::kScale - wx0;
    const uint32_t wy0 = y.nearWeight;
    const uint32_t wy1 = WeightScale<Sample>::kScale - wy0;
    PixelSamples<Sample> weighed = {};
    for (int32_t s = 0; s < source.samples; ++s) {
        const uint32_t top = weighTwo<Sample>(p00.sample[s], wx0, p10.sample[s], wx1);
        const uint32_t bottom = weighTwo<Sample>(p01.sample[s], wx0, p11.sample[s], wx1);
        weighed.sample[s] = static_cast<Sample>(weighTwo<Sample>(top, wy0, bottom, wy1));
    }
    return weighed;
}

template <typename Sample>
PixelSamples<Sample> weighedPixel(const PixelSource<Sample> &source, const SourcePoint &point) {
    CellAxis x = {};
    CellAxis y = {};
    const bool inRange = cellAxisOf<Sample>(point.x, &x) && cellAxisOf<Sample>(point.y, &y);
    return inRange ? weighCell(source, x, y) : source.background;
}

}  // namespace

void RT_CDECL nearest8_Plain(const SourcePlane &src, const DestinationRows &dst, const SamplingPlane &plane,
                             const void *background, int32_t samples) {
    sampleRows<uint8_t>(src, dst, plane, background, samples, &nearestPixel<uint8_t>);
}

void RT_CDECL nearest16_Plain(const SourcePlane &src, const DestinationRows &dst, const SamplingPlane &plane,
                              const void *background, int32_t samples) {
    sampleRows<uint16_t>(src, dst, plane, background, samples, &nearestPixel<uint16_t>);
}

void RT_CDECL colorWeight8_Plain(const SourcePlane &src, const DestinationRows &dst, const SamplingPlane &plane,
                                 const void *background, int32_t samples) {
    sampleRows<uint8_t>(src, dst, plane, background, samples, &weighedPixel<uint8_t>);
}

void RT_CDECL colorWeight16_Plain(const SourcePlane &src, const DestinationRows &dst, const SamplingPlane &plane,
                                  const void *background, int32_t samples) {
    sampleRows<uint16_t>(src, dst, plane, background, samples, &weighedPixel<uint16_t>);
}
