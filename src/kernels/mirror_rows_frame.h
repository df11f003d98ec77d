// The frame the fast row mirrors and exchanges share: which of the cases of
// MirrorRowsFn / ExchangeRowsFn (kernels.h) a call is, and how each goes
// through memory. Each instruction-set file includes it and supplies the
// reversal of one vector of pixels.
//
// Everything here sits in an unnamed namespace on purpose: each file that
// includes it compiles its own private copy with its own instruction-set
// flags (a shared inline or template with external linkage would let the
// linker keep one copy, perhaps an SSSE3 one, for everyone).
//
// Into another row, the destination goes out as whole aligned 64-byte lines
// (streaming when asked), and the source is read one way, the way that
// makes the rows the caller walks one stream (Read, below); the partial
// lines at the row's two ends are plain stores. The store path depends only
// on where the destination starts, never on the source: a destination line
// that does not start on a pixel (8-byte pixels in rows padded by 12 bytes)
// is put together from two reversed vectors with a byte shift; pixels that
// no vector holds whole (3 and 6 bytes) need none, their reversed vectors
// sitting anywhere in the row, and go in groups of three lines. A short row
// into a destination that stays in the cache (a small bitmap, a narrow
// selection) skips all of that: plain unaligned vectors from end to end. In place
// within one row, a short row's first half goes through a buffer and both
// halves back with aligned stores; a longer row is read forwards once, its
// first half loaded, then vectors swapped from the middle outwards, its
// lines asked for ahead on into the next row's. Two rows in place swap
// vectors from both ends with plain stores (the lines were just read into
// the cache), the upper row read forwards.
#ifndef RAWTRANSFORM_KERNELS_MIRROR_ROWS_FRAME_H
#define RAWTRANSFORM_KERNELS_MIRROR_ROWS_FRAME_H

#include <emmintrin.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "kernels/kernels.h"
#include "kernels/mirror_rows_plain.h"

namespace {

// (inline: a file that uses only part of the frame gets no unused-function
// warning; the linkage stays internal.)
inline __m128i loadVector(const uint8_t *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); }
inline void storeVector(uint8_t *p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i *>(p), v); }

inline void storeAlignedVector(uint8_t *p, __m128i v, StoreMode store) {
    if (store == StoreMode::Streaming) {
        _mm_stream_si128(reinterpret_cast<__m128i *>(p), v);
    } else {
        _mm_store_si128(reinterpret_cast<__m128i *>(p), v);
    }
}

// Bytes before the first 64-byte boundary at or after `p`.
inline int32_t bytesToLine(const uint8_t *p) {
    return static_cast<int32_t>((kCacheLineBytes - (reinterpret_cast<uintptr_t>(p) & (kCacheLineBytes - 1))) &
                                (kCacheLineBytes - 1));
}

// Which way a row's source is read. A row read is a stream of its own for
// the hardware prefetcher, and a stream that continues the one before it
// (the next row in memory, the same way) runs at full speed, while one
// that starts elsewhere pays many lines before the prefetcher finds it. The
// callers walk rows downwards (a pair: the top row downwards, its mirror
// upwards), so a source row is read forwards unless it is the lower row
// of a pair.
enum class Read { Forwards, Backwards };

// Whether row `a` lies after row `b` in memory (the lower of a pair).
inline bool lowerOfPair(const uint8_t *a, const uint8_t *b) {
    return reinterpret_cast<uintptr_t>(a) > reinterpret_cast<uintptr_t>(b);
}

// Software prefetch ahead of the reads, about one memory latency's worth
// of lines at full speed.
const int32_t kPrefetchAhead = 32 * kCacheLineBytes;

// The line of row byte `offset`, clamped into the row (0 .. bytes - 1).
// Always inlined: the compiler takes a function of nothing but prefetches
// for one without effect and drops the calls to it.
__attribute__((always_inline)) inline void prefetchLine(const uint8_t *row, int32_t offset, int32_t bytes) {
    const int32_t at = offset < 0 ? 0 : offset < bytes ? offset : bytes - 1;
    _mm_prefetch(reinterpret_cast<const char *>(row + at), _MM_HINT_T0);
}

