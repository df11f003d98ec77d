// The row movers of the fast flip workers, shared by the variants of each
// instruction set. A variant supplies `Reverse`, a type whose
// `pixels<Bytes>(block)` gives the pixels of a 16-byte block in reverse order
// for pixels of 1, 2, 4 or 8 bytes; everything else is here once.
//
// Every block reads both of its sources before it writes, and blocks are
// taken from the outside in, so a flip in place never reads a byte that an
// earlier block of the same row pair has written. The movers write exactly
// what the plain workers in flip_workers.cpp write (tests compare every byte).
#ifndef RAWTRANSFORM_FLIP_FLIP_ROW_BLOCKS_H
#define RAWTRANSFORM_FLIP_FLIP_ROW_BLOCKS_H

#include <emmintrin.h>
#include <stddef.h>
#include <string.h>

#include "filterbase/row_worker_frame.h"
#include "flip/flip_records.h"
#include "flip/flip_rows.h"

// Each instruction-set file gets its own copy (internal linkage): a shared
// inline copy could be one compiled for an instruction set the processor
// lacks.
namespace flipblocks {
namespace {


__m128i load(const uint8_t *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); }
void store(uint8_t *p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i *>(p), v); }

// Pixel `a` of one row changes places with pixel `b` of another (or the same).
template <int Bytes>
void exchangePixel(const uint8_t *srcA, const uint8_t *srcB, uint8_t *dstA, uint8_t *dstB) {
    uint8_t a[Bytes], b[Bytes];
    memcpy(a, srcA, Bytes);
    memcpy(b, srcB, Bytes);
    memcpy(dstA, b, Bytes);
    memcpy(dstB, a, Bytes);
}

// The pixel exchange of a two-row or one-row mirror: pixel j of row A
// changes places with pixel width-1-j of row B, for j in [first, end).
template <int Bytes>
void exchangeMirrored(const uint8_t *srcA, const uint8_t *srcB, uint8_t *dstA, uint8_t *dstB, int32_t width,
                      int32_t first, int32_t end) {
    for (int32_t j = first; j < end; ++j) {
        const ptrdiff_t at = static_cast<ptrdiff_t>(j) * Bytes;
        const ptrdiff_t mirror = static_cast<ptrdiff_t>(width - 1 - j) * Bytes;
        exchangePixel<Bytes>(srcA + at, srcB + mirror, dstA + at, dstB + mirror);
    }
}

// Blocks of 16 bytes from the outside in, then the pixels left over one by
// one: pixel j of row A changes places with pixel width-1-j of row B for
// j in [0, pairs).
// Pixel sizes whose 16-byte blocks hold whole pixels.
template <int Bytes>
constexpr bool kHasBlocks = Bytes == 1 || Bytes == 2 || Bytes == 4 || Bytes == 8;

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
            const __m128i a = load(srcA + at);
            const __m128i b = load(srcB + mirror);
            store(dstA + at, Reverse::template pixels<Bytes>(b));
            store(dstB + mirror, Reverse::template pixels<Bytes>(a));
        }
    }
    exchangeMirrored<Bytes>(srcA, srcB, dstA, dstB, width, j, pairs);
}

// A destination this large is written with streaming stores: they skip
// reading each destination line into the cache before overwriting it, which
// would otherwise add half as much memory traffic again. Smaller ones stay in
// the cache for whoever reads them next.
const int64_t kStreamingBytes = 4 << 20;

// Whether the job writes into another bitmap, large enough to stream.
bool streamsDestination(const FlipJob &job) {
    if (job.header.dstPixels == job.header.srcPixels) return false;
    const int64_t rows = job.regionHeight > 0 ? job.regionHeight : job.header.rowCount;
    return static_cast<int64_t>(job.header.width) * job.srcColumnStride * rows >= kStreamingBytes;
}

// Whether a row starting at dst reaches a 16-byte boundary on a pixel
// boundary, so that whole blocks of pixels can be streamed.
template <int Bytes>
bool streamsOnPixelBoundaries(const uint8_t *dst) {
    return ((0u - reinterpret_cast<uintptr_t>(dst)) & 15u) % Bytes == 0;
}

