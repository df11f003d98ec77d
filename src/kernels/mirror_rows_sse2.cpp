// Row mirrors and exchanges with SSE2 (see mirror_rows_frame.h): pixels of
// 2, 4 and 8 bytes reversed with word and dword shuffles, bytes with a
// shift pair first; pixels of 3 and 6 bytes, which no vector holds whole,
// put together from byte shifts of two loads, a masked piece for each
// pixel a vector touches.
#include <emmintrin.h>

#include <utility>

#include "kernels/mirror_rows.h"
#include "kernels/mirror_rows_frame.h"
#include "kernels/mirror_rows_plain.h"

namespace {

// Reverses the order of pixels inside a 16-byte vector for pixels of 1, 2, 4 and 8 bytes, and
// exchanges rows in 64-byte lines. The small structs carry only the per-vector work. The row walk
// belongs to the Mirror and Exchange templates, which take them as arguments. Each exported kernel
// binds one struct to one of these templates, or sends 3- and 6-byte pixels to the scalar mirror.
// The install function at the end then puts the kernels into table slots indexed by pixel size.
__m128i reverseWords(__m128i v) {
    // Words 0 1 2 3 4 5 6 7 become 3 2 1 0 7 6 5 4 once each half is reversed. Swapping the halves
    // with 0x4E then gives 7 6 5 4 3 2 1 0.
    return _mm_shuffle_epi32(_mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0x1B), 0x1B), 0x4E);
}

// The unnamed namespace matters here: the SSSE3 file defines a different struct of the same name,
// and with external linkage the two would clash.
struct Reverse1 {
    static const int32_t kBytes = 1;
    // The two shifts swap the bytes of each word, 0x2211 becoming 0x1122, so reversing the words
    // afterwards leaves byte 15 first and byte 0 last. The right shift must be the logical one,
    // since copies of a sign bit would spoil the OR.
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

// Two pixels fill a vector, so swapping its 8-byte halves is the whole reversal; the bytes within
// each pixel keep their order.
struct Reverse8 {
    static const int32_t kBytes = 8;
    static __m128i reverse(__m128i v) { return _mm_shuffle_epi32(v, 0x4E); }
};

// The destination vector at an offset q with q % kBytes == phase comes
// from source bytes [end - span, end), `end` lying phase bytes past the
// mirror of q (as with the byte shuffles of SSSE3): two loads, at
// end - span and end - 16, each pixel (or part of one) the vector touches
// taken from one of them by a byte shift and a mask. A pixel moves whole,
// so its bytes share one shift.
struct ShiftPiece {
    alignas(16) uint8_t mask[16];
    int32_t fromHigh;  // the load at end - 16, else the one at end - span
    int32_t shift;     // right by this many bytes (left where negative)
};

// At most six pieces: a 3-byte pixel's last byte, five whole pixels.
const int32_t kMaxPieces = 6;

struct ShiftPhase {
    ShiftPiece pieces[kMaxPieces];
    int32_t count;
    int32_t span;
};

template <int kBytes>
constexpr PhaseTable<ShiftPhase, kBytes> shiftPhases() {
    PhaseTable<ShiftPhase, kBytes> t{};
    for (int ph = 0; ph < kBytes; ++ph) {
        ShiftPhase &p = t.phase[ph];
        p.span = mirroredSpanOf(kBytes, ph);
        for (int k = 0; k < 16;) {
            // Destination bytes [k, end) lie in one pixel, whose bytes sit
            // at [fromLow, fromLow + end - k) of the low load.
            const int pixelEnd = ((ph + k) / kBytes + 1) * kBytes - ph;
            const int end = pixelEnd < 16 ? pixelEnd : 16;
            const int fromLow = mirroredByteOf(kBytes, ph, k);
            ShiftPiece &piece = p.pieces[p.count++];
            piece.fromHigh = fromLow + (end - k) > 16;
            piece.shift = (piece.fromHigh ? fromLow - (p.span - 16) : fromLow) - k;
            for (int m = k; m < end; ++m) piece.mask[m] = 0xFF;
            k = end;
        }
    }
    return t;
}

template <int kPixelBytes>
struct ReverseByShifts {
    static const int32_t kBytes = kPixelBytes;
    static constexpr PhaseTable<ShiftPhase, kPixelBytes> kPhases = shiftPhases<kPixelBytes>();

    static __m128i reversedAt(const uint8_t *src, int32_t bytes, int32_t q) {
        const uint8_t *mirror = src + (bytes - q);
        switch (q % kPixelBytes) {
            case 0: return reversedBefore<0 % kPixelBytes>(mirror);
            case 1: return reversedBefore<1 % kPixelBytes>(mirror);
            case 2: return reversedBefore<2 % kPixelBytes>(mirror);
            case 3: return reversedBefore<3 % kPixelBytes>(mirror);
            case 4: return reversedBefore<4 % kPixelBytes>(mirror);
            default: return reversedBefore<5 % kPixelBytes>(mirror);
        }
    }