// Rows of at most this many bytes, into another row that stays in the
// cache, skip the line machinery below (head, whole lines, tail, fetching
// ahead): in the cache it only pays from rows of about 4 KiB, and its
// set-up is most of a short row's time.
const int32_t kShortRowBytes = 16 * kCacheLineBytes;

inline bool isShortCachedRow(int32_t bytes, StoreMode store) {
    return store == StoreMode::Cached && bytes <= kShortRowBytes;
}

// dst := src, n bytes, in vectors (the compiler's own copy of a block of
// unknown size into the stack is a string move, slow for a few kilobytes).
inline void copyVectors(uint8_t *dst, const uint8_t *src, int32_t n) {
    int32_t o = 0;
    for (; o + 16 <= n; o += 16) storeVector(dst + o, loadVector(src + o));
    memcpy(dst + o, src + o, static_cast<size_t>(n - o));
}

// Bytes [Shift, 16) of `low` followed by bytes [0, Shift) of `high`.
template <int Shift>
inline __m128i joinVectors(__m128i low, __m128i high) {
    return _mm_or_si128(_mm_srli_si128(low, Shift), _mm_slli_si128(high, 16 - Shift));
}

// For pixels no vector holds whole: the destination vector at an offset q
// with q % pixelBytes == phase comes from the `span` source bytes that end
// phase bytes past the mirror of q (the end of the first pixel it
// touches); destination byte q + k is byte mirroredByteOf(...) of them.
constexpr int32_t mirroredSpanOf(int32_t pixelBytes, int32_t phase) {
    return pixelBytes * ((phase + 15) / pixelBytes + 1);
}

constexpr int32_t mirroredByteOf(int32_t pixelBytes, int32_t phase, int32_t k) {
    return mirroredSpanOf(pixelBytes, phase) - pixelBytes * ((phase + k) / pixelBytes + 1) + (phase + k) % pixelBytes;
}

// One entry for each phase (a reverser's table).
template <class Entry, int kBytes>
struct PhaseTable {
    Entry phase[kBytes];
};

// Reverser supplies kBytes and either, for a divisor of 16, reverse(v):
// the pixels of one vector in the opposite order; or, for a pixel no vector
// holds a whole number of (3 and 6 bytes), reversedAt(src, bytes, q): the
// vector of destination bytes [q, q + 16) of the mirror of a row of
// `bytes` bytes at `src`, q anywhere in the row, read from source bytes
// that lie within those of the pixels it touches; reversedBefore<Phase>
// (the same at src + bytes - q, q % kBytes == Phase); and
// kReversesHeldVectors, with reverseVectors(v0, v1, v2, ...) when true:
// 48 bytes held in three vectors, mirrored.
template <class Reverser>
struct Mirror {
    static const int32_t B = Reverser::kBytes;

    // Whether the reversed vectors sit anywhere in the row rather than on
    // the pixel grid: then every destination line is made of its own four,
    // with no shifted path, and bounds need not lie on pixels.
    static constexpr bool kAnyOffset = 16 % B != 0;

    // The bytes of the blocks two halves exchange in place: two vectors, or
    // three where a pixel needs them to stay whole (48 bytes hold 16 pixels
    // of 3 bytes, 8 of 6).
    static const int32_t kUnit = kAnyOffset ? 48 : 32;

    // The reversed vector of destination bytes [q, q + 16), q on a pixel
    // boundary (anywhere, kAnyOffset): source bytes [bytes - q - 16,
    // bytes - q) (the pixels those bytes touch).
    static __m128i reversedAt(const uint8_t *src, int32_t bytes, int32_t q) {
        if constexpr (kAnyOffset) {
            return Reverser::reversedAt(src, bytes, q);
        } else {
            return Reverser::reverse(loadVector(src + (bytes - q - 16)));
        }
    }

    // Destination lines [head, head + 64 * lines) whose first byte is
    // pixel byte 0 (or anywhere, kAnyOffset): line o takes source bytes
    // [bytes - o - 64, bytes - o) (the pixels they touch). Read forwards,
    // the lines go out last first.
    static void alignedLine(const uint8_t *src, uint8_t *dst, int32_t bytes, int32_t o, StoreMode store) {
        const __m128i r3 = reversedAt(src, bytes, o + 48), r2 = reversedAt(src, bytes, o + 32);
        const __m128i r1 = reversedAt(src, bytes, o + 16), r0 = reversedAt(src, bytes, o);
        storeAlignedVector(dst + o, r0, store);
        storeAlignedVector(dst + o + 16, r1, store);
        storeAlignedVector(dst + o + 32, r2, store);
        storeAlignedVector(dst + o + 48, r3, store);
    }

