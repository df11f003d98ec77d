// The plain moves of rows: the mirror and the exchange.
#include <stddef.h>

#include "kernels/plain_kernels.h"

namespace {

// Pixel `a` goes to `dstB` and pixel `b` to `dstA`, byte by byte, both reads
// before both writes: a correct exchange in place, a crosswise copy into
// other rows.
void exchangeBytes(const uint8_t *srcA, const uint8_t *srcB, uint8_t *dstA, uint8_t *dstB, int32_t bytes) {
    for (int32_t k = 0; k < bytes; ++k) {
        const uint8_t a = srcA[k];
        const uint8_t b = srcB[k];
        dstA[k] = b;
        dstB[k] = a;
    }
}

}  // namespace

// In one row each pair is visited once (the first half of the row, the
// middle pixel with itself); across two rows every pixel of A pairs with one
// of B.
void RT_CDECL mirrorRows_Plain(const uint8_t *srcA, const uint8_t *srcB, uint8_t *dstA, uint8_t *dstB,
                               int32_t width, int32_t pixelBytes, StoreMode) {
    const bool oneRow = srcA == srcB && dstA == dstB;
    const int32_t pairs = oneRow ? width / 2 + width % 2 : width;
    for (int32_t j = 0; j < pairs; ++j) {
        const ptrdiff_t at = static_cast<ptrdiff_t>(j) * pixelBytes;
        const ptrdiff_t mirror = static_cast<ptrdiff_t>(width - 1 - j) * pixelBytes;
        exchangeBytes(srcA + at, srcB + mirror, dstA + at, dstB + mirror, pixelBytes);
    }
}

void RT_CDECL exchangeRows_Plain(const uint8_t *srcA, const uint8_t *srcB, uint8_t *dstA, uint8_t *dstB,
                                 int32_t bytes, StoreMode) {
    exchangeBytes(srcA, srcB, dstA, dstB, bytes);
}
