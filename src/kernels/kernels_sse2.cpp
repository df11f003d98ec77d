// The SSE2 kernels (every target has SSE2): mirrors and exchanges of rows
// with whole pixels in 16-byte registers, streaming into large new bitmaps;
// cache-blocked quarter turns; samplers with two source points per
// register. Each writes exactly what its plain twin writes.
#include <emmintrin.h>
#include <stddef.h>
#include <string.h>

#include "kernels/kernel_install.h"
#include "kernels/mirror_blocks.h"
#include "kernels/sample_runs.h"
#include "kernels/vector_moves.h"

namespace {

// --- pixel reversal: dword and word shuffles ---

struct ReverseSse2 {
    template <int Bytes>
    static __m128i pixels(__m128i v);
};

template <>
__m128i ReverseSse2::pixels<8>(__m128i v) {
    return _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2));
}

template <>
__m128i ReverseSse2::pixels<4>(__m128i v) {
    return _mm_shuffle_epi32(v, _MM_SHUFFLE(0, 1, 2, 3));
}

template <>
__m128i ReverseSse2::pixels<2>(__m128i v) {
    v = _mm_shuffle_epi32(v, _MM_SHUFFLE(0, 1, 2, 3));
    v = _mm_shufflelo_epi16(v, _MM_SHUFFLE(2, 3, 0, 1));
    return _mm_shufflehi_epi16(v, _MM_SHUFFLE(2, 3, 0, 1));
}

template <>
__m128i ReverseSse2::pixels<1>(__m128i v) {
    v = pixels<2>(v);
    return _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
}

template <int Bytes>
void RT_CDECL mirrorRows_Sse2(const uint8_t *srcA, const uint8_t *srcB, uint8_t *dstA, uint8_t *dstB, int32_t width,
                              int32_t, StoreMode store) {
    mirrorRowsOf<Bytes, ReverseSse2>(srcA, srcB, dstA, dstB, width, store);
}

// --- exchange: whole rows, crosswise, 16 bytes at a time ---

// n bytes to dst with streaming stores; the parts that do not fill an
// aligned 16-byte line are copied plainly.
void streamBytes(uint8_t *dst, const uint8_t *src, ptrdiff_t n) {
    ptrdiff_t head = static_cast<ptrdiff_t>((0u - reinterpret_cast<uintptr_t>(dst)) & 15u);
    if (head > n) head = n;
    memcpy(dst, src, static_cast<size_t>(head));
    ptrdiff_t k = head;
    for (; k + 16 <= n; k += 16) stream16(dst + k, load16(src + k));
    memcpy(dst + k, src + k, static_cast<size_t>(n - k));
}

void RT_CDECL exchangeRows_Sse2(const uint8_t *srcA, const uint8_t *srcB, uint8_t *dstA, uint8_t *dstB,
                                int32_t bytes, StoreMode store) {
    if (bytes <= 0) return;  // rows of no pixels may have no storage
    if (store == StoreMode::Streaming) {
        streamBytes(dstA, srcB, bytes);
        if (dstA != dstB) streamBytes(dstB, srcA, bytes);
        return;
    }
    ptrdiff_t k = 0;
    for (; k + 16 <= bytes; k += 16) {
        const __m128i a = load16(srcA + k);
        const __m128i b = load16(srcB + k);
        store16(dstA + k, b);
        store16(dstB + k, a);
    }
    for (; k < bytes; ++k) {
        const uint8_t a = srcA[k];
        const uint8_t b = srcB[k];
        dstA[k] = b;
        dstB[k] = a;
    }
}

// --- quarter turns ---
//
// A quarter turn reads the source down its columns. Row by row that touches
// one cache line (and one page) per pixel and uses a few bytes of it; so the
// turn produces bands of up to 16 destination rows together, whose pixels
// lie side by side in each source row, and moves them in small square
// blocks transposed in registers. Each source line is then fetched once and
// used whole, and the band's destination lines fill while they are hot.

// Bytes == 0 stands for a pixel size known only at run time.
template <int Bytes>
inline void copyPixel(uint8_t *dst, const uint8_t *src, int32_t pixelBytes) {
    if (Bytes != 0) {
        memcpy(dst, src, Bytes);
    } else {
        memcpy(dst, src, static_cast<size_t>(pixelBytes));
    }
}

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
// pixel size, so the pixels of a band's rows lie side by side in one source
// row (in reverse order when it is negative).
struct QuarterTurnWalk {
    const uint8_t *origin;
    ptrdiff_t alongRow;
    ptrdiff_t alongColumn;
};

