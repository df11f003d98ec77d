// Rotation by any other angle, colour weight: each destination pixel is a
// fixed-point blend of the four source pixels around its source point
// (bilinear), first along the row, then between the two rows. A neighbour
// outside the source counts as the background pixel, so the edges of the
// turned picture fade into the background.
//
// Every shift drops the fraction (no rounding term) and all samples, alpha
// included, are blended alike: the output is the same bit for bit on every
// machine, which the faster variants are checked against.
#include "rotate/rotate_sampling.h"
#include "rotate/rotate_workers.h"
#include "filterbase/row_worker_frame.h"

namespace {

// Weight scale and shift per sample size: weights are in [0, S] and sum to
// S, so for 16-bit samples no sum exceeds 65535 x 65536 < 2^32.
template <typename Sample>
struct BlendScale;
template <>
struct BlendScale<uint8_t> {
    static constexpr uint32_t kScale = 256;
    static constexpr uint32_t kShift = 8;
};
template <>
struct BlendScale<uint16_t> {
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
    axis->nearWeight = static_cast<uint32_t>(farDistance * BlendScale<Sample>::kScale);
    return true;
}

template <typename Sample>
PixelSamples<Sample> neighbourOrBackground(const RotateJob &job, int32_t column, int32_t row,
                                           int32_t samples, const PixelSamples<Sample> &background) {
    if (!isInsideSource(job, column, row)) return background;
    return loadPixel<Sample>(sourcePixel(job, column, row), samples);
}

template <typename Sample>
uint32_t blendTwo(uint32_t first, uint32_t firstWeight, uint32_t second, uint32_t secondWeight) {
    return (first * firstWeight + second * secondWeight) >> BlendScale<Sample>::kShift;
}

template <typename Sample>
PixelSamples<Sample> blendCell(const RotateJob &job, const CellAxis &x, const CellAxis &y,
                               int32_t samples, const PixelSamples<Sample> &background) {
    // Gathered row by row: a row outside the source is background throughout.
    const bool topInside = y.near >= 0 && y.near < job.srcHeight;
    const bool bottomInside = y.far >= 0 && y.far < job.srcHeight;
    const PixelSamples<Sample> p00 = topInside ? neighbourOrBackground(job, x.near, y.near, samples, background) : background;
    const PixelSamples<Sample> p10 = topInside ? neighbourOrBackground(job, x.far, y.near, samples, background) : background;
    const PixelSamples<Sample> p01 = bottomInside ? neighbourOrBackground(job, x.near, y.far, samples, background) : background;
    const PixelSamples<Sample> p11 = bottomInside ? neighbourOrBackground(job, x.far, y.far, samples, background) : background;
    const uint32_t wx0 = x.nearWeight;
    const uint32_t wx1 = BlendScale<Sample>::kScale - wx0;
    const uint32_t wy0 = y.nearWeight;
    const uint32_t wy1 = BlendScale<Sample>::kScale - wy0;
    PixelSamples<Sample> blended = {};
    for (int32_t s = 0; s < samples; ++s) {
        const uint32_t top = blendTwo<Sample>(p00.sample[s], wx0, p10.sample[s], wx1);
        const uint32_t bottom = blendTwo<Sample>(p01.sample[s], wx0, p11.sample[s], wx1);
        blended.sample[s] = static_cast<Sample>(blendTwo<Sample>(top, wy0, bottom, wy1));
    }
    return blended;
}

template <typename Sample>
void blendRow(const RotateJob &job, int32_t row) {
    const int32_t samples = samplesPerPixel<Sample>(job);
    const PixelSamples<Sample> background = backgroundPixel<Sample>(job);
    for (int32_t column = 0; column < job.header.width; ++column) {
        const SourcePoint point = sourcePointOf(job, column, row);
        CellAxis x = {};
        CellAxis y = {};
        const bool inRange = cellAxisOf<Sample>(point.x, &x) && cellAxisOf<Sample>(point.y, &y);
        const PixelSamples<Sample> pixel = inRange ? blendCell(job, x, y, samples, background) : background;
        storePixel(destinationPixel(job, column, row), pixel, samples);
    }
}

}  // namespace

int32_t RT_STDCALL rotateRowsColorWeight8(RowSlice *slice) {
    return runRowWorkerFrame<RotateJob>(slice, blendRow<uint8_t>);
}

int32_t RT_STDCALL rotateRowsColorWeight16(RowSlice *slice) {
    return runRowWorkerFrame<RotateJob>(slice, blendRow<uint16_t>);
}
