// Fast flip workers: whole pixels in 16-byte registers, specialised by pixel
// size. They write exactly what the plain workers in flip_workers.cpp write
// (tests compare every byte), and follow the same row frame.
//
// Every block reads both of its sources before it writes, and blocks are
// taken from the outside in, so a flip in place never reads a byte that an
// earlier block of the same row pair has written.
#include <emmintrin.h>
#include <stddef.h>
#include <string.h>

#include "filterbase/row_worker_frame.h"
#include "flip/flip_records.h"
#include "flip/flip_workers.h"

namespace {

uint8_t *sourceRow(const FlipJob &job, int32_t row) {
    return job.header.srcPixels + static_cast<ptrdiff_t>(row) * job.header.srcRowBytes +
           static_cast<ptrdiff_t>(job.srcLeft) * job.srcColumnStride;
}

uint8_t *destinationRow(const FlipJob &job, int32_t row) {
    return job.header.dstPixels + static_cast<ptrdiff_t>(row) * job.header.dstRowBytes +
           static_cast<ptrdiff_t>(job.dstLeft) * job.dstColumnStride;
}

__m128i load(const uint8_t *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); }
void store(uint8_t *p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i *>(p), v); }

// The pixels of a 16-byte block in reverse order, for pixels of Bytes bytes.
template <int Bytes>
__m128i reversePixels(__m128i v);

template <>
__m128i reversePixels<8>(__m128i v) {
    return _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2));
}

template <>
__m128i reversePixels<4>(__m128i v) {
    return _mm_shuffle_epi32(v, _MM_SHUFFLE(0, 1, 2, 3));
}

template <>
__m128i reversePixels<2>(__m128i v) {
    v = _mm_shuffle_epi32(v, _MM_SHUFFLE(0, 1, 2, 3));
    v = _mm_shufflelo_epi16(v, _MM_SHUFFLE(2, 3, 0, 1));
    return _mm_shufflehi_epi16(v, _MM_SHUFFLE(2, 3, 0, 1));
}

template <>
__m128i reversePixels<1>(__m128i v) {
    v = reversePixels<2>(v);
    return _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
}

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
template <int Bytes, bool SameRow>
void mirrorExchange(const uint8_t *srcA, const uint8_t *srcB, uint8_t *dstA, uint8_t *dstB, int32_t width,
                    int32_t pairs) {
    constexpr int32_t perBlock = 16 / Bytes;
    int32_t j = 0;
    if constexpr (Bytes == 1 || Bytes == 2 || Bytes == 4 || Bytes == 8) {
        // In one row the two blocks must not overlap; across two rows every
        // block pair is disjoint from every other.
        for (; SameRow ? 2 * (j + perBlock) <= width : j + perBlock <= width; j += perBlock) {
            const ptrdiff_t at = static_cast<ptrdiff_t>(j) * Bytes;
            const ptrdiff_t mirror = static_cast<ptrdiff_t>(width - perBlock - j) * Bytes;
            const __m128i a = load(srcA + at);
            const __m128i b = load(srcB + mirror);
            store(dstA + at, reversePixels<Bytes>(b));
            store(dstB + mirror, reversePixels<Bytes>(a));
        }
    }
    exchangeMirrored<Bytes>(srcA, srcB, dstA, dstB, width, j, pairs);
}

template <int Bytes>
void mirrorRowOf(const FlipJob &job, int32_t row) {
    const uint8_t *src = sourceRow(job, row);
    uint8_t *dst = destinationRow(job, row);
    mirrorExchange<Bytes, true>(src, src, dst, dst, job.header.width, job.halfWidth);
}

template <int Bytes>
void turnRowPairOf(const FlipJob &job, int32_t row) {
    const int32_t mirror = job.regionHeight - 1 - row;
    uint8_t *dstTop = destinationRow(job, row);
    uint8_t *dstBottom = destinationRow(job, mirror);
    if (dstTop == dstBottom) {
        mirrorRowOf<Bytes>(job, row);
        return;
    }
    mirrorExchange<Bytes, false>(sourceRow(job, mirror), sourceRow(job, row), dstBottom, dstTop,
                                 job.header.width, job.header.width);
}