    static void alignedLines(const uint8_t *src, uint8_t *dst, int32_t bytes, int32_t head, int32_t lines,
                             StoreMode store, Read read) {
        const int32_t top = head + (lines - 1) * kCacheLineBytes;
        if (read == Read::Forwards) {
            for (int32_t o = top; o >= head; o -= kCacheLineBytes) {
                prefetchLine(src, bytes - o + kPrefetchAhead, bytes);
                alignedLine(src, dst, bytes, o, store);
            }
        } else {
            for (int32_t o = head; o <= top; o += kCacheLineBytes) {
                prefetchLine(src, bytes - o - kCacheLineBytes - kPrefetchAhead, bytes);
                alignedLine(src, dst, bytes, o, store);
            }
        }
    }

    // The same lines when they start Shift bytes into a pixel: line o is
    // made of the reversed vectors on the pixel grid at q = o - Shift,
    // q + 16, ..., q + 64, the outermost one carried from the line before
    // (so the source is still read one way, each vector once). Reads source
    // bytes [bytes - head - 64 * lines + Shift - 16, bytes - head + Shift).
    // Each direction is written out with named vectors: an array of them
    // shared by the two spills on the eight vector registers of i686 and
    // costs a quarter of the speed.
    template <int Shift>
    static void shiftedLines(const uint8_t *src, uint8_t *dst, int32_t bytes, int32_t head, int32_t lines,
                             StoreMode store, Read read) {
        const int32_t top = head + (lines - 1) * kCacheLineBytes;
        if (read == Read::Forwards) {
            __m128i above = reversedAt(src, bytes, top + kCacheLineBytes - Shift);
            for (int32_t o = top; o >= head; o -= kCacheLineBytes) {
                prefetchLine(src, bytes - (o - Shift) + kPrefetchAhead, bytes);
                const uint8_t *s = src + (bytes - (o - Shift) - kCacheLineBytes);
                const __m128i r3 = Reverser::reverse(loadVector(s)), r2 = Reverser::reverse(loadVector(s + 16));
                const __m128i r1 = Reverser::reverse(loadVector(s + 32)), r0 = Reverser::reverse(loadVector(s + 48));
                storeAlignedVector(dst + o, joinVectors<Shift>(r0, r1), store);
                storeAlignedVector(dst + o + 16, joinVectors<Shift>(r1, r2), store);
                storeAlignedVector(dst + o + 32, joinVectors<Shift>(r2, r3), store);
                storeAlignedVector(dst + o + 48, joinVectors<Shift>(r3, above), store);
                above = r0;
            }
        } else {
            __m128i below = reversedAt(src, bytes, head - Shift);
            for (int32_t o = head; o <= top; o += kCacheLineBytes) {
                prefetchLine(src, bytes - (o - Shift) - 80 - kPrefetchAhead, bytes);
                const uint8_t *s = src + (bytes - (o - Shift) - 80);
                const __m128i r4 = Reverser::reverse(loadVector(s)), r3 = Reverser::reverse(loadVector(s + 16));
                const __m128i r2 = Reverser::reverse(loadVector(s + 32)), r1 = Reverser::reverse(loadVector(s + 48));
                storeAlignedVector(dst + o, joinVectors<Shift>(below, r1), store);
                storeAlignedVector(dst + o + 16, joinVectors<Shift>(r1, r2), store);
                storeAlignedVector(dst + o + 32, joinVectors<Shift>(r2, r3), store);
                storeAlignedVector(dst + o + 48, joinVectors<Shift>(r3, r4), store);
                below = r4;
            }
        }
    }

