// Fast right-angle rotations. They move exactly the pixels the plain workers
// in rotate_right_angle.cpp move (the tests compare every byte).
//
// A quarter turn reads the source down its columns. Row by row that touches
// one cache line (and one page) per pixel and uses a few bytes of it; so the
// quarter turns produce a group of up to 16 destination rows together, whose
// pixels lie side by side in each source row, and move them in small square
// blocks transposed in SSE2 registers. Each source line is then fetched once
// and used whole, and the group's destination lines fill while they are hot.
// The half turn is a reversed copy of each row.
#include <emmintrin.h>
#include <stddef.h>
#include <string.h>

#include "filterbase/row_worker_frame.h"
#include "rotate/rotate_fast_workers.h"
#include "rotate/rotate_job.h"

namespace {

// Bytes == 0 stands for a pixel size known only at run time.
template <int Bytes>
inline void copyPixel(uint8_t *dst, const uint8_t *src, int32_t pixelBytes) {
    if (Bytes != 0) {
        memcpy(dst, src, Bytes);
    } else {
        memcpy(dst, src, static_cast<size_t>(pixelBytes));
    }
}

__m128i load16(const uint8_t *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); }
__m128i load8(const uint8_t *p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i *>(p)); }
void store16(uint8_t *p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i *>(p), v); }
void store8(uint8_t *p, __m128i v) { _mm_storel_epi64(reinterpret_cast<__m128i *>(p), v); }
void store8High(uint8_t *p, __m128i v) { store8(p, _mm_unpackhi_epi64(v, v)); }

// A square block of kSide x kSide pixels turned over its diagonal: input
// line k (kSide pixels side by side at in + k * inStep) becomes column k of
// the output, whose line m goes to out[m]. kSide 0: no register block for
// this pixel size.
template <int Bytes>
struct SquareBlock {
    static const int kSide = 0;
    static void transpose(const uint8_t *, ptrdiff_t, uint8_t *const *) {}
};

template <>
struct SquareBlock<1> {
    static const int kSide = 8;
    static void transpose(const uint8_t *in, ptrdiff_t step, uint8_t *const *out) {
        const __m128i s0 = _mm_unpacklo_epi8(load8(in), load8(in + step));
        const __m128i s1 = _mm_unpacklo_epi8(load8(in + 2 * step), load8(in + 3 * step));
        const __m128i s2 = _mm_unpacklo_epi8(load8(in + 4 * step), load8(in + 5 * step));
        const __m128i s3 = _mm_unpacklo_epi8(load8(in + 6 * step), load8(in + 7 * step));
        const __m128i u0 = _mm_unpacklo_epi16(s0, s1);
        const __m128i u1 = _mm_unpackhi_epi16(s0, s1);
        const __m128i u2 = _mm_unpacklo_epi16(s2, s3);
        const __m128i u3 = _mm_unpackhi_epi16(s2, s3);
        const __m128i v0 = _mm_unpacklo_epi32(u0, u2);
        const __m128i v1 = _mm_unpackhi_epi32(u0, u2);
        const __m128i v2 = _mm_unpacklo_epi32(u1, u3);
        const __m128i v3 = _mm_unpackhi_epi32(u1, u3);
        store8(out[0], v0);
        store8High(out[1], v0);
        store8(out[2], v1);
        store8High(out[3], v1);
        store8(out[4], v2);
        store8High(out[5], v2);
        store8(out[6], v3);
        store8High(out[7], v3);
    }
};

template <>
struct SquareBlock<2> {
    static const int kSide = 4;
    static void transpose(const uint8_t *in, ptrdiff_t step, uint8_t *const *out) {
        const __m128i t0 = _mm_unpacklo_epi16(load8(in), load8(in + step));
        const __m128i t1 = _mm_unpacklo_epi16(load8(in + 2 * step), load8(in + 3 * step));
        const __m128i lo = _mm_unpacklo_epi32(t0, t1);
        const __m128i hi = _mm_unpackhi_epi32(t0, t1);
        store8(out[0], lo);
        store8High(out[1], lo);
        store8(out[2], hi);
        store8High(out[3], hi);
    }
};

template <>
struct SquareBlock<4> {
    static const int kSide = 4;
    static void transpose(const uint8_t *in, ptrdiff_t step, uint8_t *const *out) {
        const __m128i a = load16(in), b = load16(in + step);
        const __m128i c = load16(in + 2 * step), d = load16(in + 3 * step);
        const __m128i ab01 = _mm_unpacklo_epi32(a, b), cd01 = _mm_unpacklo_epi32(c, d);
        const __m128i ab23 = _mm_unpackhi_epi32(a, b), cd23 = _mm_unpackhi_epi32(c, d);
        store16(out[0], _mm_unpacklo_epi64(ab01, cd01));
        store16(out[1], _mm_unpackhi_epi64(ab01, cd01));
        store16(out[2], _mm_unpacklo_epi64(ab23, cd23));
        store16(out[3], _mm_unpackhi_epi64(ab23, cd23));
    }
};

