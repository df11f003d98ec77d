// What the plain samplers share: where a destination pixel comes from in
// the source plane, the guarded conversion of a coordinate to a pixel index,
// and the addressing of pixels and samples. Included by the plain samplers
// only (the fast ones have their own copies, built per instruction set).
#ifndef RAWTRANSFORM_KERNELS_SAMPLE_POINT_H
#define RAWTRANSFORM_KERNELS_SAMPLE_POINT_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "kernels/kernels.h"

// The most samples a sampled pixel may have: the background and the
// neighbour buffers hold four.
constexpr int32_t kMaxSampledSamples = 4;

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

inline SourcePoint sourcePointOf(const SamplingPlane &plane, int32_t column, int32_t row) {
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

// `value` truncated toward zero, when the truncation is a 32-bit signed
// integer; false for a value that is not a number or lies beyond that range
// (converting those would be undefined).
inline bool truncateToInt32(double value, int32_t *truncated) {
    if (!(value > -2147483649.0 && value < 2147483648.0)) return false;
    *truncated = static_cast<int32_t>(value);
    return true;
}

inline bool isInsideSource(const SourcePlane &src, int32_t column, int32_t row) {
    return column >= 0 && column < src.width && row >= 0 && row < src.height;
}

inline const uint8_t *sourcePixel(const SourcePlane &src, int32_t column, int32_t row) {
    return src.pixels + static_cast<ptrdiff_t>(row) * src.rowBytes + static_cast<ptrdiff_t>(column) * src.pixelBytes;
}

inline uint8_t *destinationPixel(const DestinationRows &dst, int32_t column, int32_t row) {
    return dst.pixels + static_cast<ptrdiff_t>(row) * dst.rowBytes + static_cast<ptrdiff_t>(column) * dst.pixelBytes;
}

// Samples of one pixel, at the size a sampler reads them. Two-byte samples
// go through memcpy: a pixel of a 16-bit bitmap need not be 2-byte aligned.
template <typename Sample>
struct PixelSamples {
    Sample sample[kMaxSampledSamples];
};

inline int32_t boundedSamples(int32_t samples) {
    if (samples < 0) return 0;
    return samples < kMaxSampledSamples ? samples : kMaxSampledSamples;
}

template <typename Sample>
inline PixelSamples<Sample> loadPixel(const void *pixel, int32_t samples) {
    PixelSamples<Sample> loaded = {};
    memcpy(loaded.sample, pixel, static_cast<size_t>(samples) * sizeof(Sample));
    return loaded;
}

template <typename Sample>
inline void storePixel(uint8_t *pixel, const PixelSamples<Sample> &samples, int32_t count) {
    memcpy(pixel, samples.sample, static_cast<size_t>(count) * sizeof(Sample));
}

#endif
