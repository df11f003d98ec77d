// The plain nearest sampler: each destination pixel copies the source pixel
// whose index its source point truncates to, or the background pixel when
// that index lies outside the source.
//
// Truncation (not rounding down) is what the product has always done: index
// 0 covers the mapped interval (-1, 1), every other index x covers [x, x+1).
#include "kernels/plain_kernels.h"
#include "kernels/sample_point.h"

namespace {

template <typename Sample>
void sampleRowNearest(const SourcePlane &src, const DestinationRows &dst, const SamplingPlane &plane,
                      const PixelSamples<Sample> &background, int32_t samples, int32_t row) {
    for (int32_t column = 0; column < dst.width; ++column) {
        const SourcePoint point = sourcePointOf(plane, column, row);
        int32_t x = 0;
        int32_t y = 0;
        const bool inside = truncateToInt32(point.x, &x) && truncateToInt32(point.y, &y) &&
                            isInsideSource(src, x, y);
        const PixelSamples<Sample> pixel = inside ? loadPixel<Sample>(sourcePixel(src, x, y), samples) : background;
        storePixel(destinationPixel(dst, column, row), pixel, samples);
    }
}

template <typename Sample>
void sampleNearest(const SourcePlane &src, const DestinationRows &dst, const SamplingPlane &plane,
                   const void *backgroundSamples, int32_t samples) {
    samples = boundedSamples(samples);
    const PixelSamples<Sample> background = loadPixel<Sample>(backgroundSamples, samples);
    for (int32_t row = dst.firstRow; row < dst.firstRow + dst.rows; ++row) {
        sampleRowNearest<Sample>(src, dst, plane, background, samples, row);
    }
}

}  // namespace

void RT_CDECL nearest8_Plain(const SourcePlane &src, const DestinationRows &dst, const SamplingPlane &plane,
                             const void *background, int32_t samples) {
    sampleNearest<uint8_t>(src, dst, plane, background, samples);
}

void RT_CDECL nearest16_Plain(const SourcePlane &src, const DestinationRows &dst, const SamplingPlane &plane,
                              const void *background, int32_t samples) {
    sampleNearest<uint16_t>(src, dst, plane, background, samples);
}
