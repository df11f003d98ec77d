// Rotation by any other angle, nearest sample: each destination pixel copies
// the source pixel whose index its source point truncates to, or the
// background pixel when that index lies outside the source.
//
// Truncation (not rounding down) is what the product has always done: index
// 0 covers the mapped interval (-1, 1), every other index x covers [x, x+1).
#include "rotate/rotate_sampling.h"
#include "rotate/rotate_workers.h"
#include "filterbase/row_worker_frame.h"

namespace {

template <typename Sample>
void sampleRowNearest(const RotateJob &job, int32_t row) {
    const int32_t samples = samplesPerPixel<Sample>(job);
    const PixelSamples<Sample> background = backgroundPixel<Sample>(job);
    for (int32_t column = 0; column < job.header.width; ++column) {
        const SourcePoint point = sourcePointOf(job, column, row);
        int32_t x = 0;
        int32_t y = 0;
        const bool inside = truncateToInt32(point.x, &x) && truncateToInt32(point.y, &y) &&
                            isInsideSource(job, x, y);
        const PixelSamples<Sample> pixel =
            inside ? loadPixel<Sample>(sourcePixel(job, x, y), samples) : background;
        storePixel(destinationPixel(job, column, row), pixel, samples);
    }
}

}  // namespace

int32_t RT_STDCALL rotateRowsNearest8(RowSlice *slice) {
    return runRowWorkerFrame<RotateJob>(slice, sampleRowNearest<uint8_t>);
}

int32_t RT_STDCALL rotateRowsNearest16(RowSlice *slice) {
    return runRowWorkerFrame<RotateJob>(slice, sampleRowNearest<uint16_t>);
}
