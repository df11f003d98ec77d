// Row mirrors with SSSE3 (see mirror_rows_frame.h): bytes reversed with
// one byte shuffle, pixels of 3 and 6 bytes with a pair of them
// (mirror_rows_byte_shuffle.h). Pixels of 2, 4 and 8 bytes are reversed as
// fast by the SSE2 dword and word shuffles.
#include <tmmintrin.h>

#include "kernels/mirror_rows.h"
#include "kernels/mirror_rows_byte_shuffle.h"
#include "kernels/mirror_rows_frame.h"

namespace {

struct Reverse1 {
    static const int32_t kBytes = 1;
    static __m128i reverse(__m128i v) {
        return _mm_shuffle_epi8(v, _mm_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0));
    }
};

void RT_CDECL mirrorRows1_Ssse3(const uint8_t *srcA, const uint8_t *srcB, uint8_t *dstA, uint8_t *dstB, int32_t width,
                                int32_t pixelBytes, StoreMode store) {
    Mirror<Reverse1>::rows(srcA, srcB, dstA, dstB, width, pixelBytes, store);
}

void RT_CDECL halfTurnRows1_Ssse3(const uint8_t *srcA, const uint8_t *srcB, uint8_t *dstA, uint8_t *dstB,
                                  int32_t width, int32_t pixelBytes, StoreMode store) {
    Mirror<Reverse1>::rows(srcA, srcB, dstA, dstB, width, pixelBytes, store, Read::Backwards);
}

// Pixels of 2 bytes in one byte shuffle, where SSE2 takes three word
// shuffles: a row mirrored in place waits on its loads, and fewer
// instructions between them keep more of them in flight.
struct Reverse2 {
    static const int32_t kBytes = 2;
    static __m128i reverse(__m128i v) {
        return _mm_shuffle_epi8(v, _mm_setr_epi8(14, 15, 12, 13, 10, 11, 8, 9, 6, 7, 4, 5, 2, 3, 0, 1));
    }
};

void RT_CDECL mirrorRows2_Ssse3(const uint8_t *srcA, const uint8_t *srcB, uint8_t *dstA, uint8_t *dstB, int32_t width,
                                int32_t pixelBytes, StoreMode store) {
    Mirror<Reverse2>::rows(srcA, srcB, dstA, dstB, width, pixelBytes, store);
}

void RT_CDECL halfTurnRows2_Ssse3(const uint8_t *srcA, const uint8_t *srcB, uint8_t *dstA, uint8_t *dstB,
                                  int32_t width, int32_t pixelBytes, StoreMode store) {
    Mirror<Reverse2>::rows(srcA, srcB, dstA, dstB, width, pixelBytes, store, Read::Backwards);
}

void RT_CDECL mirrorRows3_Ssse3(const uint8_t *srcA, const uint8_t *srcB, uint8_t *dstA, uint8_t *dstB, int32_t width,
                                int32_t pixelBytes, StoreMode store) {
    Mirror<ReverseByShuffles<3>>::rows(srcA, srcB, dstA, dstB, width, pixelBytes, store);
}

void RT_CDECL halfTurnRows3_Ssse3(const uint8_t *srcA, const uint8_t *srcB, uint8_t *dstA, uint8_t *dstB,
                                  int32_t width, int32_t pixelBytes, StoreMode store) {
    Mirror<ReverseByShuffles<3>>::rows(srcA, srcB, dstA, dstB, width, pixelBytes, store, Read::Backwards);
}

void RT_CDECL mirrorRows6_Ssse3(const uint8_t *srcA, const uint8_t *srcB, uint8_t *dstA, uint8_t *dstB, int32_t width,
                                int32_t pixelBytes, StoreMode store) {
    Mirror<ReverseByShuffles<6>>::rows(srcA, srcB, dstA, dstB, width, pixelBytes, store);
}

void RT_CDECL halfTurnRows6_Ssse3(const uint8_t *srcA, const uint8_t *srcB, uint8_t *dstA, uint8_t *dstB,
                                  int32_t width, int32_t pixelBytes, StoreMode store) {
    Mirror<ReverseByShuffles<6>>::rows(srcA, srcB, dstA, dstB, width, pixelBytes, store, Read::Backwards);
}

// This file's rows of the one list of variants (kernel_variants.h).
const KernelVariant kRows[] = {
    {KernelFamily::Mirror, 1, kInstructionSetSsse3, &mirrorRows1_Ssse3, "mirrorRows1_Ssse3"},
    {KernelFamily::Mirror, 2, kInstructionSetSsse3, &mirrorRows2_Ssse3, "mirrorRows2_Ssse3"},
    {KernelFamily::Mirror, 3, kInstructionSetSsse3, &mirrorRows3_Ssse3, "mirrorRows3_Ssse3"},
    {KernelFamily::Mirror, 6, kInstructionSetSsse3, &mirrorRows6_Ssse3, "mirrorRows6_Ssse3"},
    {KernelFamily::HalfTurn, 1, kInstructionSetSsse3, &halfTurnRows1_Ssse3, "halfTurnRows1_Ssse3"},
    {KernelFamily::HalfTurn, 2, kInstructionSetSsse3, &halfTurnRows2_Ssse3, "halfTurnRows2_Ssse3"},
    {KernelFamily::HalfTurn, 3, kInstructionSetSsse3, &halfTurnRows3_Ssse3, "halfTurnRows3_Ssse3"},
    {KernelFamily::HalfTurn, 6, kInstructionSetSsse3, &halfTurnRows6_Ssse3, "halfTurnRows6_Ssse3"},
};

}  // namespace

extern const KernelVariantList kMirrorVariants_Ssse3 = {kRows, sizeof kRows / sizeof kRows[0]};
