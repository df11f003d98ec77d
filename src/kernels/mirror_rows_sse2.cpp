// Row mirrors and exchanges with SSE2 (see mirror_rows_frame.h): pixels of
// 2, 4 and 8 bytes reversed with word and dword shuffles, bytes with a
// shift pair first; pixels of 3 and 6 bytes a whole pixel at a time, with
// copies of a size the compiler knows.
#include <emmintrin.h>

#include "kernels/mirror_rows.h"
#include "kernels/mirror_rows_frame.h"
#include "kernels/mirror_rows_plain.h"

namespace {

__m128i reverseWords(__m128i v) {
    return _mm_shuffle_epi32(_mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0x1B), 0x1B), 0x4E);
}

struct Reverse1 {
    static const int32_t kBytes = 1;
    static __m128i reverse(__m128i v) { return reverseWords(_mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8))); }
};

struct Reverse2 {
    static const int32_t kBytes = 2;
    static __m128i reverse(__m128i v) { return reverseWords(v); }
};

struct Reverse4 {
    static const int32_t kBytes = 4;
    static __m128i reverse(__m128i v) { return _mm_shuffle_epi32(v, 0x1B); }
};

struct Reverse8 {
    static const int32_t kBytes = 8;
    static __m128i reverse(__m128i v) { return _mm_shuffle_epi32(v, 0x4E); }
};

struct Lines16 {
    static void copyLine(uint8_t *dst, const uint8_t *src, StoreMode store) {
        const __m128i a = loadVector(src), b = loadVector(src + 16);
        const __m128i c = loadVector(src + 32), d = loadVector(src + 48);
        storeAlignedVector(dst, a, store);
        storeAlignedVector(dst + 16, b, store);
        storeAlignedVector(dst + 32, c, store);
        storeAlignedVector(dst + 48, d, store);
    }
    static void swap64(uint8_t *a, uint8_t *b) {
        for (int i = 0; i < 64; i += 32) {
            const __m128i a0 = loadVector(a + i), a1 = loadVector(a + i + 16);
            const __m128i b0 = loadVector(b + i), b1 = loadVector(b + i + 16);
            storeVector(a + i, b0);
            storeVector(a + i + 16, b1);
            storeVector(b + i, a0);
            storeVector(b + i + 16, a1);
        }
    }
};

void RT_CDECL mirrorRows1_Sse2(const uint8_t *srcA, const uint8_t *srcB, uint8_t *dstA, uint8_t *dstB, int32_t width,
                               int32_t pixelBytes, StoreMode store) {
    Mirror<Reverse1>::rows(srcA, srcB, dstA, dstB, width, pixelBytes, store);
}

void RT_CDECL halfTurnRows1_Sse2(const uint8_t *srcA, const uint8_t *srcB, uint8_t *dstA, uint8_t *dstB, int32_t width,
                                 int32_t pixelBytes, StoreMode store) {
    Mirror<Reverse1>::rows(srcA, srcB, dstA, dstB, width, pixelBytes, store, Read::Backwards);
}

void RT_CDECL mirrorRows2_Sse2(const uint8_t *srcA, const uint8_t *srcB, uint8_t *dstA, uint8_t *dstB, int32_t width,
                               int32_t pixelBytes, StoreMode store) {
    Mirror<Reverse2>::rows(srcA, srcB, dstA, dstB, width, pixelBytes, store);
}

void RT_CDECL halfTurnRows2_Sse2(const uint8_t *srcA, const uint8_t *srcB, uint8_t *dstA, uint8_t *dstB, int32_t width,
                                 int32_t pixelBytes, StoreMode store) {
    Mirror<Reverse2>::rows(srcA, srcB, dstA, dstB, width, pixelBytes, store, Read::Backwards);
}

void RT_CDECL mirrorRows4_Sse2(const uint8_t *srcA, const uint8_t *srcB, uint8_t *dstA, uint8_t *dstB, int32_t width,
                               int32_t pixelBytes, StoreMode store) {
    Mirror<Reverse4>::rows(srcA, srcB, dstA, dstB, width, pixelBytes, store);
}

void RT_CDECL halfTurnRows4_Sse2(const uint8_t *srcA, const uint8_t *srcB, uint8_t *dstA, uint8_t *dstB, int32_t width,
                                 int32_t pixelBytes, StoreMode store) {
    Mirror<Reverse4>::rows(srcA, srcB, dstA, dstB, width, pixelBytes, store, Read::Backwards);
}

