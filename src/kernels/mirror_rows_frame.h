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
// (streaming when asked), last line first, so that the source is read
// forwards; the partial lines at the row's two ends are plain stores. The
// store path depends only on where the destination starts, never on the
// source: a destination line that does not start on a pixel (8-byte pixels
// in rows padded by 12 bytes) is put together from two reversed vectors
// with a byte shift. In place within one row, the row goes through a small
// buffer, a chunk from each end at a time, and back with aligned stores.
// Two rows in place swap vectors from both ends with plain stores (the
// lines were just read into the cache).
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

// Bytes [Shift, 16) of `low` followed by bytes [0, Shift) of `high`.
template <int Shift>
inline __m128i joinVectors(__m128i low, __m128i high) {
    return _mm_or_si128(_mm_srli_si128(low, Shift), _mm_slli_si128(high, 16 - Shift));
}

// Reverser supplies kBytes (a divisor of 16) and reverse(v): the pixels of
// one vector in the opposite order.
template <class Reverser>
struct Mirror {
    static const int32_t B = Reverser::kBytes;
    // Two chunks of a long row mirrored in place, on the stack.
    static const int32_t kChunk = 4 * 1024;

    // The reversed vector of destination bytes [q, q + 16), q on a pixel
    // boundary: source bytes [bytes - q - 16, bytes - q).
    static __m128i reversedAt(const uint8_t *src, int32_t bytes, int32_t q) {
        return Reverser::reverse(loadVector(src + (bytes - q - 16)));
    }

    // Destination lines [head, head + 64 * lines) whose first byte is
    // pixel byte 0; the source is read forwards.
    static void alignedLines(const uint8_t *src, uint8_t *dst, int32_t bytes, int32_t head, int32_t lines,
                             StoreMode store) {
        for (int32_t l = lines - 1; l >= 0; --l) {
            const int32_t o = head + l * kCacheLineBytes;
            const uint8_t *s = src + (bytes - o - kCacheLineBytes);
            const __m128i v0 = loadVector(s), v1 = loadVector(s + 16);
            const __m128i v2 = loadVector(s + 32), v3 = loadVector(s + 48);
            storeAlignedVector(dst + o, Reverser::reverse(v3), store);
            storeAlignedVector(dst + o + 16, Reverser::reverse(v2), store);
            storeAlignedVector(dst + o + 32, Reverser::reverse(v1), store);
            storeAlignedVector(dst + o + 48, Reverser::reverse(v0), store);
        }
    }

    // The same lines when they start Shift bytes into a pixel: each is made
    // of the reversed vectors on the pixel grid around it, the one above
    // carried from the line before (the source still read forwards). Reads
    // source bytes from bytes - head - 64 * lines + Shift - 16 on.
    template <int Shift>
    static void shiftedLines(const uint8_t *src, uint8_t *dst, int32_t bytes, int32_t head, int32_t lines,
                             StoreMode store) {
        __m128i above = reversedAt(src, bytes, head + lines * kCacheLineBytes - Shift);
        for (int32_t l = lines - 1; l >= 0; --l) {
            const int32_t o = head + l * kCacheLineBytes;
            const uint8_t *s = src + (bytes - (o - Shift) - kCacheLineBytes);
            const __m128i r3 = Reverser::reverse(loadVector(s)), r2 = Reverser::reverse(loadVector(s + 16));
            const __m128i r1 = Reverser::reverse(loadVector(s + 32)), r0 = Reverser::reverse(loadVector(s + 48));
            storeAlignedVector(dst + o, joinVectors<Shift>(r0, r1), store);
            storeAlignedVector(dst + o + 16, joinVectors<Shift>(r1, r2), store);
            storeAlignedVector(dst + o + 32, joinVectors<Shift>(r2, r3), store);
            storeAlignedVector(dst + o + 48, joinVectors<Shift>(r3, above), store);
            above = r0;
        }
    }

    static void linesAt(int32_t shift, const uint8_t *src, uint8_t *dst, int32_t bytes, int32_t head,
                        int32_t lines, StoreMode store) {
        // Shifts the pixel size allows only (B divides 16, so B == 1 has none).
        switch (shift) {
            case 0: alignedLines(src, dst, bytes, head, lines, store); break;
            case 1: shiftedLines<1 % B>(src, dst, bytes, head, lines, store); break;
            case 2: shiftedLines<2 % B>(src, dst, bytes, head, lines, store); break;
            case 3: shiftedLines<3 % B>(src, dst, bytes, head, lines, store); break;
            case 4: shiftedLines<4 % B>(src, dst, bytes, head, lines, store); break;
            case 5: shiftedLines<5 % B>(src, dst, bytes, head, lines, store); break;
            case 6: shiftedLines<6 % B>(src, dst, bytes, head, lines, store); break;
            case 7: shiftedLines<7 % B>(src, dst, bytes, head, lines, store); break;
            default: break;
        }
    }

    // dst := src mirrored, another row (or the caller's buffer back into
    // the row). The head up to the first line boundary and the tail after
    // the last whole line are plain stores.
    static void into(const uint8_t *src, uint8_t *dst, int32_t width, StoreMode store) {
        const int32_t bytes = width * B;
        const int32_t head = bytesToLine(dst);
        const int32_t shift = head % B;
        // A shifted body reads one vector beyond its last line's source.
        const int32_t lines = bytes < 2 * kCacheLineBytes ? 0 : (bytes - head - (shift ? 16 : 0)) / kCacheLineBytes;
        if (lines <= 0) {
            mirrorVectorsInto(src, dst, width);
            return;
        }
        const int32_t tailStart = head + lines * kCacheLineBytes;
        linesAt(shift, src, dst, bytes, head, lines, store);
        mirrorByteRange<B>(src, dst, width, 0, head, B);
        mirrorByteRange<B>(src, dst, width, tailStart, bytes, B);
    }

