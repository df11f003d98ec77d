// The reversed vectors of pixels of 3 and 6 bytes (RGB at 8 and 16 bits)
// with byte shuffles, for the frame's Mirror (mirror_rows_frame.h) in the
// SSSE3 and AVX2 files. No vector holds a whole number of these pixels, so
// a destination vector may start anywhere in a pixel: the 16 bytes at
// destination offset q come from the pixels they touch, at most 24
// contiguous source bytes, which two overlapping loads cover and two byte
// shuffles (one for each load, zeroing the bytes the other supplies) put
// in place. Which bytes go where depends only on q modulo the pixel size:
// one pair of shuffle controls for each.
//
// Unnamed namespace, as the frame: each file compiles its own copy for its
// own set.
#ifndef RAWTRANSFORM_KERNELS_MIRROR_ROWS_BYTE_SHUFFLE_H
#define RAWTRANSFORM_KERNELS_MIRROR_ROWS_BYTE_SHUFFLE_H

#include <tmmintrin.h>
#include <stdint.h>

namespace {

// The destination vector at an offset q with q % kBytes == phase: source
// bytes [end - span, end) hold it, where `end` lies phase bytes past the
// mirror of q (the end of the first pixel it touches); `low` picks from
// the load at end - span, `high` from the load at end - 16 (-1: zero).
struct ShufflePhase {
    alignas(16) int8_t low[16];
    alignas(16) int8_t high[16];
    int32_t span;
};

template <int kBytes>
struct ShufflePhases {
    ShufflePhase phase[kBytes];
};

template <int kBytes>
constexpr ShufflePhases<kBytes> shufflePhases() {
    ShufflePhases<kBytes> t{};
    for (int ph = 0; ph < kBytes; ++ph) {
        ShufflePhase &p = t.phase[ph];
        p.span = kBytes * ((ph + 15) / kBytes + 1);
        for (int k = 0; k < 16; ++k) {
            // Destination byte ph + k is byte c of pixel `pixel` counted
            // from the first one touched, which the mirror takes from
            // `pixel + 1` pixels below `end`.
            const int pixel = (ph + k) / kBytes, c = (ph + k) % kBytes;
            const int fromLow = p.span - kBytes * (pixel + 1) + c;
            const bool inLow = fromLow < 16;
            p.low[k] = static_cast<int8_t>(inLow ? fromLow : -1);
            p.high[k] = static_cast<int8_t>(inLow ? -1 : fromLow - (p.span - 16));
        }
    }
    return t;
}

template <int kPixelBytes>
struct ReverseByShuffles {
    static const int32_t kBytes = kPixelBytes;
    static constexpr ShufflePhases<kPixelBytes> kPhases = shufflePhases<kPixelBytes>();

    static __m128i reversedAt(const uint8_t *src, int32_t bytes, int32_t q) {
        const int32_t phase = q % kPixelBytes;
        const ShufflePhase &p = kPhases.phase[phase];
        const uint8_t *end = src + (bytes - q + phase);
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i *>(end - p.span));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i *>(end - 16));
        return _mm_or_si128(_mm_shuffle_epi8(low, _mm_load_si128(reinterpret_cast<const __m128i *>(p.low))),
                            _mm_shuffle_epi8(high, _mm_load_si128(reinterpret_cast<const __m128i *>(p.high))));
    }
};

}  // namespace

#endif