void RT_CDECL mirrorRows8_Sse2(const uint8_t *srcA, const uint8_t *srcB, uint8_t *dstA, uint8_t *dstB, int32_t width,
                               int32_t pixelBytes, StoreMode store) {
    Mirror<Reverse8>::rows(srcA, srcB, dstA, dstB, width, pixelBytes, store);
}

void RT_CDECL halfTurnRows8_Sse2(const uint8_t *srcA, const uint8_t *srcB, uint8_t *dstA, uint8_t *dstB, int32_t width,
                                 int32_t pixelBytes, StoreMode store) {
    Mirror<Reverse8>::rows(srcA, srcB, dstA, dstB, width, pixelBytes, store, Read::Backwards);
}

void RT_CDECL exchangeRows_Sse2(const uint8_t *srcA, const uint8_t *srcB, uint8_t *dstA, uint8_t *dstB, int32_t bytes,
                                StoreMode store) {
    Exchange<Lines16>::rows(srcA, srcB, dstA, dstB, bytes, store);
}

// No vector holds a whole number of these pixels: the scalar mirror, each
// pixel one copy. Another pixel size goes byte by byte.
void RT_CDECL mirrorRows3_Sse2(const uint8_t *srcA, const uint8_t *srcB, uint8_t *dstA, uint8_t *dstB, int32_t width,
                               int32_t pixelBytes, StoreMode) {
    if (pixelBytes == 3) {
        mirrorRowsScalar<3>(srcA, srcB, dstA, dstB, width, pixelBytes);
    } else {
        mirrorRowsScalar<0>(srcA, srcB, dstA, dstB, width, pixelBytes);
    }
}

void RT_CDECL mirrorRows6_Sse2(const uint8_t *srcA, const uint8_t *srcB, uint8_t *dstA, uint8_t *dstB, int32_t width,
                               int32_t pixelBytes, StoreMode) {
    if (pixelBytes == 6) {
        mirrorRowsScalar<6>(srcA, srcB, dstA, dstB, width, pixelBytes);
    } else {
        mirrorRowsScalar<0>(srcA, srcB, dstA, dstB, width, pixelBytes);
    }
}

// This file's rows of the one list of variants (kernel_variants.h).
const KernelVariant kRows[] = {
    {KernelFamily::Mirror, 1, kInstructionSetSse2, &mirrorRows1_Sse2, "mirrorRows1_Sse2"},
    {KernelFamily::Mirror, 2, kInstructionSetSse2, &mirrorRows2_Sse2, "mirrorRows2_Sse2"},
    {KernelFamily::Mirror, 3, kInstructionSetSse2, &mirrorRows3_Sse2, "mirrorRows3_Sse2"},
    {KernelFamily::Mirror, 4, kInstructionSetSse2, &mirrorRows4_Sse2, "mirrorRows4_Sse2"},
    {KernelFamily::Mirror, 6, kInstructionSetSse2, &mirrorRows6_Sse2, "mirrorRows6_Sse2"},
    {KernelFamily::Mirror, 8, kInstructionSetSse2, &mirrorRows8_Sse2, "mirrorRows8_Sse2"},
    {KernelFamily::HalfTurn, 1, kInstructionSetSse2, &halfTurnRows1_Sse2, "halfTurnRows1_Sse2"},
    {KernelFamily::HalfTurn, 2, kInstructionSetSse2, &halfTurnRows2_Sse2, "halfTurnRows2_Sse2"},
    {KernelFamily::HalfTurn, 3, kInstructionSetSse2, &mirrorRows3_Sse2, "mirrorRows3_Sse2"},
    {KernelFamily::HalfTurn, 4, kInstructionSetSse2, &halfTurnRows4_Sse2, "halfTurnRows4_Sse2"},
    {KernelFamily::HalfTurn, 6, kInstructionSetSse2, &mirrorRows6_Sse2, "mirrorRows6_Sse2"},
    {KernelFamily::HalfTurn, 8, kInstructionSetSse2, &halfTurnRows8_Sse2, "halfTurnRows8_Sse2"},
    {KernelFamily::Exchange, 0, kInstructionSetSse2, &exchangeRows_Sse2, "exchangeRows_Sse2"},
};

}  // namespace

extern const KernelVariantList kMirrorVariants_Sse2 = {kRows, sizeof kRows / sizeof kRows[0]};
