// The plain moves of rows: the mirror (mirror_rows_plain.h) and the
// exchange, byte by byte.
#include "kernels/mirror_rows_plain.h"

#include "kernels/plain_kernels.h"

void RT_CDECL mirrorRows_Plain(const uint8_t *srcA, const uint8_t *srcB, uint8_t *dstA, uint8_t *dstB,
                               int32_t width, int32_t pixelBytes, StoreMode) {
    mirrorRowsScalar<0>(srcA, srcB, dstA, dstB, width, pixelBytes);
}

// Byte a goes to `dstB` and byte b to `dstA`, both reads before both
// writes: a correct exchange in place, a crosswise copy into other rows.
void RT_CDECL exchangeRows_Plain(const uint8_t *srcA, const uint8_t *srcB, uint8_t *dstA, uint8_t *dstB,
                                 int32_t bytes, StoreMode) {
    for (int32_t k = 0; k < bytes; ++k) {
        const uint8_t a = srcA[k];
        const uint8_t b = srcB[k];
        dstA[k] = b;
        dstB[k] = a;
    }
}
