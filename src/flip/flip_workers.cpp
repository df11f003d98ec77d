#include "flip/flip_workers.h"

#include <stddef.h>

#include "filterbase/row_worker_frame.h"
#include "flip/flip_records.h"

namespace {

uint8_t *sourceRow(const FlipJob &job, int32_t row) {
    return job.header.srcPixels + static_cast<ptrdiff_t>(row) * job.header.srcRowBytes +
           static_cast<ptrdiff_t>(job.srcLeft) * job.srcColumnStride;
}

uint8_t *destinationRow(const FlipJob &job, int32_t row) {
    return job.header.dstPixels + static_cast<ptrdiff_t>(row) * job.header.dstRowBytes +
           static_cast<ptrdiff_t>(job.dstLeft) * job.dstColumnStride;
}

// Pixel `a` of row `from` goes to pixel `b` of row `to` and back, byte by
// byte, both reads before both writes: a correct exchange in place, a
// crosswise copy into a new bitmap.
void exchangePixels(const uint8_t *srcA, const uint8_t *srcB, uint8_t *dstA, uint8_t *dstB, int32_t bytes) {
    for (int32_t k = 0; k < bytes; ++k) {
        const uint8_t a = srcA[k];
        const uint8_t b = srcB[k];
        dstA[k] = b;
        dstB[k] = a;
    }
}

// Region row `row` mirrored left to right into the same destination row.
void mirrorRow(const FlipJob &job, int32_t row) {
    const int32_t bytes = job.srcBitmap->bytesPerPixel;
    const uint8_t *src = sourceRow(job, row);
    uint8_t *dst = destinationRow(job, row);
    for (int32_t j = 0; j < job.halfWidth; ++j) {
        const ptrdiff_t left = static_cast<ptrdiff_t>(j) * bytes;
        const ptrdiff_t right = static_cast<ptrdiff_t>(job.header.width - 1 - j) * bytes;
        exchangePixels(src + left, src + right, dst + left, dst + right, bytes);
    }
}

void exchangeRows(const FlipJob &job, int32_t row) {
    const int32_t bytes = job.srcBitmap->bytesPerPixel;
    const int32_t mirror = job.regionHeight - 1 - row;
    const uint8_t *srcTop = sourceRow(job, row);
    const uint8_t *srcBottom = sourceRow(job, mirror);
    uint8_t *dstTop = destinationRow(job, row);
    uint8_t *dstBottom = destinationRow(job, mirror);
    for (int32_t c = 0; c < job.header.width; ++c) {
        const ptrdiff_t at = static_cast<ptrdiff_t>(c) * bytes;
        exchangePixels(srcBottom + at, srcTop + at, dstBottom + at, dstTop + at, bytes);
    }
}

// Pixel j of the bottom row changes places with pixel width-1-j of the top
// row; over all j these pairs cover both rows once.
void turnRowPair(const FlipJob &job, int32_t row) {
    const int32_t mirror = job.regionHeight - 1 - row;
    uint8_t *dstTop = destinationRow(job, row);
    uint8_t *dstBottom = destinationRow(job, mirror);
    if (dstTop == dstBottom) {
        mirrorRow(job, row);
        return;
    }
    const int32_t bytes = job.srcBitmap->bytesPerPixel;
    const uint8_t *srcTop = sourceRow(job, row);
    const uint8_t *srcBottom = sourceRow(job, mirror);
    for (int32_t j = 0; j < job.header.width; ++j) {
        const ptrdiff_t bottomAt = static_cast<ptrdiff_t>(j) * bytes;
        const ptrdiff_t topAt = static_cast<ptrdiff_t>(job.header.width - 1 - j) * bytes;
        exchangePixels(srcBottom + bottomAt, srcTop + topAt, dstBottom + bottomAt, dstTop + topAt, bytes);
    }
}

}  // namespace

int32_t RT_STDCALL flipRowsHorizontal(RowSlice *slice) { return runRowWorkerFrame<FlipJob>(slice, mirrorRow); }

int32_t RT_STDCALL flipRowsVertical(RowSlice *slice) { return runRowWorkerFrame<FlipJob>(slice, exchangeRows); }

int32_t RT_STDCALL flipRowsBoth(RowSlice *slice) { return runRowWorkerFrame<FlipJob>(slice, turnRowPair); }
