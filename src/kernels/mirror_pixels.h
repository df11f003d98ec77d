// The mirror of pixels that no 16-byte register holds a whole number of
// (3 and 6 bytes: RGB at 8 and 16 bits): a whole pixel at a time, with copies
// of a size the compiler knows, in place of the plain kernel's byte loop.
//
// Both pixels of a pair are read before either is written, so a mirror in
// place is correct; the result is byte for byte mirrorRows_Plain's.
//
// Internal linkage on purpose: each instruction-set file that includes this
// keeps its own copy, compiled for its own set (a shared inline copy could
// be one built for a set the processor lacks).
#ifndef RAWTRANSFORM_KERNELS_MIRROR_PIXELS_H
#define RAWTRANSFORM_KERNELS_MIRROR_PIXELS_H

#include <stddef.h>
#include <string.h>

#include "kernels/kernels.h"

namespace {

// Pixel j of row A changes places with pixel width-1-j of row B, for j in
// [0, pairs).
template <int Bytes>
void exchangeMirroredPixels(const uint8_t *srcA, const uint8_t *srcB, uint8_t *dstA, uint8_t *dstB, int32_t width,
                            int32_t pairs) {
    for (int32_t j = 0; j < pairs; ++j) {
        const ptrdiff_t at = static_cast<ptrdiff_t>(j) * Bytes;
        const ptrdiff_t mirror = static_cast<ptrdiff_t>(width - 1 - j) * Bytes;
        uint8_t a[Bytes], b[Bytes];
        memcpy(a, srcA + at, Bytes);
        memcpy(b, srcB + mirror, Bytes);
        memcpy(dstA + at, b, Bytes);
        memcpy(dstB + mirror, a, Bytes);
    }
}

// The MirrorRowsFn of one pixel size: one row (A and B the same) or a pair.
template <int Bytes>
void mirrorPixelsOf(const uint8_t *srcA, const uint8_t *srcB, uint8_t *dstA, uint8_t *dstB, int32_t width) {
    const bool oneRow = srcA == srcB && dstA == dstB;
    if (oneRow && srcA != dstA) {
        for (int32_t j = 0; j < width; ++j) {
            memcpy(dstA + static_cast<ptrdiff_t>(j) * Bytes, srcA + static_cast<ptrdiff_t>(width - 1 - j) * Bytes,
                   Bytes);
        }
    } else if (oneRow) {
        exchangeMirroredPixels<Bytes>(srcA, srcA, dstA, dstA, width, width / 2 + width % 2);
    } else {
        exchangeMirroredPixels<Bytes>(srcA, srcB, dstA, dstB, width, width);
    }
}

}  // namespace

#endif
