// Fast flip workers with SSSE3, chosen when the processor has it: one byte
// shuffle reverses the pixels of a block of any of the sizes.
#include <tmmintrin.h>

#include "flip/flip_row_blocks.h"
#include "flip/flip_workers.h"

namespace {

struct Ssse3Reverse {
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

}  // namespace

int32_t RT_STDCALL flipRowsHorizontalSsse3(RowSlice *slice) {
    return flipblocks::flipRowsHorizontalWith<Ssse3Reverse>(slice);
}

int32_t RT_STDCALL flipRowsBothSsse3(RowSlice *slice) { return flipblocks::flipRowsBothWith<Ssse3Reverse>(slice); }
