// What the sampling workers share: where a destination pixel comes from in
// the source plane, the guarded conversion of a coordinate to a pixel index,
// and the addressing of pixels and samples.
#ifndef RAWTRANSFORM_ROTATE_ROTATE_SAMPLING_H
#define RAWTRANSFORM_ROTATE_ROTATE_SAMPLING_H

#include <stdint.h>
#include <string.h>

#include "rotate/rotate_job.h"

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

inline SourcePoint sourcePointOf(const RotateJob &job, int32_t column, int32_t row) {
    const double planeX = static_cast<double>(column) + job.minX;
    const double planeY = static_cast<double>(row) + job.minY;
    const double c = job.cosA;
    const double s = job.sinA;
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

inline bool isInsideSource(const RotateJob &job, int32_t column, int32_t row) {
    return column >= 0 && column < job.srcWidth && row >= 0 && row < job.srcHeight;
}

inline const uint8_t *sourcePixel(const RotateJob &job, int32_t column, int32_t row) {
    return job.header.srcPixels + row * job.header.srcRowBytes + column * job.pixelBytes;
}

inline uint8_t *destinationPixel(const RotateJob &job, int32_t column, int32_t row) {
    return job.header.dstPixels + row * job.header.dstRowBytes + column * job.pixelBytes;
}

// Samples of one pixel, at the size a worker reads them. Two-byte samples
// go through memcpy: a pixel of a 16-bit bitmap need not be 2-byte aligned.
template <typename Sample>
struct PixelSamples {
    Sample sample[kMaxSamplesPerPixel];
};

// How many samples of a job's pixels a worker looks at. The preparation
// never hands a sampling worker more than four; the bound keeps a job made
// some other way from reaching past the background or a neighbour buffer.
template <typename Sample>
inline int32_t samplesPerPixel(const RotateJob &job) {
    const int32_t samples = job.pixelBytes / static_cast<int32_t>(sizeof(Sample));
    if (samples < 0) return 0;
    return samples < kMaxSamplesPerPixel ? samples : kMaxSamplesPerPixel;
}

template <typename Sample>
inline PixelSamples<Sample> loadPixel(const uint8_t *pixel, int32_t samples) {
    PixelSamples<Sample> loaded = {};
    memcpy(loaded.sample, pixel, static_cast<size_t>(samples) * sizeof(Sample));
    return loaded;
}

template <typename Sample>
inline void storePixel(uint8_t *pixel, const PixelSamples<Sample> &samples, int32_t count) {
    memcpy(pixel, samples.sample, static_cast<size_t>(count) * sizeof(Sample));
}

// The job's background pixel at the worker's sample size.
template <typename Sample>
PixelSamples<Sample> backgroundPixel(const RotateJob &job);

template <>
inline PixelSamples<uint8_t> backgroundPixel<uint8_t>(const RotateJob &job) {
    PixelSamples<uint8_t> background;
    memcpy(background.sample, job.background8, sizeof background.sample);
    return background;
}

template <>
inline PixelSamples<uint16_t> backgroundPixel<uint16_t>(const RotateJob &job) {
    PixelSamples<uint16_t> background;
    memcpy(background.sample, job.background16, sizeof background.sample);
    return background;
}

#endif
