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
// forwards; the partial lines at the row's two ends are plain stores. In
// place, each vector is read before its mirror image is written, both ends
// at once, with plain stores (the lines were just read into the cache).
#ifndef RAWTRANSFORM_KERNELS_MIRROR_ROWS_FRAME_H
#define RAWTRANSFORM_KERNELS_MIRROR_ROWS_FRAME_H

#include <emmintrin.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "kernels/kernels.h"

namespace {

// (inline: a file that uses only part of the frame gets no unused-function
// warning; the linkage stays internal.)
const int32_t kLine = 64;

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
    return static_cast<int32_t>((kLine - (reinterpret_cast<uintptr_t>(p) & (kLine - 1))) & (kLine - 1));
}

// Pixel by pixel: dst pixel j := src pixel width-1-j over pixels [first, end).
inline void mirrorPixels(const uint8_t *src, uint8_t *dst, int32_t width, int32_t first, int32_t end,
                         int32_t pixelBytes) {
    for (int32_t j = first; j < end; ++j) {
        memcpy(dst + static_cast<ptrdiff_t>(j) * pixelBytes,
               src + static_cast<ptrdiff_t>(width - 1 - j) * pixelBytes, static_cast<size_t>(pixelBytes));
    }
}

// Pixel by pixel, in place between two rows: a pixel of each, swapped and
// mirrored, over pixels [first, end) of row a.
inline void swapMirroredPixels(uint8_t *a, uint8_t *b, int32_t width, int32_t first, int32_t end,
                               int32_t pixelBytes) {
    for (int32_t j = first; j < end; ++j) {
        uint8_t *pa = a + static_cast<ptrdiff_t>(j) * pixelBytes;
        uint8_t *pb = b + static_cast<ptrdiff_t>(width - 1 - j) * pixelBytes;
        for (int32_t k = 0; k < pixelBytes; ++k) {
            const uint8_t held = pa[k];
            pa[k] = pb[k];
            pb[k] = held;
        }
    }
}

// Any pixel size, every case of MirrorRowsFn.
inline void mirrorRowsPixelByPixel(const uint8_t *srcA, const uint8_t *srcB, uint8_t *dstA, uint8_t *dstB,
                                   int32_t width, int32_t pixelBytes) {
    if (dstA == srcA && dstB == srcB) {
        // In place: a one-row mirror swaps the row's two halves.
        const int32_t end = srcA == srcB ? width / 2 : width;
        swapMirroredPixels(dstA, dstB, width, 0, end, pixelBytes);
        return;
    }
    if (srcA == srcB && dstA == dstB) {
        mirrorPixels(srcA, dstA, width, 0, width, pixelBytes);
        return;
    }
    // Two rows into two others; the one that overwrites a source goes last.
    if (dstA == srcA) {
        mirrorPixels(srcA, dstB, width, 0, width, pixelBytes);
        mirrorPixels(srcB, dstA, width, 0, width, pixelBytes);
    } else {
        mirrorPixels(srcB, dstA, width, 0, width, pixelBytes);
        mirrorPixels(srcA, dstB, width, 0, width, pixelBytes);
    }
}

// Reverser supplies kBytes (a divisor of 16) and reverse(v): the pixels of
// one vector in the opposite order.
template <class Reverser>
struct Mirror {
    static const int32_t B = Reverser::kBytes;
    static const int32_t kRowBuffer = 8 * 1024;