// Destination row := source row mirrored, front to back: the pixels before
// the first 16-byte boundary and after the last one plainly, the blocks
// between them with streaming stores.
template <int Bytes, typename Reverse>
void streamMirroredRow(const uint8_t *src, uint8_t *dst, int32_t width) {
    constexpr int32_t perBlock = 16 / Bytes;
    int32_t head = static_cast<int32_t>(((0u - reinterpret_cast<uintptr_t>(dst)) & 15u) / Bytes);
    if (head > width) head = width;
    int32_t j = 0;
    for (; j < head; ++j) memcpy(dst + j * Bytes, src + (width - 1 - j) * Bytes, Bytes);
    for (; j + perBlock <= width; j += perBlock) {
        const __m128i block = load(src + static_cast<ptrdiff_t>(width - perBlock - j) * Bytes);
        _mm_stream_si128(reinterpret_cast<__m128i *>(dst + static_cast<ptrdiff_t>(j) * Bytes),
                         Reverse::template pixels<Bytes>(block));
    }
    for (; j < width; ++j) memcpy(dst + j * Bytes, src + (width - 1 - j) * Bytes, Bytes);
}

template <int Bytes, typename Reverse>
void mirrorRowOf(const FlipJob &job, int32_t row) {
    const uint8_t *src = flipSourceRow(job, row);
    uint8_t *dst = flipDestinationRow(job, row);
    if constexpr (kHasBlocks<Bytes>) {
        if (streamsDestination(job) && streamsOnPixelBoundaries<Bytes>(dst)) {
            streamMirroredRow<Bytes, Reverse>(src, dst, job.header.width);
            _mm_sfence();  // the streamed row is seen before the slice is marked finished
            return;
        }
    }
    mirrorExchange<Bytes, true, Reverse>(src, src, dst, dst, job.header.width, job.halfWidth);
}

template <int Bytes, typename Reverse>
void turnRowPairOf(const FlipJob &job, int32_t row) {
    const int32_t mirror = job.regionHeight - 1 - row;
    uint8_t *dstTop = flipDestinationRow(job, row);
    uint8_t *dstBottom = flipDestinationRow(job, mirror);
    if (dstTop == dstBottom) {
        mirrorRowOf<Bytes, Reverse>(job, row);
        return;
    }
    if constexpr (kHasBlocks<Bytes>) {
        if (streamsDestination(job) && streamsOnPixelBoundaries<Bytes>(dstTop) &&
            streamsOnPixelBoundaries<Bytes>(dstBottom)) {
            streamMirroredRow<Bytes, Reverse>(flipSourceRow(job, row), dstBottom, job.header.width);
            streamMirroredRow<Bytes, Reverse>(flipSourceRow(job, mirror), dstTop, job.header.width);
            _mm_sfence();
            return;
        }
    }
    mirrorExchange<Bytes, false, Reverse>(flipSourceRow(job, mirror), flipSourceRow(job, row), dstBottom, dstTop,
                                 job.header.width, job.header.width);
}

typedef void (*RowMover)(const FlipJob &job, int32_t row);

template <typename Reverse>
RowMover horizontalMoverFor(int32_t bytes) {
    switch (bytes) {
    case 1: return &mirrorRowOf<1, Reverse>;
    case 2: return &mirrorRowOf<2, Reverse>;
    case 3: return &mirrorRowOf<3, Reverse>;
    case 4: return &mirrorRowOf<4, Reverse>;
    case 6: return &mirrorRowOf<6, Reverse>;
    case 8: return &mirrorRowOf<8, Reverse>;
    default: return &mirrorRowPlainly;
    }
}

template <typename Reverse>
RowMover bothWaysMoverFor(int32_t bytes) {
    switch (bytes) {
    case 1: return &turnRowPairOf<1, Reverse>;
    case 2: return &turnRowPairOf<2, Reverse>;
    case 3: return &turnRowPairOf<3, Reverse>;
    case 4: return &turnRowPairOf<4, Reverse>;
    case 6: return &turnRowPairOf<6, Reverse>;
    case 8: return &turnRowPairOf<8, Reverse>;
    default: return &turnRowPairPlainly;
    }
}

// The movers are chosen once per slice, by the source's pixel size.
template <typename Reverse>
int32_t flipRowsHorizontalWith(RowSlice *slice) {
    const FlipJob *job = static_cast<const FlipJob *>(slice->job);
    return runRowWorkerFrame<FlipJob>(slice, horizontalMoverFor<Reverse>(job->srcBitmap->bytesPerPixel));
}

template <typename Reverse>
int32_t flipRowsBothWith(RowSlice *slice) {
    const FlipJob *job = static_cast<const FlipJob *>(slice->job);
    return runRowWorkerFrame<FlipJob>(slice, bothWaysMoverFor<Reverse>(job->srcBitmap->bytesPerPixel));
}

}  // namespace
}  // namespace flipblocks

#endif
