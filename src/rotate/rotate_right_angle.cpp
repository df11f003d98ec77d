// Rotation by exactly 90, 180 or 270 degrees: every destination pixel takes
// one source pixel, copied byte for byte, so the order of samples inside a
// pixel survives for every format and sample size.
#include "rotate/rotate_job.h"
#include "rotate/rotate_workers.h"
#include "filterbase/row_worker_frame.h"

namespace {

void copyPixel(uint8_t *dst, const uint8_t *src, int32_t pixelBytes) {
    for (int32_t k = 0; k < pixelBytes; ++k) dst[k] = src[k];
}

// Where destination pixel (column, row) is taken from.
struct SourceIndex {
    int32_t column;
    int32_t row;
};

// A quarter turn clockwise: destination row i is source column i, read
// from the bottom up.
SourceIndex sourceOfQuarterTurnClockwise(const RotateJob &job, int32_t column, int32_t row) {
    return SourceIndex{row, job.srcHeight - 1 - column};
}

SourceIndex sourceOfHalfTurn(const RotateJob &job, int32_t column, int32_t row) {
    return SourceIndex{job.srcWidth - 1 - column, job.srcHeight - 1 - row};
}

// A quarter turn counter-clockwise: destination column j is source row j,
// destination row i is source column srcWidth - 1 - i.
SourceIndex sourceOfQuarterTurnCounterClockwise(const RotateJob &job, int32_t column, int32_t row) {
    return SourceIndex{job.srcWidth - 1 - row, column};
}

template <SourceIndex (*sourceOf)(const RotateJob &, int32_t, int32_t)>
void permuteRow(const RotateJob &job, int32_t row) {
    const RowJobHeader &header = job.header;
    uint8_t *dst = header.dstPixels + row * header.dstRowBytes;
    for (int32_t column = 0; column < header.width; ++column) {
        const SourceIndex from = sourceOf(job, column, row);
        const uint8_t *src = header.srcPixels + from.row * header.srcRowBytes + from.column * job.pixelBytes;
        copyPixel(dst + column * job.pixelBytes, src, job.pixelBytes);
    }
}

}  // namespace

int32_t RT_STDCALL rotateRows90(RowSlice *slice) {
    return runRowWorkerFrame<RotateJob>(slice, permuteRow<sourceOfQuarterTurnClockwise>);
}

int32_t RT_STDCALL rotateRows180(RowSlice *slice) {
    return runRowWorkerFrame<RotateJob>(slice, permuteRow<sourceOfHalfTurn>);
}

int32_t RT_STDCALL rotateRows270(RowSlice *slice) {
    return runRowWorkerFrame<RotateJob>(slice, permuteRow<sourceOfQuarterTurnCounterClockwise>);
}
