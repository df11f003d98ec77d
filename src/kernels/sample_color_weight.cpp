// The plain colour-weight sampler: each destination pixel is a fixed-point
// blend of the four source pixels around its source point (bilinear), first
// along the row, then between the two rows. A neighbour outside the source
// counts as the background pixel, so the edges of the turned picture fade
// into the background.
//
// Every shift drops the fraction (no rounding term) and all samples, alpha
// included, are blended alike: the output is the same bit for bit on every
// machine, which the faster variants are checked against.
#include "kernels/plain_kernels.h"
#include "kernels/sample_point.h"

namespace {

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
PixelSamples<Sample> neighbourOrBackground(const SourcePlane &src, int32_t column, int32_t row, int32_t samples,
                                           const PixelSamples<Sample> &background) {
    if (!isInsideSource(src, column, row)) return background;
    return loadPixel<Sample>(sourcePixel(src, column, row), samples);
}

template <typename Sample>
uint32_t weighTwo(uint32_t first, uint32_t firstWeight, uint32_t second, uint32_t secondWeight) {
    return (first * firstWeight + second * secondWeight) >> WeightScale<Sample>::kShift;
}

template <typename Sample>
PixelSamples<Sample> weighCell(const SourcePlane &src, const CellAxis &x, const CellAxis &y, int32_t samples,
                               const PixelSamples<Sample> &background) {
    // Gathered row by row: a row outside the source is background throughout.
    const bool topInside = y.near >= 0 && y.near < src.height;
    const bool bottomInside = y.far >= 0 && y.far < src.height;
    const PixelSamples<Sample> p00 = topInside ? neighbourOrBackground(src, x.near, y.near, samples, background) : background;
    const PixelSamples<Sample> p10 = topInside ? neighbourOrBackground(src, x.far, y.near, samples, background) : background;
    const PixelSamples<Sample> p01 = bottomInside ? neighbourOrBackground(src, x.near, y.far, samples, background) : background;
    const PixelSamples<Sample> p11 = bottomInside ? neighbourOrBackground(src, x.far, y.far, samples, background) : background;
    const uint32_t wx0 = x.nearWeight;
    const uint32_t wx1 = WeightScale<Sample>::kScale - wx0;
    const uint32_t wy0 = y.nearWeight;
    const uint32_t wy1 = WeightScale<Sample>::kScale - wy0;
    PixelSamples<Sample> weighed = {};
    for (int32_t s = 0; s < samples; ++s) {
        const uint32_t top = weighTwo<Sample>(p00.sample[s], wx0, p10.sample[s], wx1);
        const uint32_t bottom = weighTwo<Sample>(p01.sample[s], wx0, p11.sample[s], wx1);
        weighed.sample[s] = static_cast<Sample>(weighTwo<Sample>(top, wy0, bottom, wy1));
    }
    return weighed;
}

template <typename Sample>
void colorWeightRow(const SourcePlane &src, const DestinationRows &dst, const SamplingPlane &plane,
                    const PixelSamples<Sample> &background, int32_t samples, int32_t row) {
    for (int32_t column = 0; column < dst.width; ++column) {
        const SourcePoint point = sourcePointOf(plane, column, row);
        CellAxis x = {};
        CellAxis y = {};
        const bool inRange = cellAxisOf<Sample>(point.x, &x) && cellAxisOf<Sample>(point.y, &y);
        const PixelSamples<Sample> pixel = inRange ? weighCell(src, x, y, samples, background) : background;
        storePixel(destinationPixel(dst, column, row), pixel, samples);
    }
}

template <typename Sample>
void colorWeightRows(const SourcePlane &src, const DestinationRows &dst, const SamplingPlane &plane,
                     const void *backgroundSamples, int32_t samples) {
    samples = boundedSamples(samples);
    const PixelSamples<Sample> background = loadPixel<Sample>(backgroundSamples, samples);
    for (int32_t row = dst.firstRow; row < dst.firstRow + dst.rows; ++row) {
        colorWeightRow<Sample>(src, dst, plane, background, samples, row);
    }
}

}  // namespace

void RT_CDECL colorWeight8_Plain(const SourcePlane &src, const DestinationRows &dst, const SamplingPlane &plane,
                                 const void *background, int32_t samples) {
    colorWeightRows<uint8_t>(src, dst, plane, background, samples);
}

void RT_CDECL colorWeight16_Plain(const SourcePlane &src, const DestinationRows &dst, const SamplingPlane &plane,
                                  const void *background, int32_t samples) {
    colorWeightRows<uint16_t>(src, dst, plane, background, samples);
}