    // Lines of pixels that no vector holds whole (kAnyOffset): in groups
    // of three (192 bytes, a whole number of pixels, so that every group of
    // a row starts at the same offset in a pixel and its vectors' loads and
    // shuffle controls are constants), the lines left over (at most two, at
    // the end the row's walk reaches last) each on its own.
    static void groupedLines(const uint8_t *src, uint8_t *dst, int32_t bytes, int32_t head, int32_t lines,
                             StoreMode store, Read read) {
        const int32_t groups = lines / 3;
        const int32_t rest = lines - 3 * groups;
        const int32_t first = read == Read::Forwards ? head + rest * kCacheLineBytes : head;
        if (groups > 0) {
            switch (first % B) {
                case 0: groupsAt<0 % B>(src, dst, bytes, first, groups, store, read); break;
                case 1: groupsAt<1 % B>(src, dst, bytes, first, groups, store, read); break;
                case 2: groupsAt<2 % B>(src, dst, bytes, first, groups, store, read); break;
                case 3: groupsAt<3 % B>(src, dst, bytes, first, groups, store, read); break;
                case 4: groupsAt<4 % B>(src, dst, bytes, first, groups, store, read); break;
                case 5: groupsAt<5 % B>(src, dst, bytes, first, groups, store, read); break;
                default: break;
            }
        }
        if (rest == 0) return;
        const int32_t restHead = read == Read::Forwards ? head : head + groups * 3 * kCacheLineBytes;
        alignedLines(src, dst, bytes, restHead, rest, store, read);
    }

    // Groups of three lines from destination byte `first` on, each group
    // starting Phase bytes into a pixel.
    template <int Phase>
    static void groupsAt(const uint8_t *src, uint8_t *dst, int32_t bytes, int32_t first, int32_t groups,
                         StoreMode store, Read read) {
        const int32_t groupBytes = 3 * kCacheLineBytes;
        const int32_t top = first + (groups - 1) * groupBytes;
        if (read == Read::Forwards) {
            for (int32_t g = top; g >= first; g -= groupBytes) {
                prefetchLine(src, bytes - g + kPrefetchAhead - 2 * kCacheLineBytes, bytes);
                prefetchLine(src, bytes - g + kPrefetchAhead - kCacheLineBytes, bytes);
                prefetchLine(src, bytes - g + kPrefetchAhead, bytes);
                groupOfLines<Phase>(src + (bytes - g), dst + g, store);
            }
        } else {
            for (int32_t g = first; g <= top; g += groupBytes) {
                prefetchLine(src, bytes - g - kCacheLineBytes - kPrefetchAhead, bytes);
                prefetchLine(src, bytes - g - 2 * kCacheLineBytes - kPrefetchAhead, bytes);
                prefetchLine(src, bytes - g - 3 * kCacheLineBytes - kPrefetchAhead, bytes);
                groupOfLines<Phase>(src + (bytes - g), dst + g, store);
            }
        }
    }

    // Destination lines [0, 192) at `dst`, whose source ends at `mirror`,
    // the last line (the lowest source) first.
    template <int Phase>
    static void groupOfLines(const uint8_t *mirror, uint8_t *dst, StoreMode store) {
        lineAt<(Phase + 2 * kCacheLineBytes) % B>(mirror - 2 * kCacheLineBytes, dst + 2 * kCacheLineBytes, store);
        lineAt<(Phase + kCacheLineBytes) % B>(mirror - kCacheLineBytes, dst + kCacheLineBytes, store);
        lineAt<Phase>(mirror, dst, store);
    }

    template <int Phase>
    static void lineAt(const uint8_t *mirror, uint8_t *dst, StoreMode store) {
        const __m128i r3 = Reverser::template reversedBefore<(Phase + 48) % B>(mirror - 48);
        const __m128i r2 = Reverser::template reversedBefore<(Phase + 32) % B>(mirror - 32);
        const __m128i r1 = Reverser::template reversedBefore<(Phase + 16) % B>(mirror - 16);
        const __m128i r0 = Reverser::template reversedBefore<Phase>(mirror);
        storeAlignedVector(dst, r0, store);
        storeAlignedVector(dst + 16, r1, store);
        storeAlignedVector(dst + 32, r2, store);
        storeAlignedVector(dst + 48, r3, store);
    }

