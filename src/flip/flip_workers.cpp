#include "flip/flip_workers.h"

#include <stddef.h>

#include "filterbase/row_worker_frame.h"
#include "flip/flip_records.h"
#include "flip/flip_rows.h"

uint8_t *flipSourceRow(const FlipJob &job, int32_t row) {
    return job.header.srcPixels + static_cast<ptrdiff_t>(row) * job.header.srcRowBytes +
           static_cast<ptrdiff_t>(job.srcLeft) * job.srcColumnStride;
}

uint8_t *flipDestinationRow(const FlipJob &job, int32_t row) {
    return job.header.dstPixels + static_cast<ptrdiff_t>(row) * job.header.dstRowBytes +
           static_cast<ptrdiff_t>(job.dstLeft) * job.dstColumnStride;
}

namespace {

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

}  // namespace

// Region row `row` mirrored left to right into the same destination row.
void mirrorRowPlainly(const FlipJob &job, int32_t row) {
    const int32_t bytes = job.srcBitmap->bytesPerPixel;
    const uint8_t *src = flipSourceRow(job, row);
    uint8_t *dst = flipDestinationRow(job, row);
    for (int32_t j = 0; j < job.halfWidth; ++j) {
        const ptrdiff_t left = static_cast<ptrdiff_t>(j) * bytes;
        const ptrdiff_t right = static_cast<ptrdiff_t>(job.header.width - 1 - j) * bytes;
        exchangePixels(src + left, src + right, dst + left, dst + right, bytes);
    }
}

void exchangeRowsPlainly(const FlipJob &job, int32_t row) {
    const int32_t bytes = job.srcBitmap->bytesPerPixel;
    const int32_t mirror = job.regionHeight - 1 - row;
    const uint8_t *srcTop = flipSourceRow(job, row);
    const uint8_t *srcBottom = flipSourceRow(job, mirror);
    uint8_t *dstTop = flipDestinationRow(job, row);
    uint8_t *dstBottom = flipDestinationRow(job, mirror);
    for (int32_t c = 0; c < job.header.width; ++c) {
        const ptrdiff_t at = static_cast<ptrdiff_t>(c) * bytes;
        exchangePixels(srcBottom + at, srcTop + at, dstBottom + at, dstTop + at, bytes);
    }
}

// Pixel j of the bottom row changes places with pixel width-1-j of the top
// row; over all j these pairs cover both rows once.
void turnRowPairPlainly(const FlipJob &job, int32_t row) {
    const int32_t mirror = job.regionHeight - 1 - row;
    uint8_t *dstTop = flipDestinationRow(job, row);
    uint8_t *dstBottom = flipDestinationRow(job, mirror);
    if (dstTop == dstBottom) {
        mirrorRowPlainly(job, row);
        return;
    }
    const int32_t bytes = job.srcBitmap->bytesPerPixel;
    const uint8_t *srcTop = flipSourceRow(job, row);
    const uint8_t *srcBottom = flipSourceRow(job, mirror);
    for (int32_t j = 0; j < job.header.width; ++j) {
        const ptrdiff_t bottomAt = static_cast<ptrdiff_t>(j) * bytes;
        const ptrdiff_t topAt = static_cast<ptrdiff_t>(job.header.width - 1 - j) * bytes;
        exchangePixels(srcBottom + bottomAt, srcTop + topAt, dstBottom + bottomAt, dstTop + topAt, bytes);
    }
}

int32_t RT_STDCALL flipRowsHorizontal(RowSlice *slice) { return runRowWorkerFrame<FlipJob>(slice, mirrorRowPlainly); }

int32_t RT_STDCALL flipRowsVertical(RowSlice *slice) { return runRowWorkerFrame<FlipJob>(slice, exchangeRowsPlainly); }

int32_t RT_STDCALL flipRowsBoth(RowSlice *slice) { return runRowWorkerFrame<FlipJob>(slice, turnRowPairPlainly); }
