// The SSSE3 kernels, installed where the processor has SSSE3: mirrors whose
// pixels are reversed by one byte shuffle for every block size.
#include <tmmintrin.h>

#include "kernels/kernel_install.h"
#include "kernels/mirror_blocks.h"

namespace {

struct ReverseSsse3 {
    template <int Bytes>
    static __m128i pixels(__m128i v) {
        // Byte i of the result comes from byte (15 - i) rounded to its pixel.
        const __m128i order = Bytes == 1   ? _mm_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0)
                              : Bytes == 2 ? _mm_setr_epi8(14, 15, 12, 13, 10, 11, 8, 9, 6, 7, 4, 5, 2, 3, 0, 1)
                              : Bytes == 4 ? _mm_setr_epi8(12, 13, 14, 15, 8, 9, 10, 11, 4, 5, 6, 7, 0, 1, 2, 3)
                                           : _mm_setr_epi8(8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7);
        return _mm_shuffle_epi8(v, order);
    }
};

template <int Bytes>
void RT_CDECL mirrorRows_Ssse3(const uint8_t *srcA, const uint8_t *srcB, uint8_t *dstA, uint8_t *dstB, int32_t width,
                               int32_t, StoreMode store) {
    mirrorRowsOf<Bytes, ReverseSsse3>(srcA, srcB, dstA, dstB, width, store);
}

}  // namespace

// Only the sizes a shuffle serves: 3- and 6-byte pixels keep the SSE2 mirror.
void installKernels_Ssse3(KernelTable *table) {
    table->mirrorRows[1] = &mirrorRows_Ssse3<1>;
    table->mirrorRows[2] = &mirrorRows_Ssse3<2>;
    table->mirrorRows[4] = &mirrorRows_Ssse3<4>;
    table->mirrorRows[8] = &mirrorRows_Ssse3<8>;
}