    static void linesAt(int32_t shift, const uint8_t *src, uint8_t *dst, int32_t bytes, int32_t head,
                        int32_t lines, StoreMode store, Read read) {
        // Shifts the pixel size allows only (B divides 16, so B == 1 has none).
        switch (shift) {
            case 0: alignedLines(src, dst, bytes, head, lines, store, read); break;
            case 1: shiftedLines<1 % B>(src, dst, bytes, head, lines, store, read); break;
            case 2: shiftedLines<2 % B>(src, dst, bytes, head, lines, store, read); break;
            case 3: shiftedLines<3 % B>(src, dst, bytes, head, lines, store, read); break;
            case 4: shiftedLines<4 % B>(src, dst, bytes, head, lines, store, read); break;
            case 5: shiftedLines<5 % B>(src, dst, bytes, head, lines, store, read); break;
            case 6: shiftedLines<6 % B>(src, dst, bytes, head, lines, store, read); break;
            case 7: shiftedLines<7 % B>(src, dst, bytes, head, lines, store, read); break;
            default: break;
        }
    }

    // dst := src mirrored, another row (or the caller's buffer back into
    // the row). The head up to the first line boundary and the tail after
    // the last whole line are plain stores; a short row that stays in the
    // cache goes end to end in vectors instead.
    static void into(const uint8_t *src, uint8_t *dst, int32_t width, StoreMode store, Read read) {
        const int32_t bytes = width * B;
        if (isShortCachedRow(bytes, store)) {
            shortInto(src, dst, width, read);
            return;
        }
        const int32_t head = bytesToLine(dst);
        const int32_t shift = kAnyOffset ? 0 : head % B;
        // A shifted body reads one vector beyond its last line's source.
        const int32_t lines = bytes < 2 * kCacheLineBytes ? 0 : (bytes - head - (shift ? 16 : 0)) / kCacheLineBytes;
        if (lines <= 0) {
            mirrorVectorsInto(src, dst, width);
            return;
        }
        const int32_t tailStart = head + lines * kCacheLineBytes;
        if constexpr (kAnyOffset) {
            groupedLines(src, dst, bytes, head, lines, store, read);
        } else {
            linesAt(shift, src, dst, bytes, head, lines, store, read);
        }
        mirrorEdge(src, dst, width, 0, head);
        mirrorEdge(src, dst, width, tailStart, bytes);
    }

    // Destination bytes [first, end) outside the whole lines, plain stores:
    // vectors when both bounds lie on pixels or the vectors sit anywhere
    // (the last one may overlap the one before it), else pixel by pixel.
    static void mirrorEdge(const uint8_t *src, uint8_t *dst, int32_t width, int32_t first, int32_t end) {
        const int32_t bytes = width * B;
        if (end - first < 16 || (!kAnyOffset && (first % B != 0 || end % B != 0))) {
            mirrorByteRange<B>(src, dst, width, first, end, B);
            return;
        }
        int32_t o = first;
        for (; o + 16 <= end; o += 16) storeVector(dst + o, reversedAt(src, bytes, o));
        if (o < end) storeVector(dst + (end - 16), reversedAt(src, bytes, end - 16));
    }

    // dst := src mirrored, a short row into another row that stays in the
    // cache: unaligned vectors end to end, the last one overlapping the one
    // before it, plain stores, the source read the way `read` says (a cold
    // source row read against its direction costs as much as the line
    // machinery saves). A row of a few lines gains nothing from whole lines
    // or fetching ahead, and their set-up costs more than the row's moves.
    static void shortInto(const uint8_t *src, uint8_t *dst, int32_t width, Read read) {
        const int32_t bytes = width * B;
        if (bytes < 16) {
            mirrorPixelRange<B>(src, dst, width, 0, width, B);
            return;
        }
        if (read == Read::Forwards) {
            for (int32_t o = bytes - 16; o > 0; o -= 16) storeVector(dst + o, reversedAt(src, bytes, o));
            storeVector(dst, reversedAt(src, bytes, 0));
        } else {
            for (int32_t o = 0; o + 16 < bytes; o += 16) storeVector(dst + o, reversedAt(src, bytes, o));
            storeVector(dst + (bytes - 16), reversedAt(src, bytes, bytes - 16));
        }
    }

    // dst := src mirrored with unaligned vectors and plain stores.
    static void mirrorVectorsInto(const uint8_t *src, uint8_t *dst, int32_t width) {
        if constexpr (kAnyOffset) {
            shortInto(src, dst, width, Read::Forwards);
            return;
        }
        const int32_t bytes = width * B;
        int32_t o = 0;
        for (; o + 16 <= bytes; o += 16) storeVector(dst + o, reversedAt(src, bytes, o));
        mirrorPixelRange<B>(src, dst, width, o / B, width, B);
    }