    // dst := src mirrored with unaligned vectors and plain stores.
    static void mirrorVectorsInto(const uint8_t *src, uint8_t *dst, int32_t width) {
        const int32_t bytes = width * B;
        int32_t o = 0;
        for (; o + 16 <= bytes; o += 16) storeVector(dst + o, reversedAt(src, bytes, o));
        mirrorPixelRange<B>(src, dst, width, o / B, width, B);
    }

    // In place between two different rows.
    static void swapRows(uint8_t *a, uint8_t *b, int32_t width) {
        const int32_t bytes = width * B;
        int32_t o = 0;
        for (; o + 32 <= bytes; o += 32) {
            uint8_t *pb = b + (bytes - o - 32);
            const __m128i a0 = loadVector(a + o), a1 = loadVector(a + o + 16);
            const __m128i b0 = loadVector(pb), b1 = loadVector(pb + 16);
            storeVector(a + o, Reverser::reverse(b1));
            storeVector(a + o + 16, Reverser::reverse(b0));
            storeVector(pb, Reverser::reverse(a1));
            storeVector(pb + 16, Reverser::reverse(a0));
        }
        exchangeMirroredPixelRange<B>(a, b, a, b, width, o / B, width, B);
    }

    // In place within one row: a chunk from each end is copied to the
    // stack (read forwards), then each goes back mirrored into the other's
    // place with aligned stores; the middle, shorter than two chunks, goes
    // through the buffer whole. Row byte o of the mirrored row is pixel
    // byte (bytes - o - B) + o % B of the row, so a chunk of whole pixels
    // mirrors into the chunk at the other end as a row of its own.
    static void mirrorInPlace(uint8_t *row, int32_t width) {
        const int32_t bytes = width * B;
        alignas(64) uint8_t buffer[2 * kChunk];
        uint8_t *front = buffer;
        uint8_t *back = buffer + kChunk;
        int32_t o = 0;
        for (; bytes - 2 * o >= 2 * kChunk; o += kChunk) {
            uint8_t *end = row + (bytes - o - kChunk);
            memcpy(front, row + o, kChunk);
            memcpy(back, end, kChunk);
            into(back, row + o, kChunk / B, StoreMode::Cached);
            into(front, end, kChunk / B, StoreMode::Cached);
        }
        const int32_t middle = bytes - 2 * o;
        memcpy(buffer, row + o, static_cast<size_t>(middle));
        into(buffer, row + o, middle / B, StoreMode::Cached);
    }

    static void rows(const uint8_t *srcA, const uint8_t *srcB, uint8_t *dstA, uint8_t *dstB, int32_t width,
                     int32_t pixelBytes, StoreMode store) {
        if (width <= 0) return;
        if (pixelBytes != B) {
            mirrorRowsScalar<0>(srcA, srcB, dstA, dstB, width, pixelBytes);
            return;
        }
        if (dstA == srcA && dstB == srcB) {
            if (srcA == srcB) {
                mirrorInPlace(dstA, width);
            } else {
                swapRows(dstA, dstB, width);
            }
            return;
        }
        if (srcA == srcB && dstA == dstB) {
            into(srcA, dstA, width, store);
            return;
        }
        // Two rows into two others; the one that overwrites a source goes last.
        if (dstA == srcA) {
            into(srcA, dstB, width, store);
            into(srcB, dstA, width, store);
        } else {
            into(srcB, dstA, width, store);
            into(srcA, dstB, width, store);
        }
    }
};

// Lines supplies copyLine(dst, src, store) (64 bytes to an aligned `dst`)
// and swap64(a, b) (64 bytes each way, unaligned).
template <class Lines>
struct Exchange {
    // dst := src, another row.
    static void into(const uint8_t *src, uint8_t *dst, int32_t bytes, StoreMode store) {
        if (bytes < 2 * kCacheLineBytes) {
            memcpy(dst, src, static_cast<size_t>(bytes));
            return;
        }
        const int32_t head = bytesToLine(dst);
        const int32_t lines = (bytes - head) / kCacheLineBytes;
        const int32_t tailStart = head + lines * kCacheLineBytes;
        memcpy(dst, src, static_cast<size_t>(head));
        for (int32_t o = head; o < tailStart; o += kCacheLineBytes) Lines::copyLine(dst + o, src + o, store);
        memcpy(dst + tailStart, src + tailStart, static_cast<size_t>(bytes - tailStart));
    }

    static void swapRows(uint8_t *a, uint8_t *b, int32_t bytes) {
        int32_t o = 0;
        for (; o + kCacheLineBytes <= bytes; o += kCacheLineBytes) Lines::swap64(a + o, b + o);
        for (; o < bytes; ++o) {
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
            into(srcA, dstA, bytes, store);
            return;
        }
        if (dstA == srcA) {
            into(srcA, dstB, bytes, store);
            into(srcB, dstA, bytes, store);
        } else {
            into(srcB, dstA, bytes, store);
            into(srcA, dstB, bytes, store);
        }
    }
};

}  // namespace

#endif