    // `mirror` is src + bytes - q, q % kBytes == Phase.
    template <int Phase>
    static __m128i reversedBefore(const uint8_t *mirror) {
        const uint8_t *end = mirror + Phase;
        const __m128i low = loadVector(end - kPhases.phase[Phase].span);
        const __m128i high = loadVector(end - 16);
        return joinPieces<Phase>(low, high, std::make_integer_sequence<int, kPhases.phase[Phase].count>());
    }

    template <int Phase, int... Piece>
    static __m128i joinPieces(__m128i low, __m128i high, std::integer_sequence<int, Piece...>) {
        __m128i joined = _mm_setzero_si128();
        ((joined = _mm_or_si128(joined, piece<Phase, Piece>(low, high))), ...);
        return joined;
    }

    template <int Phase, int Piece>
    static __m128i piece(__m128i low, __m128i high) {
        constexpr int32_t fromHigh = kPhases.phase[Phase].pieces[Piece].fromHigh;
        constexpr int32_t shift = kPhases.phase[Phase].pieces[Piece].shift;
        const __m128i v = fromHigh ? high : low;
        __m128i shifted;
        if constexpr (shift >= 0) {
            shifted = _mm_srli_si128(v, shift);
        } else {
            shifted = _mm_slli_si128(v, -shift);
        }
        return _mm_and_si128(shifted, _mm_load_si128(reinterpret_cast<const __m128i *>(
                                          kPhases.phase[Phase].pieces[Piece].mask)));
    }

    // The pieces come from loads, never from vectors already held: blocks
    // exchanged in place are mirrored from memory, both before either is
    // stored.
    static const bool kReversesHeldVectors = false;
};

struct Lines16 {
    static void copyLine(uint8_t *dst, const uint8_t *src, StoreMode store) {
        // All 64 bytes are loaded before the first store, so a destination overlapping this source
        // line cannot change what is copied.
        const __m128i a = loadVector(src), b = loadVector(src + 16);
        const __m128i c = loadVector(src + 32), d = loadVector(src + 48);
        storeAlignedVector(dst, a, store);
        storeAlignedVector(dst + 16, b, store);
        storeAlignedVector(dst + 32, c, store);
        storeAlignedVector(dst + 48, d, store);
    }
    static void swap64(uint8_t *a, uint8_t *b) {
        for (int i = 0; i < 64; i += 32) {
            // Both sides are read before either is written, so the exchange needs no buffer beyond
            // four registers per 32-byte step.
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
    // The half turn uses the same vector reversal as the mirror and differs only in this last
    // argument to the frame.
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

// The length is in bytes, not pixels, so one kernel serves every pixel size and needs only one
// table slot.
void RT_CDECL exchangeRows_Sse2(const uint8_t *srcA, const uint8_t *srcB, uint8_t *dstA, uint8_t *dstB, int32_t bytes,
                                StoreMode store) {
    Exchange<Lines16>::rows(srcA, srcB, dstA, dstB, bytes, store);
}

void RT_CDECL mirrorRows3_Sse2(const uint8_t *srcA, const uint8_t *srcB, uint8_t *dstA, uint8_t *dstB, int32_t width,
                               int32_t pixelBytes, StoreMode store) {
    Mirror<ReverseByShifts<3>>::rows(srcA, srcB, dstA, dstB, width, pixelBytes, store);
}

void RT_CDECL halfTurnRows3_Sse2(const uint8_t *srcA, const uint8_t *srcB, uint8_t *dstA, uint8_t *dstB, int32_t width,
                                 int32_t pixelBytes, StoreMode store) {
    Mirror<ReverseByShifts<3>>::rows(srcA, srcB, dstA, dstB, width, pixelBytes, store, Read::Backwards);
}

void RT_CDECL mirrorRows6_Sse2(const uint8_t *srcA, const uint8_t *srcB, uint8_t *dstA, uint8_t *dstB, int32_t width,
                               int32_t pixelBytes, StoreMode store) {
    Mirror<ReverseByShifts<6>>::rows(srcA, srcB, dstA, dstB, width, pixelBytes, store);
}

void RT_CDECL halfTurnRows6_Sse2(const uint8_t *srcA, const uint8_t *srcB, uint8_t *dstA, uint8_t *dstB, int32_t width,
                                 int32_t pixelBytes, StoreMode store) {
    Mirror<ReverseByShifts<6>>::rows(srcA, srcB, dstA, dstB, width, pixelBytes, store, Read::Backwards);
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
    {KernelFamily::HalfTurn, 3, kInstructionSetSse2, &halfTurnRows3_Sse2, "halfTurnRows3_Sse2"},
    {KernelFamily::HalfTurn, 4, kInstructionSetSse2, &halfTurnRows4_Sse2, "halfTurnRows4_Sse2"},
    {KernelFamily::HalfTurn, 6, kInstructionSetSse2, &halfTurnRows6_Sse2, "halfTurnRows6_Sse2"},
    {KernelFamily::HalfTurn, 8, kInstructionSetSse2, &halfTurnRows8_Sse2, "halfTurnRows8_Sse2"},
    {KernelFamily::Exchange, 0, kInstructionSetSse2, &exchangeRows_Sse2, "exchangeRows_Sse2"},
};

}  // namespace

extern const KernelVariantList kMirrorVariants_Sse2 = {kRows, sizeof kRows / sizeof kRows[0]};