    // In place between two different rows: `a` read forwards, `b` from its
    // end. Pixel j of one row pairs with pixel width-1-j of the other either
    // way round, so `rows` passes the upper row as `a`: the rows a job
    // walks downwards then continue one stream, and their mirrors, walked
    // upwards, another (the other way round every row restarts both
    // streams, and the pairs took 1.5 to 5 times as long).
    static void swapRows(uint8_t *a, uint8_t *b, int32_t width) {
        const int32_t bytes = width * B;
        int32_t o = 0;
        for (; o + kUnit <= bytes; o += kUnit) swapUnits(a + o, b + (bytes - o - kUnit));
        exchangeMirroredPixelRange<B>(a, b, a, b, width, o / B, width, B);
    }

    // Bytes [0, kUnit) of `a` change places with those of `b`, each block
    // mirrored (two blocks that do not overlap): each is read before it is
    // written.
    static void swapUnits(uint8_t *a, uint8_t *b) {
        if constexpr (!kAnyOffset) {
            const __m128i a0 = loadVector(a), a1 = loadVector(a + 16);
            const __m128i b0 = loadVector(b), b1 = loadVector(b + 16);
            storeVector(a, Reverser::reverse(b1));
            storeVector(a + 16, Reverser::reverse(b0));
            storeVector(b, Reverser::reverse(a1));
            storeVector(b + 16, Reverser::reverse(a0));
        } else if constexpr (Reverser::kReversesHeldVectors) {
            // a's vectors held, b's mirror formed a vector at a time from
            // memory into a, then a's held vectors mirrored into b: few
            // vectors live at once, for the eight registers of i686.
            const __m128i a0 = loadVector(a), a1 = loadVector(a + 16), a2 = loadVector(a + 32);
            storeVector(a, reversedAt(b, kUnit, 0));
            storeVector(a + 16, reversedAt(b, kUnit, 16));
            storeVector(a + 32, reversedAt(b, kUnit, 32));
            __m128i r0, r1, r2;
            Reverser::reverseVectors(a0, a1, a2, r0, r1, r2);
            storeVector(b, r0);
            storeVector(b + 16, r1);
            storeVector(b + 32, r2);
        } else {
            // Both mirrors formed from memory, then stored.
            const __m128i fromB0 = reversedAt(b, kUnit, 0), fromB1 = reversedAt(b, kUnit, 16);
            const __m128i fromB2 = reversedAt(b, kUnit, 32);
            const __m128i fromA0 = reversedAt(a, kUnit, 0), fromA1 = reversedAt(a, kUnit, 16);
            const __m128i fromA2 = reversedAt(a, kUnit, 32);
            storeVector(a, fromB0);
            storeVector(a + 16, fromB1);
            storeVector(a + 32, fromB2);
            storeVector(b, fromA0);
            storeVector(b + 16, fromA1);
            storeVector(b + 32, fromA2);
        }
    }

    // The first half of a short row mirrored in place, on the stack: a row
    // of a few lines, done with vectors end to end.
    static const int32_t kHalfRowBuffer = 256;

    // How far ahead of its reads a row mirrored in place asks for lines:
    // farther than a mirror into another row, as each of its loads is
    // waited for (4 KiB ran 5-20% faster than 2 KiB, 8 KiB no faster; with
    // the lines past the row asked for, 2 and 8 KiB ran slower, 6 no faster).
    static const int32_t kInPlaceAhead = 4 * 1024;

    // The line `offset` bytes into a row mirrored in place, asked for even
    // past the row's end, up to kInPlaceAhead beyond it: the callers walk
    // the rows downwards, so those lines are the next row's, and a prefetch
    // never faults, whatever lies there. Clamped at the row's end, the row's
    // last swaps had nothing in flight and the next row's loads started
    // cold: the shuffles of one row and the loads of the next never
    // overlapped (3-byte pixels, 4096 wide: 1.05x memcpy before, 1.5-1.7x).
    // (Kept in prefetchLine's clamped form: an unclamped prefetch in the
    // first half's load loop compiled to a tighter loop that ran a third
    // slower at padded rows.)
    __attribute__((always_inline)) static void prefetchInPlace(const uint8_t *row, int32_t offset, int32_t bytes) {
        prefetchLine(row, offset, bytes + kInPlaceAhead);
    }