// Rows of any pixel size: whole rows, crosswise, 16 bytes at a time.
void exchangeRowsOf(const FlipJob &job, int32_t row) {
    const int32_t mirror = job.regionHeight - 1 - row;
    const uint8_t *srcTop = sourceRow(job, row);
    const uint8_t *srcBottom = sourceRow(job, mirror);
    uint8_t *dstTop = destinationRow(job, row);
    uint8_t *dstBottom = destinationRow(job, mirror);
    const ptrdiff_t bytes = static_cast<ptrdiff_t>(job.header.width) * job.srcBitmap->bytesPerPixel;
    ptrdiff_t k = 0;
    for (; k + 16 <= bytes; k += 16) {
        const __m128i a = load(srcTop + k);
        const __m128i b = load(srcBottom + k);
        store(dstBottom + k, a);
        store(dstTop + k, b);
    }
    for (; k < bytes; ++k) {
        const uint8_t a = srcTop[k];
        const uint8_t b = srcBottom[k];
        dstBottom[k] = a;
        dstTop[k] = b;
    }
}

// Pixel sizes without a specialisation move byte by byte, as the plain worker does.
void mirrorRowAnySize(const FlipJob &job, int32_t row) {
    const int32_t bytes = job.srcBitmap->bytesPerPixel;
    const uint8_t *src = sourceRow(job, row);
    uint8_t *dst = destinationRow(job, row);
    for (int32_t j = 0; j < job.halfWidth; ++j) {
        const ptrdiff_t left = static_cast<ptrdiff_t>(j) * bytes;
        const ptrdiff_t right = static_cast<ptrdiff_t>(job.header.width - 1 - j) * bytes;
        for (int32_t k = 0; k < bytes; ++k) {
            const uint8_t a = src[left + k];
            const uint8_t b = src[right + k];
            dst[left + k] = b;
            dst[right + k] = a;
        }
    }
}

void turnRowPairAnySize(const FlipJob &job, int32_t row) {
    const int32_t mirror = job.regionHeight - 1 - row;
    uint8_t *dstTop = destinationRow(job, row);
    uint8_t *dstBottom = destinationRow(job, mirror);
    if (dstTop == dstBottom) {
        mirrorRowAnySize(job, row);
        return;
    }
    const int32_t bytes = job.srcBitmap->bytesPerPixel;
    const uint8_t *srcTop = sourceRow(job, row);
    const uint8_t *srcBottom = sourceRow(job, mirror);
    for (int32_t j = 0; j < job.header.width; ++j) {
        const ptrdiff_t bottomAt = static_cast<ptrdiff_t>(j) * bytes;
        const ptrdiff_t topAt = static_cast<ptrdiff_t>(job.header.width - 1 - j) * bytes;
        for (int32_t k = 0; k < bytes; ++k) {
            const uint8_t a = srcBottom[bottomAt + k];
            const uint8_t b = srcTop[topAt + k];
            dstBottom[bottomAt + k] = b;
            dstTop[topAt + k] = a;
        }
    }
}

typedef void (*RowMover)(const FlipJob &job, int32_t row);

RowMover horizontalMoverFor(int32_t bytes) {
    switch (bytes) {
    case 1: return &mirrorRowOf<1>;
    case 2: return &mirrorRowOf<2>;
    case 3: return &mirrorRowOf<3>;
    case 4: return &mirrorRowOf<4>;
    case 6: return &mirrorRowOf<6>;
    case 8: return &mirrorRowOf<8>;
    default: return &mirrorRowAnySize;
    }
}

RowMover bothWaysMoverFor(int32_t bytes) {
    switch (bytes) {
    case 1: return &turnRowPairOf<1>;
    case 2: return &turnRowPairOf<2>;
    case 3: return &turnRowPairOf<3>;
    case 4: return &turnRowPairOf<4>;
    case 6: return &turnRowPairOf<6>;
    case 8: return &turnRowPairOf<8>;
    default: return &turnRowPairAnySize;
    }
}

}  // namespace

int32_t RT_STDCALL flipRowsHorizontalFast(RowSlice *slice) {
    const FlipJob *job = static_cast<const FlipJob *>(slice->job);
    const RowMover move = horizontalMoverFor(job->srcBitmap->bytesPerPixel);
    return runRowWorkerFrame<FlipJob>(slice, move);
}

int32_t RT_STDCALL flipRowsVerticalFast(RowSlice *slice) {
    return runRowWorkerFrame<FlipJob>(slice, exchangeRowsOf);
}

int32_t RT_STDCALL flipRowsBothFast(RowSlice *slice) {
    const FlipJob *job = static_cast<const FlipJob *>(slice->job);
    const RowMover move = bothWaysMoverFor(job->srcBitmap->bytesPerPixel);
    return runRowWorkerFrame<FlipJob>(slice, move);
}
