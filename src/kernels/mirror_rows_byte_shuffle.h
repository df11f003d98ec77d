// The reversed vectors of pixels of 3 and 6 bytes (RGB at 8 and 16 bits)
// with byte shuffles, for the frame's Mirror (mirror_rows_frame.h) in the
// files built for SSSE3 and later sets. No vector holds a whole number of these pixels, so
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

#include "kernels/mirror_rows_frame.h"

namespace {

// The destination vector at an offset q with q % kBytes == phase: source
// bytes [end - span, end) hold it (mirroredSpanOf, mirror_rows_frame.h),
// where `end` lies phase bytes past the mirror of q; `low` picks from the
// load at end - span, `high` from the load at end - 16 (-1: zero).
struct ShufflePhase {
    alignas(16) int8_t low[16];
    alignas(16) int8_t high[16];
    int32_t span;
};

template <int kBytes>
constexpr PhaseTable<ShufflePhase, kBytes> shufflePhases() {
    PhaseTable<ShufflePhase, kBytes> t{};
    for (int ph = 0; ph < kBytes; ++ph) {
        ShufflePhase &p = t.phase[ph];
        p.span = mirroredSpanOf(kBytes, ph);
        for (int k = 0; k < 16; ++k) {
            const int fromLow = mirroredByteOf(kBytes, ph, k);
            const bool inLow = fromLow < 16;
            p.low[k] = static_cast<int8_t>(inLow ? fromLow : -1);
            p.high[k] = static_cast<int8_t>(inLow ? -1 : fromLow - (p.span - 16));
        }
    }
    return t;
}

// A block of 48 bytes (16 pixels of 3 bytes, 8 of 6) mirrored from its
// three vectors v0, v1, v2 (low to high): the first destination vector
// takes bytes of v2 and v1 (`first`, `firstLow`), the last of v1 and v0
// (`last`, `lastLow`), the middle one of v1 (`middle`) and of the one or
// two bytes at each end of v1's neighbours, which one byte shift brings
// into a single vector (`joined`: v0's bytes from `joinFrom` on, then v2's).
struct BlockShuffles {
    alignas(16) int8_t first[16];
    alignas(16) int8_t firstLow[16];
    alignas(16) int8_t middle[16];
    alignas(16) int8_t joined[16];
    alignas(16) int8_t last[16];
    alignas(16) int8_t lastLow[16];
    int32_t joinFrom;
};

template <int kBytes>
constexpr int32_t blockSourceOf(int32_t x) {
    return 48 - kBytes * (x / kBytes + 1) + x % kBytes;
}

template <int kBytes>
constexpr BlockShuffles blockShuffles() {
    BlockShuffles t{};
    t.joinFrom = 16;
    for (int k = 0; k < 16; ++k) {
        const int32_t from = blockSourceOf<kBytes>(16 + k);
        if (from < t.joinFrom) t.joinFrom = from;
    }
    for (int k = 0; k < 16; ++k) {
        const int32_t first = blockSourceOf<kBytes>(k);
        t.first[k] = static_cast<int8_t>(first >= 32 ? first - 32 : -1);
        t.firstLow[k] = static_cast<int8_t>(first >= 32 ? -1 : first - 16);
        const int32_t middle = blockSourceOf<kBytes>(16 + k);
        const bool inV1 = middle >= 16 && middle < 32;
        t.middle[k] = static_cast<int8_t>(inV1 ? middle - 16 : -1);
        t.joined[k] = static_cast<int8_t>(inV1 ? -1 : middle < 16 ? middle - t.joinFrom : middle - 32 + 16 - t.joinFrom);
        const int32_t last = blockSourceOf<kBytes>(32 + k);
        t.last[k] = static_cast<int8_t>(last >= 16 ? last - 16 : -1);
        t.lastLow[k] = static_cast<int8_t>(last >= 16 ? -1 : last);
    }
    return t;
}

template <int kPixelBytes>
struct ReverseByShuffles {
    static const int32_t kBytes = kPixelBytes;
    static constexpr PhaseTable<ShufflePhase, kPixelBytes> kPhases = shufflePhases<kPixelBytes>();

    static __m128i reversedAt(const uint8_t *src, int32_t bytes, int32_t q) {
        const int32_t phase = q % kPixelBytes;
        return reversedFrom(src + (bytes - q + phase), kPhases.phase[phase]);
    }

    // The same with the phase known where the caller is compiled (a body
    // of whole lines: offsets and controls become constants): `mirror` is
    // src + bytes - q.
    template <int Phase>
    static __m128i reversedBefore(const uint8_t *mirror) {
        return reversedFrom(mirror + Phase, kPhases.phase[Phase]);
    }

    static constexpr BlockShuffles kBlock = blockShuffles<kPixelBytes>();
    static const bool kReversesHeldVectors = true;

    // The 48 bytes of v0, v1, v2 (low to high) mirrored, as three vectors.
    static void reverseVectors(__m128i v0, __m128i v1, __m128i v2, __m128i &r0, __m128i &r1, __m128i &r2) {
        r0 = _mm_or_si128(shuffle(v2, kBlock.first), shuffle(v1, kBlock.firstLow));
        r1 = _mm_or_si128(shuffle(v1, kBlock.middle), shuffle(_mm_alignr_epi8(v2, v0, kBlock.joinFrom), kBlock.joined));
        r2 = _mm_or_si128(shuffle(v1, kBlock.last), shuffle(v0, kBlock.lastLow));
    }

    static __m128i shuffle(__m128i v, const int8_t *control) {
        return _mm_shuffle_epi8(v, _mm_load_si128(reinterpret_cast<const __m128i *>(control)));
    }

    static __m128i reversedFrom(const uint8_t *end, const ShufflePhase &p) {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i *>(end - p.span));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i *>(end - 16));
        return _mm_or_si128(shuffle(low, p.low), shuffle(high, p.high));
    }
};

}  // namespace

#endif