    // In place within one row, the row read forwards once, as one stream
    // with the row before it (a row that starts two streams, one from
    // each end, pays for finding both in every row). A short row: the first
    // half into the buffer, the second half mirrored into the first, the
    // buffer mirrored into the second half (both halves now in the cache;
    // the middle pixel of an odd width stays). A longer row: its first half
    // is loaded (one load a line, the lines asked for ahead), then the
    // vectors of the two halves change places from the middle outwards, so
    // that the second half is read forwards, on from where the first ended,
    // while the first, now in the cache, is walked back to the row's start.
    static void mirrorInPlace(uint8_t *row, int32_t width) {
        const int32_t bytes = width * B;
        const int32_t halfWidth = width / 2;
        if (halfWidth * B <= kHalfRowBuffer) {
            alignas(64) uint8_t firstHalf[kHalfRowBuffer];
            const int32_t halfBytes = halfWidth * B;
            uint8_t *secondHalf = row + (bytes - halfBytes);
            copyVectors(firstHalf, row, halfBytes);
            into(secondHalf, row, halfWidth, StoreMode::Cached, Read::Forwards);
            into(firstHalf, secondHalf, halfWidth, StoreMode::Cached, Read::Forwards);
            return;
        }
        // Block pairs: bytes [o, o + kUnit) with [bytes - o - kUnit,
        // bytes - o) for o a multiple of kUnit below `paired`; the pixels
        // between them pair pixel by pixel.
        const int32_t paired = bytes / (2 * kUnit) * kUnit;
        loadLines(row, paired, bytes);
        exchangeMirroredPixelRange<B>(row, row, row, row, width, paired / B, halfWidth, B);
        for (int32_t o = paired - kUnit; o >= 0; o -= kUnit) {
            // About once a line: the blocks that start in a line's first
            // kUnit bytes (one in two of 32 bytes, three in four of 48).
            if (o % kCacheLineBytes < kUnit) prefetchInPlace(row, bytes - o + kInPlaceAhead, bytes);
            swapUnits(row + o, row + (bytes - o - kUnit));
        }
    }

    // Brings row bytes [0, n) into the cache: one load a line (a pass of
    // prefetches alone ran 10-15% slower: a prefetch may be dropped, a load
    // is not), the lines ahead asked for.
    static void loadLines(const uint8_t *row, int32_t n, int32_t bytes) {
        for (int32_t o = 0; o < n; o += kCacheLineBytes) {
            prefetchInPlace(row, o + kInPlaceAhead, bytes);
            (void)*reinterpret_cast<const volatile uint8_t *>(row + o);
        }
    }

    // `oneRow`: how a one-row mirror into another row reads its source.
    static void rows(const uint8_t *srcA, const uint8_t *srcB, uint8_t *dstA, uint8_t *dstB, int32_t width,
                     int32_t pixelBytes, StoreMode store, Read oneRow = Read::Forwards) {
        if (width <= 0) return;
        if (pixelBytes != B) {
            mirrorRowsScalar<0>(srcA, srcB, dstA, dstB, width, pixelBytes);
            return;
        }
        if (dstA == srcA && dstB == srcB) {
            if (srcA == srcB) {
                mirrorInPlace(dstA, width);
            } else if (lowerOfPair(dstA, dstB)) {
                swapRows(dstB, dstA, width);
            } else {
                swapRows(dstA, dstB, width);
            }
            return;
        }
        if (srcA == srcB && dstA == dstB) {
            into(srcA, dstA, width, store, oneRow);
            return;
        }
        // Two rows into two others; the one that overwrites a source goes
        // last. The lower row of the pair is read backwards.
        const Read readA = lowerOfPair(srcA, srcB) ? Read::Backwards : Read::Forwards;
        const Read readB = lowerOfPair(srcA, srcB) ? Read::Forwards : Read::Backwards;
        if (dstA == srcA) {
            into(srcA, dstB, width, store, readA);
            into(srcB, dstA, width, store, readB);
        } else {
            into(srcB, dstA, width, store, readB);
            into(srcA, dstB, width, store, readA);
        }
    }
};

