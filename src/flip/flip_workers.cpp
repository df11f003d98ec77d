#include "flip/flip_workers.h"

#include <stddef.h>

#include "filterbase/row_worker_frame.h"
#include "kernels/kernel_table.h"

uint8_t *flipSourceRow(const FlipJob &job, int32_t row) {
    return job.header.srcPixels + static_cast<ptrdiff_t>(row) * job.header.srcRowBytes +
           static_cast<ptrdiff_t>(job.srcLeft) * job.srcColumnStride;
}

uint8_t *flipDestinationRow(const FlipJob &job, int32_t row) {
    return job.header.dstPixels + static_cast<ptrdiff_t>(row) * job.header.dstRowBytes +
           static_cast<ptrdiff_t>(job.dstLeft) * job.dstColumnStride;
}

namespace {

// A flip into a new bitmap this large may bypass the cache.
StoreMode storeModeOf(const FlipJob &job) {
    const int64_t rows = job.regionHeight > 0 ? job.regionHeight : job.header.rowCount;
    return storeModeFor(job.header.dstPixels != job.header.srcPixels,
                        static_cast<int64_t>(job.header.width) * job.srcColumnStride * rows);
}

// What a slice's rows share: the kernel and the store mode, looked up once.
struct MirrorMove {
    MirrorRowsFn mirror;
    StoreMode store;
};

MirrorMove mirrorMoveOf(const FlipJob &job) {
    return MirrorMove{kernelTable().mirrorRows[moveSlotOf(job.srcColumnStride)], storeModeOf(job)};
}

// The destination bytes one job row writes: one row, or a pair of rows.
int64_t bytesPerJobRow(const FlipJob &job, int32_t rowsPerJobRow) {
    return static_cast<int64_t>(job.header.width) * job.srcColumnStride * rowsPerJobRow;
}

// A fault on trial, built only into the golden check's test library
// (RAWTRANSFORM_TRIAL_FAULT_WRITES_SOURCE), never into the plug-in or a
// capped build: a mirror into a new bitmap changes one byte of its source
// once the first row has been read. The result stays right, so only the
// check's comparison of the source with itself before can find it.
void trialFaultWritesSource(const FlipJob &job, int32_t row) {
#if defined(RAWTRANSFORM_TRIAL_FAULT_WRITES_SOURCE)
    if (row == 0 && job.header.dstPixels != job.header.srcPixels) flipSourceRow(job, row)[0] ^= 0x01;
#else
    (void)job;
    (void)row;
#endif
}

}  // namespace

// An empty region names no row: no address is formed for it.
int32_t RT_STDCALL RT_REALIGNS_STACK flipRowsHorizontal(RowSlice *slice) {
    const MirrorMove move = mirrorMoveOf(*static_cast<const FlipJob *>(slice->job));
    return runRowWorkerFrame<FlipJob>(slice, [&move](const FlipJob &job, int32_t row) {
        if (job.header.width <= 0) return;
        const uint8_t *src = flipSourceRow(job, row);
        uint8_t *dst = flipDestinationRow(job, row);
        move.mirror(src, src, dst, dst, job.header.width, job.srcColumnStride, move.store);
        trialFaultWritesSource(job, row);
    }, move.store == StoreMode::Streaming, bytesPerJobRow(*static_cast<const FlipJob *>(slice->job), 1));
}

int32_t RT_STDCALL RT_REALIGNS_STACK flipRowsVertical(RowSlice *slice) {
    const FlipJob *first = static_cast<const FlipJob *>(slice->job);
    const ExchangeRowsFn exchange = kernelTable().exchangeRows;
    const StoreMode store = storeModeOf(*first);
    return runRowWorkerFrame<FlipJob>(slice, [exchange, store](const FlipJob &job, int32_t row) {
        if (job.header.width <= 0) return;
        const int32_t mirror = job.regionHeight - 1 - row;
        exchange(flipSourceRow(job, mirror), flipSourceRow(job, row), flipDestinationRow(job, mirror),
                 flipDestinationRow(job, row), job.header.width * job.srcColumnStride, store);
    }, store == StoreMode::Streaming, bytesPerJobRow(*first, 2));
}

// Pixel j of the bottom row changes places with pixel width-1-j of the top
// row; the middle row of an odd region is mirrored in itself.
int32_t RT_STDCALL RT_REALIGNS_STACK flipRowsBoth(RowSlice *slice) {
    const MirrorMove move = mirrorMoveOf(*static_cast<const FlipJob *>(slice->job));
    return runRowWorkerFrame<FlipJob>(slice, [&move](const FlipJob &job, int32_t row) {
        if (job.header.width <= 0) return;
        const int32_t mirror = job.regionHeight - 1 - row;
        move.mirror(flipSourceRow(job, mirror), flipSourceRow(job, row), flipDestinationRow(job, mirror),
                    flipDestinationRow(job, row), job.header.width, job.srcColumnStride, move.store);
    }, move.store == StoreMode::Streaming, bytesPerJobRow(*static_cast<const FlipJob *>(slice->job), 2));
}

RowWorker flipWorkerFor(int32_t flipType) {
    kernelTable();  // filled here, on the host's thread, before the job reaches the base
    if (flipType == kFlipHorizontal) return &flipRowsHorizontal;
    if (flipType == kFlipVertical) return &flipRowsVertical;
    return &flipRowsBoth;
}