// Formed only when the source has pixels (both sides at least 1).
QuarterTurnWalk walkOf(const SourcePlane &src, bool clockwise) {
    if (clockwise) {
        // Destination (j, i) is source (i, height - 1 - j).
        return QuarterTurnWalk{src.pixels + static_cast<ptrdiff_t>(src.height - 1) * src.rowBytes, src.pixelBytes,
                               -static_cast<ptrdiff_t>(src.rowBytes)};
    }
    // Destination (j, i) is source (width - 1 - i, j).
    return QuarterTurnWalk{src.pixels + static_cast<ptrdiff_t>(src.width - 1) * src.pixelBytes,
                           -static_cast<ptrdiff_t>(src.pixelBytes), src.rowBytes};
}

// How far ahead, in destination columns, source lines are fetched.
const int32_t kPrefetchColumns = 8;
// The destination rows the turn produces together.
const int32_t kQuarterTurnBand = 16;

template <int Bytes>
void quarterTurnBand(const SourcePlane &src, const DestinationRows &dst, const QuarterTurnWalk &walk,
                     int32_t firstRow, int32_t rows) {
    typedef SquareBlock<Bytes> Block;
    const int32_t side = Block::kSide;
    const int32_t pixelBytes = Bytes != 0 ? Bytes : src.pixelBytes;
    const int32_t width = dst.width;
    const bool reversed = walk.alongRow < 0;
    // A band's pixels of one source row, and the first line beyond them.
    const ptrdiff_t bandBytes = static_cast<ptrdiff_t>(kQuarterTurnBand) * pixelBytes;
    const ptrdiff_t nextLinesFrom = bandBytes < 64 ? 64 : bandBytes;
    // The bytes of the source row beside the band's lowest pixel, in the
    // direction the next bands lie: prefetches stay inside the row.
    const int32_t lowestX = reversed ? src.width - firstRow - rows : firstRow;
    const ptrdiff_t roomBeside = reversed ? static_cast<ptrdiff_t>(lowestX) * pixelBytes
                                          : static_cast<ptrdiff_t>(src.width - 1 - lowestX) * pixelBytes;
    uint8_t *dstRow[kQuarterTurnBand];
    for (int32_t r = 0; r < rows; ++r) dstRow[r] = dst.pixels + static_cast<ptrdiff_t>(firstRow + r) * dst.rowBytes;
    int32_t j = 0;
    if (side != 0) {
        const int32_t blockRows = rows - rows % (side != 0 ? side : 1);
        for (; j + side <= width; j += side) {
            const uint8_t *column = walk.origin + static_cast<ptrdiff_t>(j) * walk.alongColumn;
            const ptrdiff_t dstOffset = static_cast<ptrdiff_t>(j) * pixelBytes;
            if (j + kPrefetchColumns + side <= width) {
                // The source lines of a block some columns ahead: each lies
                // on a page of its own, and no prefetcher follows columns.
                const uint8_t *ahead = column + static_cast<ptrdiff_t>(kPrefetchColumns) * walk.alongColumn +
                                       static_cast<ptrdiff_t>(reversed ? firstRow + rows - 1 : firstRow) * walk.alongRow;
                for (int32_t k = 0; k < side; ++k) {
                    const uint8_t *line = ahead + k * walk.alongColumn;
                    _mm_prefetch(reinterpret_cast<const char *>(line), _MM_HINT_T0);
                    // The lines of the next bands lie right beside this one in
                    // the same source row: fetch them while its memory page is
                    // open, so that those bands find them in the cache.
                    for (ptrdiff_t next = nextLinesFrom; next < nextLinesFrom + bandBytes && next <= roomBeside;
                         next += 64) {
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
                Block::transpose(column + static_cast<ptrdiff_t>(lowest) * walk.alongRow, walk.alongColumn, out);
            }
            for (int32_t r = blockRows; r < rows; ++r) {
                const uint8_t *from = column + static_cast<ptrdiff_t>(firstRow + r) * walk.alongRow;
                for (int32_t k = 0; k < side; ++k) {
                    copyPixel<Bytes>(dstRow[r] + dstOffset + k * pixelBytes, from + k * walk.alongColumn, pixelBytes);
                }
            }
        }
    }
    for (; j < width; ++j) {
        const uint8_t *column = walk.origin + static_cast<ptrdiff_t>(j) * walk.alongColumn;
        const ptrdiff_t dstOffset = static_cast<ptrdiff_t>(j) * pixelBytes;
        for (int32_t r = 0; r < rows; ++r) {
            copyPixel<Bytes>(dstRow[r] + dstOffset, column + static_cast<ptrdiff_t>(firstRow + r) * walk.alongRow,
                             pixelBytes);
        }
    }
}

template <int Bytes>
void RT_CDECL quarterTurn_Sse2(const SourcePlane &src, const DestinationRows &dst, bool clockwise) {
    if (dst.width <= 0 || dst.rows <= 0) return;  // nothing to write: no address is formed
    const QuarterTurnWalk walk = walkOf(src, clockwise);
    const int32_t end = dst.firstRow + dst.rows;
    for (int32_t row = dst.firstRow; row < end; row += kQuarterTurnBand) {
        const int32_t rows = end - row < kQuarterTurnBand ? end - row : kQuarterTurnBand;
        quarterTurnBand<Bytes>(src, dst, walk, row, rows);
    }
}

// --- samplers: two source points per register ---
//
// Exactness: the lanes do the plain samplers' operations in the same order
// (j + minX, then sinY + cosA x X and cosY - sinA x X, each product rounded
// on its own; no fused multiply-add exists in SSE2). cvttpd truncates toward
// zero like the plain conversion and gives INT32_MIN for a point that is not
// a number or beyond the 32-bit range, which the runs treat as outside.
struct PointsSse2 {
    struct Lanes {
        __m128d x;
        __m128d y;
    };

    static Lanes pointsAt(const RowPlane &p, int32_t column) {
        const __m128d planeX = _mm_add_pd(_mm_cvtepi32_pd(_mm_setr_epi32(column, column + 1, 0, 0)), _mm_set1_pd(p.minX));
        const __m128d cosX = _mm_mul_pd(_mm_set1_pd(p.cosA), planeX);
        const __m128d sinX = _mm_mul_pd(_mm_set1_pd(p.sinA), planeX);
        return Lanes{_mm_add_pd(_mm_set1_pd(p.sinY), cosX), _mm_sub_pd(_mm_set1_pd(p.cosY), sinX)};
    }

    // Truncated source indices of columns first .. first + count - 1 (and of
    // a few columns beyond, which are never used).
    static void indices(const RowPlane &p, int32_t first, int32_t count, int32_t *x, int32_t *y) {
        for (int32_t k = 0; k < count; k += 2) {
            const Lanes point = pointsAt(p, first + k);
            _mm_storel_epi64(reinterpret_cast<__m128i *>(x + k), _mm_cvttpd_epi32(point.x));
            _mm_storel_epi64(reinterpret_cast<__m128i *>(y + k), _mm_cvttpd_epi32(point.y));
        }
    }

    // One axis of the cells: near = the coordinate rounded down, as the
    // truncation less one below zero; weight = (near + 1 - coordinate) x
    // scale truncated. A coordinate the plain samplers refuse to convert (not
    // a number, or a truncation of INT32_MIN or INT32_MAX) gets near =
    // INT32_MIN: a cell wholly outside, as they treat it.
    static void axis(__m128d coordinate, __m128d scale, int32_t *nearOut, int32_t *weightOut) {
        const __m128d one = _mm_set1_pd(1.0);
        const __m128i truncated = _mm_cvttpd_epi32(coordinate);
        const __m128d below = _mm_and_pd(_mm_cmplt_pd(coordinate, _mm_setzero_pd()), one);
        const __m128d nearD = _mm_sub_pd(_mm_cvtepi32_pd(truncated), below);
        const __m128d farDistance = _mm_sub_pd(_mm_add_pd(nearD, one), coordinate);
        const __m128i weight = _mm_cvttpd_epi32(_mm_mul_pd(farDistance, scale));
        const __m128i refused = _mm_or_si128(_mm_cmpeq_epi32(truncated, _mm_set1_epi32(INT32_MIN)),
                                             _mm_cmpeq_epi32(truncated, _mm_set1_epi32(INT32_MAX)));
        const __m128i nearI = _mm_or_si128(_mm_andnot_si128(refused, _mm_cvttpd_epi32(nearD)),
                                           _mm_and_si128(refused, _mm_set1_epi32(INT32_MIN)));
        _mm_storel_epi64(reinterpret_cast<__m128i *>(nearOut), nearI);
        _mm_storel_epi64(reinterpret_cast<__m128i *>(weightOut), weight);
    }

    static void cells(const RowPlane &p, int32_t first, int32_t count, double scale, RunCells *run) {
        const __m128d scaleV = _mm_set1_pd(scale);
        for (int32_t k = 0; k < count; k += 2) {
            const Lanes point = pointsAt(p, first + k);
            axis(point.x, scaleV, run->nearX + k, run->weightX + k);
            axis(point.y, scaleV, run->nearY + k, run->weightY + k);
        }
    }
};

template <typename Sample, int Samples>
void RT_CDECL nearest_Sse2(const SourcePlane &src, const DestinationRows &dst, const SamplingPlane &plane,
                           const void *background, int32_t) {
    nearestRuns<PointsSse2, Samples * static_cast<int>(sizeof(Sample))>(src, dst, plane, background);
}

template <typename Sample, int Samples>
void RT_CDECL colorWeight_Sse2(const SourcePlane &src, const DestinationRows &dst, const SamplingPlane &plane,
                               const void *background, int32_t) {
    colorWeightRuns<PointsSse2, Sample, Samples>(src, dst, plane, background);
}

}  // namespace

void installKernels_Sse2(KernelTable *table) {
    table->mirrorRows[1] = &mirrorRows_Sse2<1>;
    table->mirrorRows[2] = &mirrorRows_Sse2<2>;
    table->mirrorRows[3] = &mirrorRows_Sse2<3>;
    table->mirrorRows[4] = &mirrorRows_Sse2<4>;
    table->mirrorRows[6] = &mirrorRows_Sse2<6>;
    table->mirrorRows[8] = &mirrorRows_Sse2<8>;
    table->exchangeRows = &exchangeRows_Sse2;
    table->quarterTurn[0] = &quarterTurn_Sse2<0>;
    table->quarterTurn[1] = &quarterTurn_Sse2<1>;
    table->quarterTurn[2] = &quarterTurn_Sse2<2>;
    table->quarterTurn[3] = &quarterTurn_Sse2<3>;
    table->quarterTurn[4] = &quarterTurn_Sse2<4>;
    table->quarterTurn[5] = &quarterTurn_Sse2<0>;
    table->quarterTurn[6] = &quarterTurn_Sse2<6>;
    table->quarterTurn[7] = &quarterTurn_Sse2<0>;
    table->quarterTurn[8] = &quarterTurn_Sse2<8>;
    table->nearest8[1] = &nearest_Sse2<uint8_t, 1>;
    table->nearest8[2] = &nearest_Sse2<uint8_t, 2>;
    table->nearest8[3] = &nearest_Sse2<uint8_t, 3>;
    table->nearest8[4] = &nearest_Sse2<uint8_t, 4>;
    table->nearest16[1] = &nearest_Sse2<uint16_t, 1>;
    table->nearest16[2] = &nearest_Sse2<uint16_t, 2>;
    table->nearest16[3] = &nearest_Sse2<uint16_t, 3>;
    table->nearest16[4] = &nearest_Sse2<uint16_t, 4>;
    table->colorWeight8[1] = &colorWeight_Sse2<uint8_t, 1>;
    table->colorWeight8[2] = &colorWeight_Sse2<uint8_t, 2>;
    table->colorWeight8[3] = &colorWeight_Sse2<uint8_t, 3>;
    table->colorWeight8[4] = &colorWeight_Sse2<uint8_t, 4>;
    table->colorWeight16[1] = &colorWeight_Sse2<uint16_t, 1>;
    table->colorWeight16[2] = &colorWeight_Sse2<uint16_t, 2>;
    table->colorWeight16[3] = &colorWeight_Sse2<uint16_t, 3>;
    table->colorWeight16[4] = &colorWeight_Sse2<uint16_t, 4>;
}
