// What the quarter turns' two walks (quarter_turn_frame.h,
// quarter_turn_line_blocks.h) share: the whole-line store and copy, and the
// register transposes more than one instruction-set file turns with. In an
// unnamed namespace, as the walks are: each file that includes it compiles
// its own copy with its own flags (the AVX2 file's copy is VEX coded, so it
// mixes with the 256-bit code around it at no cost).
#ifndef RAWTRANSFORM_KERNELS_QUARTER_TURN_BLOCKS_H
#define RAWTRANSFORM_KERNELS_QUARTER_TURN_BLOCKS_H

#include <emmintrin.h>
#include <stddef.h>
#include <stdint.h>

#include "kernels/kernels.h"

namespace {

// `at` is 64-aligned, `line` need not be.
void storeLine(uint8_t *at, const uint8_t *line, StoreMode store) {
    const __m128i *from = reinterpret_cast<const __m128i *>(line);
    __m128i *to = reinterpret_cast<__m128i *>(at);
    const __m128i a = _mm_loadu_si128(from), b = _mm_loadu_si128(from + 1);
    const __m128i c = _mm_loadu_si128(from + 2), d = _mm_loadu_si128(from + 3);
    if (store == StoreMode::Streaming) {
        _mm_stream_si128(to, a);
        _mm_stream_si128(to + 1, b);
        _mm_stream_si128(to + 2, c);
        _mm_stream_si128(to + 3, d);
    } else {
        _mm_store_si128(to, a);
        _mm_store_si128(to + 1, b);
        _mm_store_si128(to + 2, c);
        _mm_store_si128(to + 3, d);
    }
}

// 64 bytes, all loaded before any is stored (the two may overlap).
void move64(uint8_t *to, const uint8_t *from) {
    const __m128i *in = reinterpret_cast<const __m128i *>(from);
    __m128i *out = reinterpret_cast<__m128i *>(to);
    const __m128i a = _mm_loadu_si128(in), b = _mm_loadu_si128(in + 1);
    const __m128i c = _mm_loadu_si128(in + 2), d = _mm_loadu_si128(in + 3);
    _mm_storeu_si128(out, a);
    _mm_storeu_si128(out + 1, b);
    _mm_storeu_si128(out + 2, c);
    _mm_storeu_si128(out + 3, d);
}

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
