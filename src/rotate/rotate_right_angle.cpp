// Rotation by exactly 90, 180 or 270 degrees: every destination pixel takes
// one source pixel, copied byte for byte, so the order of samples inside a
// pixel survives for every format and sample size.
#include <stddef.h>

#include "filterbase/row_worker_frame.h"
#include "kernels/kernel_table.h"
#include "rotate/rotate_job.h"
#include "rotate/rotate_workers.h"

namespace {

SourcePlane sourcePlaneOf(const RotateJob &job) {
    return SourcePlane{job.header.srcPixels, job.header.srcRowBytes, job.srcWidth, job.srcHeight, job.pixelBytes};
}

int64_t destinationRowBytes(const RotateJob &job) { return static_cast<int64_t>(job.header.width) * job.pixelBytes; }

// A quarter turn asks for the largest groups the frame allows: its tiles
// then span many destination rows, and each source line fetched is used
// for all of them.
int32_t quarterTurnSlice(RowSlice *slice, bool clockwise) {
    const RotateJob &first = *static_cast<const RotateJob *>(slice->job);
    const QuarterTurnFn turn = kernelTable().quarterTurn[moveSlotOf(first.pixelBytes)];
    const StoreMode store = storeModeFor(true, destinationRowBytes(first) * first.header.rowCount);
    return runRowGroupWorkerFrame<RotateJob>(
        slice, kMaxRowGroup, destinationRowBytes(first),
        [turn, clockwise, store](const RotateJob &job, int32_t firstRow, int32_t rows) {
            const DestinationRows dst{job.header.dstPixels, job.header.dstRowBytes, job.header.width, firstRow,
                                      rows, job.pixelBytes, store};
            turn(sourcePlaneOf(job), dst, clockwise);
        }, store == StoreMode::Streaming);
}

}  // namespace

int32_t RT_STDCALL RT_REALIGNS_STACK rotateRows90(RowSlice *slice) { return quarterTurnSlice(slice, true); }

int32_t RT_STDCALL RT_REALIGNS_STACK rotateRows270(RowSlice *slice) { return quarterTurnSlice(slice, false); }

// A half turn is a flip both ways: destination row i is source row
// height - 1 - i mirrored, with the half turn's mirror kernels: going down
// the destination walks the source upwards, so they read each source row
// from its end and the source goes by as one stream.
int32_t RT_STDCALL RT_REALIGNS_STACK rotateRows180(RowSlice *slice) {
    const RotateJob &first = *static_cast<const RotateJob *>(slice->job);
    const MirrorRowsFn mirror = kernelTable().halfTurnRows[moveSlotOf(first.pixelBytes)];
    const StoreMode store = storeModeFor(true, destinationRowBytes(first) * first.header.rowCount);
    return runRowWorkerFrame<RotateJob>(slice, [mirror, store](const RotateJob &job, int32_t row) {
        if (job.header.width <= 0) return;  // an empty row names no address
        const uint8_t *src = job.header.srcPixels + static_cast<ptrdiff_t>(job.srcHeight - 1 - row) * job.header.srcRowBytes;
        uint8_t *dst = job.header.dstPixels + static_cast<ptrdiff_t>(row) * job.header.dstRowBytes;
        mirror(src, src, dst, dst, job.header.width, job.pixelBytes, store);
    }, store == StoreMode::Streaming, destinationRowBytes(first));
}