// Lines supplies copyLine(dst, src, store) (64 bytes to an aligned `dst`)
// and swap64(a, b) (64 bytes each way, unaligned).
template <class Lines>
struct Exchange {
    // dst := src, another row: plain stores up to the first line boundary
    // of the destination and after its last whole line, whole lines between;
    // a row of less than two lines, or a short one that stays in the cache,
    // one plain copy.
    static void into(const uint8_t *src, uint8_t *dst, int32_t bytes, StoreMode store, Read read) {
        if (bytes < 2 * kCacheLineBytes || isShortCachedRow(bytes, store)) {
            memcpy(dst, src, static_cast<size_t>(bytes));
            return;
        }
        const int32_t head = bytesToLine(dst);
        const int32_t lines = (bytes - head) / kCacheLineBytes;
        const int32_t tailStart = head + lines * kCacheLineBytes;
        memcpy(dst, src, static_cast<size_t>(head));
        memcpy(dst + tailStart, src + tailStart, static_cast<size_t>(bytes - tailStart));
        if (read == Read::Forwards) {
            for (int32_t o = head; o < tailStart; o += kCacheLineBytes) {
                prefetchLine(src, o + kPrefetchAhead, bytes);
                Lines::copyLine(dst + o, src + o, store);
            }
        } else {
            for (int32_t o = tailStart - kCacheLineBytes; o >= head; o -= kCacheLineBytes) {
                prefetchLine(src, o - kPrefetchAhead, bytes);
                Lines::copyLine(dst + o, src + o, store);
            }
        }
    }

    // In place between two rows, both read forwards at the same offsets
    // (the lower row, walked upwards, starts a stream per row: it is
    // fetched ahead).
    // Row `a` is swapped up to its first line boundary first, so that its
    // lines (and b's, where the pitch keeps the two rows at one offset
    // against the lines, as a pitch of a multiple of 64 does) go whole,
    // none split between two lines.
    static void swapRows(uint8_t *a, uint8_t *b, int32_t bytes) {
        const int32_t head = bytes >= 2 * kCacheLineBytes ? bytesToLine(a) : 0;
        swapBytes(a, b, 0, head);
        int32_t o = head;
        for (; o + kCacheLineBytes <= bytes; o += kCacheLineBytes) {
            prefetchLine(a, o + kPrefetchAhead, bytes);
            prefetchLine(b, o + kPrefetchAhead, bytes);
            Lines::swap64(a + o, b + o);
        }
        swapBytes(a, b, o, bytes);
    }

    // Bytes [first, end) of the two rows change places: vectors, then bytes.
    static void swapBytes(uint8_t *a, uint8_t *b, int32_t first, int32_t end) {
        int32_t o = first;
        for (; o + 16 <= end; o += 16) {
            const __m128i va = loadVector(a + o), vb = loadVector(b + o);
            storeVector(a + o, vb);
            storeVector(b + o, va);
        }
        for (; o < end; ++o) {
            const uint8_t held = a[o];
            a[o] = b[o];
            b[o] = held;
        }
    }

    static void rows(const uint8_t *srcA, const uint8_t *srcB, uint8_t *dstA, uint8_t *dstB, int32_t bytes,
                     StoreMode store) {
        if (bytes <= 0) return;
        if (dstA == srcA && dstB == srcB) {
            if (srcA != srcB) swapRows(dstA, dstB, bytes);
            return;
        }
        if (srcA == srcB && dstA == dstB) {
            into(srcA, dstA, bytes, store, Read::Forwards);
            return;
        }
        // The lower row of the pair is read backwards.
        const Read readA = lowerOfPair(srcA, srcB) ? Read::Backwards : Read::Forwards;
        const Read readB = lowerOfPair(srcA, srcB) ? Read::Forwards : Read::Backwards;
        if (dstA == srcA) {
            into(srcA, dstB, bytes, store, readA);
            into(srcB, dstA, bytes, store, readB);
        } else {
            into(srcB, dstA, bytes, store, readB);
            into(srcA, dstB, bytes, store, readA);
        }
    }
};

}  // namespace

#endif