template <>
struct SquareBlock<8> {
    static const int kSide = 2;
    static void transpose(const uint8_t *in, ptrdiff_t step, uint8_t *const *out) {
        const __m128i a = load16(in), b = load16(in + step);
        store16(out[0], _mm_unpacklo_epi64(a, b));
        store16(out[1], _mm_unpackhi_epi64(a, b));
    }
};

// Where a quarter turn takes destination pixel (j, i) from:
// origin + i * alongRow + j * alongColumn. alongRow is plus or minus the
// pixel size, so the pixels of a group's rows lie side by side in one source
// row (in reverse order when it is negative).
struct QuarterTurn {
    const uint8_t *origin;
    ptrdiff_t alongRow;
    ptrdiff_t alongColumn;
};

QuarterTurn clockwise(const RotateJob &job) {
    // Destination (j, i) is source (i, srcHeight - 1 - j).
    const RowJobHeader &h = job.header;
    return QuarterTurn{h.srcPixels + static_cast<ptrdiff_t>(job.srcHeight - 1) * h.srcRowBytes, job.pixelBytes,
                       -static_cast<ptrdiff_t>(h.srcRowBytes)};
}

QuarterTurn counterClockwise(const RotateJob &job) {
    // Destination (j, i) is source (srcWidth - 1 - i, j).
    const RowJobHeader &h = job.header;
    return QuarterTurn{h.srcPixels + static_cast<ptrdiff_t>(job.srcWidth - 1) * job.pixelBytes,
                       -static_cast<ptrdiff_t>(job.pixelBytes), h.srcRowBytes};
}

// How far ahead, in destination columns, source lines are fetched.
const int32_t kPrefetchColumns = 8;

// The rows of a quarter-turn group: the widest group the frame allows.
const int32_t kQuarterTurnGroup = kMaxRowGroup;

template <int Bytes>
void quarterTurnRows(const RotateJob &job, const QuarterTurn &turn, int32_t firstRow, int32_t rows) {
    typedef SquareBlock<Bytes> Block;
    const int32_t side = Block::kSide;
    const int32_t pixelBytes = Bytes != 0 ? Bytes : job.pixelBytes;
    const int32_t width = job.header.width;
    const bool reversed = turn.alongRow < 0;
    // A group's pixels of one source row, and the first line beyond them.
    const ptrdiff_t groupBytes = static_cast<ptrdiff_t>(kQuarterTurnGroup) * pixelBytes;
    const ptrdiff_t kNextLinesFrom = groupBytes < 64 ? 64 : groupBytes;
    uint8_t *dstRow[kMaxRowGroup];
    for (int32_t r = 0; r < rows; ++r) {
        dstRow[r] = job.header.dstPixels + static_cast<ptrdiff_t>(firstRow + r) * job.header.dstRowBytes;
    }
    int32_t j = 0;
    if (side != 0) {
        const int32_t blockRows = rows - rows % (side != 0 ? side : 1);
        for (; j + side <= width; j += side) {
            const uint8_t *column = turn.origin + static_cast<ptrdiff_t>(j) * turn.alongColumn;
            const ptrdiff_t dstOffset = static_cast<ptrdiff_t>(j) * pixelBytes;
            if (j + kPrefetchColumns + side <= width) {
                // The source lines of a block some columns ahead: each lies
                // on a page of its own, and no prefetcher follows columns.
                const uint8_t *ahead = column + static_cast<ptrdiff_t>(kPrefetchColumns) * turn.alongColumn +
                                       static_cast<ptrdiff_t>(reversed ? firstRow + rows - 1 : firstRow) * turn.alongRow;
                for (int32_t k = 0; k < side; ++k) {
                    const uint8_t *line = ahead + k * turn.alongColumn;
                    _mm_prefetch(reinterpret_cast<const char *>(line), _MM_HINT_T0);
                    // The lines of the next groups lie right beside this one in
                    // the same source row: fetch them while its memory page is
                    // open, so that those groups find them in the cache.
                    for (ptrdiff_t next = kNextLinesFrom; next < kNextLinesFrom + groupBytes; next += 64) {
                        _mm_prefetch(reinterpret_cast<const char *>(line + (reversed ? -next : next)), _MM_HINT_T1);
                    }
                }
            }
            for (int32_t r0 = 0; r0 < blockRows; r0 += side) {
                // The block's lowest source address holds its first row, or
                // its last when the rows run backwards in the source.
                const int32_t lowest = firstRow + r0 + (reversed ? side - 1 : 0);
                uint8_t *out[Block::kSide != 0 ? Block::kSide : 1];
                for (int32_t m = 0; m < side; ++m) out[m] = dstRow[r0 + (reversed ? side - 1 - m : m)] + dstOffset;
                Block::transpose(column + static_cast<ptrdiff_t>(lowest) * turn.alongRow, turn.alongColumn, out);
            }
            for (int32_t r = blockRows; r < rows; ++r) {
                const uint8_t *from = column + static_cast<ptrdiff_t>(firstRow + r) * turn.alongRow;
                for (int32_t k = 0; k < side; ++k) {
                    copyPixel<Bytes>(dstRow[r] + dstOffset + k * pixelBytes, from + k * turn.alongColumn, pixelBytes);
                }
            }
        }
    }
    for (; j < width; ++j) {
        const uint8_t *column = turn.origin + static_cast<ptrdiff_t>(j) * turn.alongColumn;
        const ptrdiff_t dstOffset = static_cast<ptrdiff_t>(j) * pixelBytes;
        for (int32_t r = 0; r < rows; ++r) {
            copyPixel<Bytes>(dstRow[r] + dstOffset, column + static_cast<ptrdiff_t>(firstRow + r) * turn.alongRow,
                             pixelBytes);
        }
    }
}

