// Row mirrors with SSSE3 (see mirror_rows_frame.h): pixels of 1 and 2
// bytes reversed with one byte shuffle, pixels of 3 and 6 bytes with a
// pair of them (mirror_rows_byte_shuffle.h). Pixels of 4 and 8 bytes are
// reversed as fast by the SSE2 dword shuffles. AVX2 adds no mirror: these
// compiled to VEX forms ran no faster (the rows are bound by memory, and
// in place by how many loads are in flight), so they serve it.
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

// Pixels of 2 bytes in one byte shuffle, where SSE2 takes three word
// shuffles: a row mirrored in place waits on its loads, and fewer
// instructions between them keep more of them in flight.
struct Reverse2 {
    static const int32_t kBytes = 2;
    static __m128i reverse(__m128i v) {
        return _mm_shuffle_epi8(v, _mm_setr_epi8(14, 15, 12, 13, 10, 11, 8, 9, 6, 7, 4, 5, 2, 3, 0, 1));
    }
};

template <class Reverser>
void RT_CDECL mirrorRows_Ssse3(const uint8_t *srcA, const uint8_t *srcB, uint8_t *dstA, uint8_t *dstB, int32_t width,
                               int32_t pixelBytes, StoreMode store) {
    Mirror<Reverser>::rows(srcA, srcB, dstA, dstB, width, pixelBytes, store);
}

template <class Reverser>
void RT_CDECL halfTurnRows_Ssse3(const uint8_t *srcA, const uint8_t *srcB, uint8_t *dstA, uint8_t *dstB,
                                 int32_t width, int32_t pixelBytes, StoreMode store) {
    Mirror<Reverser>::rows(srcA, srcB, dstA, dstB, width, pixelBytes, store, Read::Backwards);
}

// This file's rows of the one list of variants (kernel_variants.h).
const KernelVariant kRows[] = {
    {KernelFamily::Mirror, 1, kInstructionSetSsse3, &mirrorRows_Ssse3<Reverse1>, "mirrorRows1_Ssse3"},
    {KernelFamily::Mirror, 2, kInstructionSetSsse3, &mirrorRows_Ssse3<Reverse2>, "mirrorRows2_Ssse3"},
    {KernelFamily::Mirror, 3, kInstructionSetSsse3, &mirrorRows_Ssse3<ReverseByShuffles<3>>, "mirrorRows3_Ssse3"},
    {KernelFamily::Mirror, 6, kInstructionSetSsse3, &mirrorRows_Ssse3<ReverseByShuffles<6>>, "mirrorRows6_Ssse3"},
    {KernelFamily::HalfTurn, 1, kInstructionSetSsse3, &halfTurnRows_Ssse3<Reverse1>, "halfTurnRows1_Ssse3"},
    {KernelFamily::HalfTurn, 2, kInstructionSetSsse3, &halfTurnRows_Ssse3<Reverse2>, "halfTurnRows2_Ssse3"},
    {KernelFamily::HalfTurn, 3, kInstructionSetSsse3, &halfTurnRows_Ssse3<ReverseByShuffles<3>>, "halfTurnRows3_Ssse3"},
    {KernelFamily::HalfTurn, 6, kInstructionSetSsse3, &halfTurnRows_Ssse3<ReverseByShuffles<6>>, "halfTurnRows6_Ssse3"},
};

}  // namespace

extern const KernelVariantList kMirrorVariants_Ssse3 = {kRows, sizeof kRows / sizeof kRows[0]};
