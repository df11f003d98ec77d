// Fast row mirrors (MirrorRowsFn) and row exchanges (ExchangeRowsFn), see
// kernels.h; each produces exactly the bytes of the plain kernels. A mirror
// given another pixel size than its own goes pixel by pixel, so it is never
// wrong, only slower.
//
// The SSSE3 and AVX2 kernels need a processor with those; the caller checks.
#ifndef RAWTRANSFORM_KERNELS_MIRROR_ROWS_FAST_H
#define RAWTRANSFORM_KERNELS_MIRROR_ROWS_FAST_H

#include "kernels/kernels.h"

void RT_CDECL mirrorRows1_Sse2(const uint8_t *srcA, const uint8_t *srcB, uint8_t *dstA, uint8_t *dstB, int32_t width,
                               int32_t pixelBytes, StoreMode store);
void RT_CDECL mirrorRows2_Sse2(const uint8_t *srcA, const uint8_t *srcB, uint8_t *dstA, uint8_t *dstB, int32_t width,
                               int32_t pixelBytes, StoreMode store);
void RT_CDECL mirrorRows4_Sse2(const uint8_t *srcA, const uint8_t *srcB, uint8_t *dstA, uint8_t *dstB, int32_t width,
                               int32_t pixelBytes, StoreMode store);
void RT_CDECL mirrorRows8_Sse2(const uint8_t *srcA, const uint8_t *srcB, uint8_t *dstA, uint8_t *dstB, int32_t width,
                               int32_t pixelBytes, StoreMode store);
void RT_CDECL mirrorRows1_Ssse3(const uint8_t *srcA, const uint8_t *srcB, uint8_t *dstA, uint8_t *dstB, int32_t width,
                                int32_t pixelBytes, StoreMode store);

void RT_CDECL exchangeRows_Sse2(const uint8_t *srcA, const uint8_t *srcB, uint8_t *dstA, uint8_t *dstB, int32_t bytes,
                                StoreMode store);
void RT_CDECL exchangeRows_Avx2(const uint8_t *srcA, const uint8_t *srcB, uint8_t *dstA, uint8_t *dstB, int32_t bytes,
                                StoreMode store);

#endif
