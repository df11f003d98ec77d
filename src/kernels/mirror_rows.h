// Fast row mirrors (MirrorRowsFn) and row exchanges (ExchangeRowsFn), see
// kernels.h; each produces exactly the bytes of the plain kernels
// (mirror_rows_plain.cpp). A mirror given another pixel size than its own
// goes pixel by pixel, so it is never wrong, only slower.
//
// The SSSE3 and AVX2 kernels need a processor with those; the caller checks.
#ifndef RAWTRANSFORM_KERNELS_MIRROR_ROWS_H
#define RAWTRANSFORM_KERNELS_MIRROR_ROWS_H

#include "kernels/kernel_table.h"
#include "kernels/kernels.h"

// Each instruction-set file of the family writes its kernels into the
// table's mirror and exchange slots it specialises and leaves every other
// slot as it found it; the table calls them in the order of the sets, for a
// set the processor has only.
void installMirrorKernels_Sse2(KernelTable *table);
void installMirrorKernels_Ssse3(KernelTable *table);
void installMirrorKernels_Avx2(KernelTable *table);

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

// The same mirrors for the half turn: a one-row mirror reads its source
// from the end (KernelTable::halfTurnRows).
void RT_CDECL halfTurnRows1_Sse2(const uint8_t *srcA, const uint8_t *srcB, uint8_t *dstA, uint8_t *dstB,
                                 int32_t width, int32_t pixelBytes, StoreMode store);
void RT_CDECL halfTurnRows2_Sse2(const uint8_t *srcA, const uint8_t *srcB, uint8_t *dstA, uint8_t *dstB,
                                 int32_t width, int32_t pixelBytes, StoreMode store);
void RT_CDECL halfTurnRows4_Sse2(const uint8_t *srcA, const uint8_t *srcB, uint8_t *dstA, uint8_t *dstB,
                                 int32_t width, int32_t pixelBytes, StoreMode store);
void RT_CDECL halfTurnRows8_Sse2(const uint8_t *srcA, const uint8_t *srcB, uint8_t *dstA, uint8_t *dstB,
                                 int32_t width, int32_t pixelBytes, StoreMode store);
void RT_CDECL halfTurnRows1_Ssse3(const uint8_t *srcA, const uint8_t *srcB, uint8_t *dstA, uint8_t *dstB,
                                  int32_t width, int32_t pixelBytes, StoreMode store);

void RT_CDECL exchangeRows_Sse2(const uint8_t *srcA, const uint8_t *srcB, uint8_t *dstA, uint8_t *dstB, int32_t bytes,
                                StoreMode store);
void RT_CDECL exchangeRows_Avx2(const uint8_t *srcA, const uint8_t *srcB, uint8_t *dstA, uint8_t *dstB, int32_t bytes,
                                StoreMode store);

void RT_CDECL mirrorRows3_Sse2(const uint8_t *srcA, const uint8_t *srcB, uint8_t *dstA, uint8_t *dstB, int32_t width,
                               int32_t pixelBytes, StoreMode store);
void RT_CDECL mirrorRows6_Sse2(const uint8_t *srcA, const uint8_t *srcB, uint8_t *dstA, uint8_t *dstB, int32_t width,
                               int32_t pixelBytes, StoreMode store);

#endif
