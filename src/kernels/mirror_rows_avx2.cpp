// Row exchanges with AVX2 (see mirror_rows_frame.h): 32-byte loads and
// stores.
#include <immintrin.h>

#include "kernels/mirror_rows.h"
#include "kernels/mirror_rows_frame.h"

namespace {

// Copies or swaps rows by plugging 32-byte AVX2 moves into the shared Exchange frame, which picks
// the case, handles the row's ends and hands whole 64-byte blocks to Lines32.
__m256i load32(const uint8_t *p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p)); }
void store32(uint8_t *p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i *>(p), v); }

struct Lines32 {
    // Both kinds of store fault unless `dst` is 32-byte aligned; Exchange::into passes only line
    // starts, while `src` may sit anywhere.
    static void copyLine(uint8_t *dst, const uint8_t *src, StoreMode store) {
        const __m256i a = load32(src), b = load32(src + 32);
        __m256i *to = reinterpret_cast<__m256i *>(dst);
        if (store == StoreMode::Streaming) {
            _mm256_stream_si256(to, a);
            _mm256_stream_si256(to + 1, b);
        } else {
            _mm256_store_si256(to, a);
            _mm256_store_si256(to + 1, b);
        }
    }
    // All four loads precede the first store, so neither row's old bytes are lost. swapRows aligns
    // `a` at most, so `b` needs unaligned moves.
    static void swap64(uint8_t *a, uint8_t *b) {
        const __m256i a0 = load32(a), a1 = load32(a + 32);
        const __m256i b0 = load32(b), b1 = load32(b + 32);
        store32(a, b0);
        store32(a + 32, b1);
        store32(b, a0);
        store32(b + 32, a1);
    }
};

void RT_CDECL exchangeRows_Avx2(const uint8_t *srcA, const uint8_t *srcB, uint8_t *dstA, uint8_t *dstB, int32_t bytes,
                                StoreMode store) {
    // Streaming 200 bytes to a destination 16 past a line: 48 head bytes, two copyLine calls, 24
    // tail bytes.
    Exchange<Lines32>::rows(srcA, srcB, dstA, dstB, bytes, store);
}

// This file's rows of the one list of variants (kernel_variants.h).
const KernelVariant kRows[] = {
    {KernelFamily::Exchange, 0, kInstructionSetAvx2, &exchangeRows_Avx2, "exchangeRows_Avx2"},
};

}  // namespace

extern const KernelVariantList kMirrorVariants_Avx2 = {kRows, sizeof kRows / sizeof kRows[0]};
