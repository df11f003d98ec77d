// The mirror of the fast kernels, shared by the instruction-set files that
// reverse pixels in 16-byte registers. A file supplies `Reverse`, a type
// whose `pixels<Bytes>(block)` gives the pixels of a block in reverse order
// for pixels of 1, 2, 4 or 8 bytes; everything else is here once.
//
// Every block reads both of its sources before it writes, and blocks are
// taken from the outside in, so a mirror in place never reads a byte that an
// earlier block of the same row pair has written. The result is byte for
// byte mirrorRows_Plain's (the kernel tests compare every byte).
//
// Internal linkage on purpose (see vector_moves.h).
#ifndef RAWTRANSFORM_KERNELS_MIRROR_BLOCKS_H
#define RAWTRANSFORM_KERNELS_MIRROR_BLOCKS_H

#include <stddef.h>
#include <string.h>

#include "kernels/kernels.h"
#include "kernels/vector_moves.h"

namespace {

// Pixel `a` of one row changes places with pixel `b` of another (or the same).
template <int Bytes>
void exchangePixel(const uint8_t *srcA, const uint8_t *srcB, uint8_t *dstA, uint8_t *dstB) {
    uint8_t a[Bytes], b[Bytes];
    memcpy(a, srcA, Bytes);
    memcpy(b, srcB, Bytes);
    memcpy(dstA, b, Bytes);
    memcpy(dstB, a, Bytes);
}

// Pixel j of row A changes places with pixel width-1-j of row B, for j in
// [first, end).
template <int Bytes>
void exchangeMirrored(const uint8_t *srcA, const uint8_t *srcB, uint8_t *dstA, uint8_t *dstB, int32_t width,
                      int32_t first, int32_t end) {
    for (int32_t j = first; j < end; ++j) {
        const ptrdiff_t at = static_cast<ptrdiff_t>(j) * Bytes;
        const ptrdiff_t mirror = static_cast<ptrdiff_t>(width - 1 - j) * Bytes;
        exchangePixel<Bytes>(srcA + at, srcB + mirror, dstA + at, dstB + mirror);
    }
}

// Pixel sizes whose 16-byte blocks hold whole pixels.
template <int Bytes>
constexpr bool kHasBlocks = Bytes == 1 || Bytes == 2 || Bytes == 4 || Bytes == 8;

// Blocks of 16 bytes from the outside in, then the pixels left over one by
// one: pixel j of row A changes places with pixel width-1-j of row B for
// j in [0, pairs).
template <int Bytes, bool SameRow, typename Reverse>
void mirrorExchange(const uint8_t *srcA, const uint8_t *srcB, uint8_t *dstA, uint8_t *dstB, int32_t width,
                    int32_t pairs) {
    constexpr int32_t perBlock = 16 / Bytes;
    int32_t j = 0;
    if constexpr (kHasBlocks<Bytes>) {
        // In one row the two blocks must not overlap; across two rows every
        // block pair is disjoint from every other.
        for (; SameRow ? 2 * (j + perBlock) <= width : j + perBlock <= width; j += perBlock) {
            const ptrdiff_t at = static_cast<ptrdiff_t>(j) * Bytes;
            const ptrdiff_t mirror = static_cast<ptrdiff_t>(width - perBlock - j) * Bytes;
            const __m128i a = load16(srcA + at);
            const __m128i b = load16(srcB + mirror);
            store16(dstA + at, Reverse::template pixels<Bytes>(b));
            store16(dstB + mirror, Reverse::template pixels<Bytes>(a));
        }
    }
    exchangeMirrored<Bytes>(srcA, srcB, dstA, dstB, width, j, pairs);
}

// Whether a row starting at dst reaches a 16-byte boundary on a pixel
// boundary, so that whole blocks of pixels can be streamed.
template <int Bytes>
bool streamsOnPixelBoundaries(const uint8_t *dst) {
    return ((0u - reinterpret_cast<uintptr_t>(dst)) & 15u) % Bytes == 0;
}

// Destination row := source row mirrored, front to back: the pixels before
// the first 16-byte boundary and after the last one plainly, the blocks
// between them with streaming stores (which skip reading each destination
// line into the cache before overwriting it). Not fenced: the adapter
// fences before it publishes the rows.
template <int Bytes, typename Reverse>
void streamMirroredRow(const uint8_t *src, uint8_t *dst, int32_t width) {
    constexpr int32_t perBlock = 16 / Bytes;
    int32_t head = static_cast<int32_t>(((0u - reinterpret_cast<uintptr_t>(dst)) & 15u) / Bytes);
    if (head > width) head = width;
    int32_t j = 0;
    for (; j < head; ++j) memcpy(dst + j * Bytes, src + (width - 1 - j) * Bytes, Bytes);
    for (; j + perBlock <= width; j += perBlock) {
        const __m128i block = load16(src + static_cast<ptrdiff_t>(width - perBlock - j) * Bytes);
        stream16(dst + static_cast<ptrdiff_t>(j) * Bytes, Reverse::template pixels<Bytes>(block));
    }
    for (; j < width; ++j) memcpy(dst + j * Bytes, src + (width - 1 - j) * Bytes, Bytes);
}

// Destination row := source row mirrored, front to back, into another row:
// four blocks at a time, then single blocks, then single pixels.
template <int Bytes, typename Reverse>
void copyMirroredRow(const uint8_t *src, uint8_t *dst, int32_t width) {
    int32_t j = 0;
    if constexpr (kHasBlocks<Bytes>) {
        constexpr int32_t perBlock = 16 / Bytes;
        for (; j + 4 * perBlock <= width; j += 4 * perBlock) {
            // The end of the pixels still to copy, read backwards.
            const uint8_t *from = src + static_cast<ptrdiff_t>(width - j) * Bytes;
            uint8_t *to = dst + static_cast<ptrdiff_t>(j) * Bytes;
            const __m128i a = load16(from - 16), b = load16(from - 32);
            const __m128i c = load16(from - 48), d = load16(from - 64);
            store16(to, Reverse::template pixels<Bytes>(a));
            store16(to + 16, Reverse::template pixels<Bytes>(b));
            store16(to + 32, Reverse::template pixels<Bytes>(c));
            store16(to + 48, Reverse::template pixels<Bytes>(d));
        }
        for (; j + perBlock <= width; j += perBlock) {
            const uint8_t *from = src + static_cast<ptrdiff_t>(width - j) * Bytes;
            store16(dst + static_cast<ptrdiff_t>(j) * Bytes, Reverse::template pixels<Bytes>(load16(from - 16)));
        }
    }
    for (; j < width; ++j) {
        memcpy(dst + static_cast<ptrdiff_t>(j) * Bytes, src + static_cast<ptrdiff_t>(width - 1 - j) * Bytes, Bytes);
    }
}

// The MirrorRowsFn of one pixel size: one row (A and B the same) or a pair.
template <int Bytes, typename Reverse>
void mirrorRowsOf(const uint8_t *srcA, const uint8_t *srcB, uint8_t *dstA, uint8_t *dstB, int32_t width,
                  StoreMode store) {
    const bool oneRow = srcA == srcB && dstA == dstB;
    if constexpr (kHasBlocks<Bytes>) {
        if (store == StoreMode::Streaming && streamsOnPixelBoundaries<Bytes>(dstA) &&
            (oneRow || streamsOnPixelBoundaries<Bytes>(dstB))) {
            streamMirroredRow<Bytes, Reverse>(srcB, dstA, width);
            if (!oneRow) streamMirroredRow<Bytes, Reverse>(srcA, dstB, width);
            return;
        }
    }
    if (oneRow && srcA != dstA) {
        copyMirroredRow<Bytes, Reverse>(srcA, dstA, width);
    } else if (oneRow) {
        mirrorExchange<Bytes, true, Reverse>(srcA, srcA, dstA, dstA, width, width / 2 + width % 2);
    } else {
        mirrorExchange<Bytes, false, Reverse>(srcA, srcB, dstA, dstB, width, width);
    }
}

}  // namespace

#endif