template <QuarterTurn (*turnOf)(const RotateJob &)>
void quarterTurnGroup(const RotateJob &job, int32_t firstRow, int32_t rows) {
    const QuarterTurn turn = turnOf(job);
    switch (job.pixelBytes) {
        case 1: return quarterTurnRows<1>(job, turn, firstRow, rows);
        case 2: return quarterTurnRows<2>(job, turn, firstRow, rows);
        case 3: return quarterTurnRows<3>(job, turn, firstRow, rows);
        case 4: return quarterTurnRows<4>(job, turn, firstRow, rows);
        case 6: return quarterTurnRows<6>(job, turn, firstRow, rows);
        case 8: return quarterTurnRows<8>(job, turn, firstRow, rows);
        default: return quarterTurnRows<0>(job, turn, firstRow, rows);
    }
}

// The pixels of a 16-byte block in reverse order.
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

template <int Bytes>
struct HasReversal {
    static const bool kValue = Bytes == 1 || Bytes == 2 || Bytes == 4 || Bytes == 8;
};

// Destination row i is source row srcHeight - 1 - i, pixels in reverse order.
// Blocks of four registers, then single registers, then single pixels.
template <int Bytes>
void halfTurnRow(const RotateJob &job, int32_t row) {
    const RowJobHeader &h = job.header;
    const int32_t pixelBytes = Bytes != 0 ? Bytes : job.pixelBytes;
    const int32_t width = h.width;
    const uint8_t *src = h.srcPixels + static_cast<ptrdiff_t>(job.srcHeight - 1 - row) * h.srcRowBytes;
    uint8_t *dst = h.dstPixels + static_cast<ptrdiff_t>(row) * h.dstRowBytes;
    const uint8_t *srcEnd = src + static_cast<ptrdiff_t>(width) * pixelBytes;
    int32_t j = 0;
    if (HasReversal<Bytes>::kValue) {
        const int32_t perRegister = 16 / (Bytes != 0 ? Bytes : 1);
        for (; j + 4 * perRegister <= width; j += 4 * perRegister) {
            const uint8_t *from = srcEnd - static_cast<ptrdiff_t>(j) * pixelBytes;
            uint8_t *to = dst + static_cast<ptrdiff_t>(j) * pixelBytes;
            const __m128i a = load16(from - 16), b = load16(from - 32);
            const __m128i c = load16(from - 48), d = load16(from - 64);
            store16(to, reversePixels<HasReversal<Bytes>::kValue ? Bytes : 1>(a));
            store16(to + 16, reversePixels<HasReversal<Bytes>::kValue ? Bytes : 1>(b));
            store16(to + 32, reversePixels<HasReversal<Bytes>::kValue ? Bytes : 1>(c));
            store16(to + 48, reversePixels<HasReversal<Bytes>::kValue ? Bytes : 1>(d));
        }
        for (; j + perRegister <= width; j += perRegister) {
            const uint8_t *from = srcEnd - static_cast<ptrdiff_t>(j) * pixelBytes;
            store16(dst + static_cast<ptrdiff_t>(j) * pixelBytes,
                    reversePixels<HasReversal<Bytes>::kValue ? Bytes : 1>(load16(from - 16)));
        }
    }
    for (; j < width; ++j) {
        copyPixel<Bytes>(dst + static_cast<ptrdiff_t>(j) * pixelBytes,
                         src + static_cast<ptrdiff_t>(width - 1 - j) * pixelBytes, pixelBytes);
    }
}

void halfTurnAnyRow(const RotateJob &job, int32_t row) {
    switch (job.pixelBytes) {
        case 1: return halfTurnRow<1>(job, row);
        case 2: return halfTurnRow<2>(job, row);
        case 3: return halfTurnRow<3>(job, row);
        case 4: return halfTurnRow<4>(job, row);
        case 6: return halfTurnRow<6>(job, row);
        case 8: return halfTurnRow<8>(job, row);
        default: return halfTurnRow<0>(job, row);
    }
}

}  // namespace

int32_t RT_STDCALL rotateRows90Fast(RowSlice *slice) {
    return runRowGroupWorkerFrame<RotateJob>(slice, kQuarterTurnGroup, quarterTurnGroup<clockwise>);
}

int32_t RT_STDCALL rotateRows180Fast(RowSlice *slice) {
    return runRowWorkerFrame<RotateJob>(slice, halfTurnAnyRow);
}

int32_t RT_STDCALL rotateRows270Fast(RowSlice *slice) {
    return runRowGroupWorkerFrame<RotateJob>(slice, kQuarterTurnGroup, quarterTurnGroup<counterClockwise>);
}