    // dst := src mirrored, another row. Whole destination lines need line
    // boundaries on pixel boundaries, which a destination at a multiple of
    // the pixel size gives.
    static void into(const uint8_t *src, uint8_t *dst, int32_t width, StoreMode store) {
        const int32_t bytes = width * B;
        if (bytes < 2 * kLine || reinterpret_cast<uintptr_t>(dst) % B != 0) {
            mirrorVectorsInto(src, dst, width);
            return;
        }
        const int32_t head = bytesToLine(dst);
        const int32_t lines = (bytes - head) / kLine;
        const int32_t tailStart = head + lines * kLine;
        // Last line first: destination offset o takes source bytes
        // [bytes - o - 64, bytes - o), read forwards as o goes down.
        for (int32_t l = lines - 1; l >= 0; --l) {
            const int32_t o = head + l * kLine;
            const uint8_t *s = src + (bytes - o - kLine);
            const __m128i v0 = loadVector(s), v1 = loadVector(s + 16);
            const __m128i v2 = loadVector(s + 32), v3 = loadVector(s + 48);
            storeAlignedVector(dst + o, Reverser::reverse(v3), store);
            storeAlignedVector(dst + o + 16, Reverser::reverse(v2), store);
            storeAlignedVector(dst + o + 32, Reverser::reverse(v1), store);
            storeAlignedVector(dst + o + 48, Reverser::reverse(v0), store);
        }
        mirrorPixels(src, dst, width, 0, head / B, B);
        mirrorPixels(src, dst, width, tailStart / B, width, B);
    }

    // dst := src mirrored with unaligned vectors and plain stores.
    static void mirrorVectorsInto(const uint8_t *src, uint8_t *dst, int32_t width) {
        const int32_t bytes = width * B;
        int32_t o = 0;
        for (; o + 16 <= bytes; o += 16) storeVector(dst + o, Reverser::reverse(loadVector(src + (bytes - o - 16))));
        mirrorPixels(src, dst, width, o / B, width, B);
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
        swapMirroredPixels(a, b, width, o / B, width, B);
    }

    // In place within one row. A row that fits the stack buffer is copied
    // there (read forwards) and mirrored back; a longer one is mirrored
    // from both ends at once, to the middle.
    static void mirrorInPlace(uint8_t *row, int32_t width) {
        const int32_t bytes = width * B;
        if (bytes <= kRowBuffer) {
            alignas(64) uint8_t copy[kRowBuffer];
            int32_t o = 0;
            for (; o + 16 <= bytes; o += 16) storeVector(copy + o, loadVector(row + o));
            memcpy(copy + o, row + o, static_cast<size_t>(bytes - o));
            mirrorVectorsInto(copy, row, width);
            return;
        }
        int32_t o = 0;
        for (; 2 * (o + 32) <= bytes; o += 32) {
            uint8_t *end = row + (bytes - o - 32);
            const __m128i a0 = loadVector(row + o), a1 = loadVector(row + o + 16);
            const __m128i b0 = loadVector(end), b1 = loadVector(end + 16);
            storeVector(row + o, Reverser::reverse(b1));
            storeVector(row + o + 16, Reverser::reverse(b0));
            storeVector(end, Reverser::reverse(a1));
            storeVector(end + 16, Reverser::reverse(a0));
        }
        swapMirroredPixels(row, row, width, o / B, width / 2, B);
    }

    static void rows(const uint8_t *srcA, const uint8_t *srcB, uint8_t *dstA, uint8_t *dstB, int32_t width,
                     int32_t pixelBytes, StoreMode store) {
        if (width <= 0) return;
        if (pixelBytes != B) {
            mirrorRowsPixelByPixel(srcA, srcB, dstA, dstB, width, pixelBytes);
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
        if (bytes < 2 * kLine) {
            memcpy(dst, src, static_cast<size_t>(bytes));
            return;
        }
        const int32_t head = bytesToLine(dst);
        const int32_t lines = (bytes - head) / kLine;
        const int32_t tailStart = head + lines * kLine;
        memcpy(dst, src, static_cast<size_t>(head));
        for (int32_t o = head; o < tailStart; o += kLine) Lines::copyLine(dst + o, src + o, store);
        memcpy(dst + tailStart, src + tailStart, static_cast<size_t>(bytes - tailStart));
    }

    static void swapRows(uint8_t *a, uint8_t *b, int32_t bytes) {
        int32_t o = 0;
        for (; o + kLine <= bytes; o += kLine) Lines::swap64(a + o, b + o);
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
