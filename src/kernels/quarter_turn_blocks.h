// Register transposes that more than one instruction-set file turns with.
// In an unnamed namespace, as the frames are: each file that includes it
// compiles its own copy with its own flags (the AVX2 file's copy is VEX
// coded, so it mixes with the 256-bit code around it at no cost).
#ifndef RAWTRANSFORM_KERNELS_QUARTER_TURN_BLOCKS_H
#define RAWTRANSFORM_KERNELS_QUARTER_TURN_BLOCKS_H

#include <emmintrin.h>
#include <stddef.h>
#include <stdint.h>

namespace {

// 4 lines of 4 pixels of 4 bytes in 128-bit registers: two rounds of
// interleaving (32-, then 64-bit).
struct Pixels4By4 {
    static const int32_t kBytes = 4;
    static const int32_t kLines = 4;
    static const int32_t kPixels = 4;
    static void transpose(const uint8_t *in, ptrdiff_t step, uint8_t *out, ptrdiff_t outStep) {
        const __m128i r0 = load(in), r1 = load(in + step);
        const __m128i r2 = load(in + 2 * step), r3 = load(in + 3 * step);
        const __m128i t0 = _mm_unpacklo_epi32(r0, r1);
        const __m128i t1 = _mm_unpackhi_epi32(r0, r1);
        const __m128i t2 = _mm_unpacklo_epi32(r2, r3);
        const __m128i t3 = _mm_unpackhi_epi32(r2, r3);
        store(out, _mm_unpacklo_epi64(t0, t2));
        store(out + outStep, _mm_unpackhi_epi64(t0, t2));
        store(out + 2 * outStep, _mm_unpacklo_epi64(t1, t3));
        store(out + 3 * outStep, _mm_unpackhi_epi64(t1, t3));
    }
    static __m128i load(const uint8_t *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); }
    static void store(uint8_t *p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i *>(p), v); }
};

}  // namespace

#endif
