// The scalar mirror of rows, written once: the plain kernel is made of it,
// and the fast kernels use it for the pixels no whole vector or line
// covers and for the pixel sizes they do not specialise.
//
// kBytes is the pixel size when the caller knows it at compile time (the
// copies then have a size the compiler knows), 0 for `pixelBytes` at run
// time.
//
// Internal linkage on purpose: each instruction-set file that includes this
// keeps its own copy, compiled for its own set (a shared inline copy could
// be one built for a set the processor lacks).
#ifndef RAWTRANSFORM_KERNELS_MIRROR_ROWS_PLAIN_H
#define RAWTRANSFORM_KERNELS_MIRROR_ROWS_PLAIN_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

namespace {

template <int kBytes>
inline ptrdiff_t pixelSizeOf(int32_t pixelBytes) {
    return kBytes > 0 ? kBytes : pixelBytes;
}

// dst pixel j := src pixel width-1-j, for j in [first, end).
template <int kBytes>
inline void mirrorPixelRange(const uint8_t *src, uint8_t *dst, int32_t width, int32_t first, int32_t end,
                             int32_t pixelBytes) {
    const ptrdiff_t p = pixelSizeOf<kBytes>(pixelBytes);
    for (int32_t j = first; j < end; ++j) {
        memcpy(dst + j * p, src + (width - 1 - j) * p, static_cast<size_t>(p));
    }
}

// Destination bytes [first, end) of src mirrored, bounds anywhere inside a
// pixel: the partial pixels at the two ends byte by byte, the rest whole.
template <int kBytes>
inline void mirrorByteRange(const uint8_t *src, uint8_t *dst, int32_t width, int32_t first, int32_t end,
                            int32_t pixelBytes) {
    if (first >= end) return;
    const int32_t p = static_cast<int32_t>(pixelSizeOf<kBytes>(pixelBytes));
    const auto copyBytes = [&](int32_t j, int32_t from, int32_t to) {
        for (int32_t k = from; k < to; ++k) dst[j * p + k] = src[(width - 1 - j) * p + k];
    };
    int32_t firstPixel = first / p;
    const int32_t endPixel = end / p;
    if (firstPixel == endPixel) {
        copyBytes(firstPixel, first % p, end % p);
        return;
    }
    if (first % p != 0) copyBytes(firstPixel++, first % p, p);
    mirrorPixelRange<kBytes>(src, dst, width, firstPixel, endPixel, pixelBytes);
    if (end % p != 0) copyBytes(endPixel, 0, end % p);
}

// Pixel j of row A changes places with pixel width-1-j of row B, for j in
// [first, end): both pixels are read before either is written, so it is an
// exchange in place (dst = src) as well as a crosswise copy into other rows.
template <int kBytes>
inline void exchangeMirroredPixelRange(const uint8_t *srcA, const uint8_t *srcB, uint8_t *dstA, uint8_t *dstB,
                                       int32_t width, int32_t first, int32_t end, int32_t pixelBytes) {
    const ptrdiff_t p = pixelSizeOf<kBytes>(pixelBytes);
    for (int32_t j = first; j < end; ++j) {
        const ptrdiff_t at = j * p;
        const ptrdiff_t mirror = (width - 1 - j) * p;
        if (kBytes > 0) {
            uint8_t a[kBytes > 0 ? kBytes : 1], b[kBytes > 0 ? kBytes : 1];
            memcpy(a, srcA + at, static_cast<size_t>(p));
            memcpy(b, srcB + mirror, static_cast<size_t>(p));
            memcpy(dstA + at, b, static_cast<size_t>(p));
            memcpy(dstB + mirror, a, static_cast<size_t>(p));
        } else {
            for (ptrdiff_t k = 0; k < p; ++k) {
                const uint8_t a = srcA[at + k];
                const uint8_t b = srcB[mirror + k];
                dstA[at + k] = b;
                dstB[mirror + k] = a;
            }
        }
    }
}

// Every case of MirrorRowsFn (kernels.h). In one row each pair is visited
// once (the first half of the row, the middle pixel with itself) unless the
// row goes into another; across two rows every pixel of A pairs with one
// of B.
template <int kBytes>
inline void mirrorRowsScalar(const uint8_t *srcA, const uint8_t *srcB, uint8_t *dstA, uint8_t *dstB, int32_t width,
                             int32_t pixelBytes) {
    const bool oneRow = srcA == srcB && dstA == dstB;
    if (oneRow && srcA != dstA) {
        mirrorPixelRange<kBytes>(srcA, dstA, width, 0, width, pixelBytes);
        return;
    }
    const int32_t pairs = oneRow ? width / 2 + width % 2 : width;
    exchangeMirroredPixelRange<kBytes>(srcA, srcB, dstA, dstB, width, 0, pairs, pixelBytes);
}

}  // namespace

#endif
