// Tiled general-angle samplers, AVX2: the first pass of a tile row computes
// four source points per register, and the whole file is built with AVX2
// (never FMA: each product is rounded before the sum, as in the plain
// samplers), so the copies and blends of sample_rows_frame.h run in
// three-operand form. No gathers: on the processors measured, four scalar
// loads beat them. Call only where the processor has AVX2.
//
// The operations and truncations are those of the SSE2 file, four lanes
// wide; see sample_rows_frame.h for why they match the plain samplers.
#include <immintrin.h>

#include "kernels/sample_rows.h"
#include "kernels/sample_rows_blend.h"
#include "kernels/sample_rows_nearest.h"

namespace {

// A row's two products, in every lane.
struct RowTerms4 {
    __m256d sinY;  // sinA x (row + minY)
    __m256d cosY;  // cosA x (row + minY)
};

inline RowTerms4 rowTermsOf4(const Call &call, int32_t row) {
    const double planeY = static_cast<double>(row) + call.minY;
    return RowTerms4{_mm256_set1_pd(call.sinA * planeY), _mm256_set1_pd(call.cosA * planeY)};
}

// The points of tile columns k .. k + 3: the plain samplers' sum and
// difference of the row's and the column's products.
inline void pointsOf4(const RowTerms4 &t, const ColumnTerms &columns, int32_t k, __m256d *sx, __m256d *sy) {
    *sx = _mm256_add_pd(t.sinY, _mm256_load_pd(columns.cosX + k));
    *sy = _mm256_sub_pd(t.cosY, _mm256_load_pd(columns.sinX + k));
}

// y x rowBytes + x x pixelBytes in each 32-bit lane, modulo 2^32.
inline __m128i offsetsOf4(__m128i x, __m128i y, __m128i rowBytes, __m128i pixelBytes) {
    return _mm_add_epi32(_mm_mullo_epi32(y, rowBytes), _mm_mullo_epi32(x, pixelBytes));
}

// Lane-wise unsigned index < size (size at least 1), as all-ones lanes.
inline __m128i indexInside4(__m128i index, __m128i lastIndex) {
    return _mm_cmpeq_epi32(_mm_min_epu32(index, lastIndex), index);
}

// As cellAxis of the SSE2 file, four lanes: near = the truncation less one
// below zero, weight = (near + 1 - coordinate) x scale truncated.
inline void cellAxis4(__m256d coordinate, __m256d scale, __m128i *nearOut, __m128i *weightOut) {
    const __m128i truncated = _mm256_cvttpd_epi32(coordinate);
    const __m256d below = _mm256_cmp_pd(coordinate, _mm256_setzero_pd(), _CMP_LT_OQ);
    const __m256d farD = _mm256_add_pd(_mm256_cvtepi32_pd(truncated), _mm256_andnot_pd(below, _mm256_set1_pd(1.0)));
    *weightOut = _mm256_cvttpd_epi32(_mm256_mul_pd(_mm256_sub_pd(farD, coordinate), scale));
    // The low halves of the four 64-bit masks: -1 where below zero.
    const __m128 halves = _mm_shuffle_ps(_mm_castpd_ps(_mm256_castpd256_pd128(below)),
                                         _mm_castpd_ps(_mm256_extractf128_pd(below, 1)), _MM_SHUFFLE(2, 0, 2, 0));
    *nearOut = _mm_add_epi32(truncated, _mm_castps_si128(halves));
}

// As clampCoordinate of the SSE2 file: maxpd gives its second operand when
// either is not a number.
inline __m256d clampCoordinate4(__m256d coordinate, __m256d low, __m256d high) {
    return _mm256_min_pd(_mm256_max_pd(coordinate, low), high);
}

// Pixels k .. k + 3, all cells inside: four 8-bit samples, in the 16-bit
// lanes of one 256-bit register (blendLanes8 of the rows header, twice as
// wide).
inline __m256i blendLanes8x16(__m256i nearV, __m256i farV, __m256i w) {
    const __m256i sum = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_sub_epi16(nearV, farV), w), _mm256_slli_epi16(farV, 8));
    return _mm256_srli_epi16(sum, 8);
}

// The weights of pixels k .. k + 3, each repeated over four 16-bit lanes.
inline __m256i fourWeights(const int32_t *weights) {
    const __m256i w = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i *>(weights)));
    const __m256i pick = _mm256_setr_epi8(0, 1, 0, 1, 0, 1, 0, 1, 4, 5, 4, 5, 4, 5, 4, 5,  //
                                          8, 9, 8, 9, 8, 9, 8, 9, 12, 13, 12, 13, 12, 13, 12, 13);
    return _mm256_shuffle_epi8(w, pick);
}

// The left and the right pixels of cells k .. k + 3 in one row (`rowOffset`
// 0 or the source pitch), widened to 16-bit lanes: lanes 0-3 cell k, 4-7
// cell k + 1, 8-11 cell k + 2, 12-15 cell k + 3.
inline void fourCellRows(const Call &call, const CellRow &cells, int32_t k, int32_t rowOffset, __m256i *left,
                         __m256i *right) {
    const uint8_t *p0 = call.src + cells.offset[k] + rowOffset;
    const uint8_t *p1 = call.src + cells.offset[k + 1] + rowOffset;
    const uint8_t *p2 = call.src + cells.offset[k + 2] + rowOffset;
    const uint8_t *p3 = call.src + cells.offset[k + 3] + rowOffset;
    // Each 8-byte load: a cell's left and right pixel.
    const __m128i a = _mm_castpd_si128(_mm_loadh_pd(_mm_castsi128_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(p0))),
                                                    reinterpret_cast<const double *>(p1)));
    const __m128i b = _mm_castpd_si128(_mm_loadh_pd(_mm_castsi128_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(p2))),
                                                    reinterpret_cast<const double *>(p3)));
    // Within each half: left k, left k + 1, right k, right k + 1.
    const __m256i pick = _mm256_setr_epi8(0, 1, 2, 3, 8, 9, 10, 11, 4, 5, 6, 7, 12, 13, 14, 15,  //
                                          0, 1, 2, 3, 8, 9, 10, 11, 4, 5, 6, 7, 12, 13, 14, 15);
    const __m256i pairs = _mm256_shuffle_epi8(_mm256_inserti128_si256(_mm256_castsi128_si256(a), b, 1), pick);
    const __m256i zero = _mm256_setzero_si256();
    *left = _mm256_unpacklo_epi8(pairs, zero);
    *right = _mm256_unpackhi_epi8(pairs, zero);
}

inline void blendFourRgba8(const Call &call, const CellRow &cells, int32_t k, uint8_t *dst) {
    __m256i topLeft, topRight, bottomLeft, bottomRight;
    fourCellRows(call, cells, k, 0, &topLeft, &topRight);
    fourCellRows(call, cells, k, call.srcRowBytes, &bottomLeft, &bottomRight);
    const __m256i wx = fourWeights(cells.weightX + k);
    const __m256i wy = fourWeights(cells.weightY + k);
    const __m256i value =
        blendLanes8x16(blendLanes8x16(topLeft, topRight, wx), blendLanes8x16(bottomLeft, bottomRight, wx), wy);
    const __m128i packed = _mm_packus_epi16(_mm256_castsi256_si128(value), _mm256_extracti128_si256(value, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(dst), packed);
}

// --- whole rows of inside RGBA 8-bit cells ---
//
// A tile row whose cells all lie inside, made in two tight loops: the
// offsets and weights of every cell, then the gathers and blends (one
// loop of both measured slower: each gather then waits for its cell's
// arithmetic, where the second loop's loads are all independent).
//
// The cell along an axis, from a = 256 x coordinate (exact: a power of two)
// and c = the smallest integer >= a, m = c - 1: near = m >> 8 and the near
// weight 255 - (m & 255). For a coordinate of at least 1 this is the plain
// samplers' cell: there `far - coordinate` is exact (Sterbenz: both lie
// within a factor of 2), so their weight trunc((far - coordinate) x 256) is
// 256 x far - c; where a is no whole multiple of 256 that is m's cell and
// weight exactly. A whole coordinate n has the plain cell n with weight 256
// and here the cell n - 1 with weight 0 on n - 1: both blends give pixel n
// of that axis alone (the shifts drop nothing from 256 x p), and n - 1 is
// inside because n >= 1. Inside tiles keep every coordinate at 1 or more.
//
// The blends: (near x w + far x (256 - w)) >> 8 = far + floor((near - far)
// x w / 256) = far + the high half of (4 (near - far)) x (64 w), a signed
// 16-bit product (|4 (near - far)| <= 1020, 64 w <= 16320), whose high half
// rounds down as the shift does.

// Coordinates whose 256 x coordinate converts to a 32-bit integer.
const int32_t kMostInsideRowsSide = 1 << 22;

inline __m256i blendByHighHalf(__m256i nearV, __m256i farV, __m256i w64) {
    return _mm256_add_epi16(farV, _mm256_mulhi_epi16(_mm256_slli_epi16(_mm256_sub_epi16(nearV, farV), 2), w64));
}

// Four 8-byte loads, two cells' left and right pixels per 128-bit half.
// The offsets are signed: in a framed copy a cell may start in the frame,
// before the first pixel.
inline __m256i fourCellPairs(const uint8_t *row, int32_t o0, int32_t o1, int32_t o2, int32_t o3) {
    const __m128d a = _mm_loadh_pd(_mm_castsi128_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(row + o0))),
                                   reinterpret_cast<const double *>(row + o1));
    const __m128d b = _mm_loadh_pd(_mm_castsi128_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(row + o2))),
                                   reinterpret_cast<const double *>(row + o3));
    return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_castpd_si128(a)), _mm_castpd_si128(b), 1);
}

// The offsets of the cells of tile columns 0 .. count - 1 (count a multiple
// of 4) and their near weights times 64; pixels of 1 << PixelShift bytes.
template <int PixelShift>
inline void insideCells8(const Call &call, int32_t row, int32_t count, const ColumnTerms &columns, CellRow *cells) {
    const RowTerms4 t = rowTermsOf4(call, row);
    const __m256d scale = _mm256_set1_pd(256.0);
    const __m128i pitch = _mm_set1_epi32(call.srcRowBytes);
    const __m128i minusOne = _mm_set1_epi32(-1);
    // (m >> (8 - PixelShift)) with its low bits cleared: near << PixelShift.
    const __m128i columnBytes = _mm_set1_epi32(~((1 << PixelShift) - 1));
    const __m128i weightBits = _mm_set1_epi32(255 << 6);
    const int rounding = _MM_FROUND_TO_POS_INF | _MM_FROUND_NO_EXC;
    for (int32_t k = 0; k < count; k += 4) {
        __m256d sx, sy;
        pointsOf4(t, columns, k, &sx, &sy);
        const __m128i mx = _mm_add_epi32(_mm256_cvttpd_epi32(_mm256_round_pd(_mm256_mul_pd(sx, scale), rounding)), minusOne);
        const __m128i my = _mm_add_epi32(_mm256_cvttpd_epi32(_mm256_round_pd(_mm256_mul_pd(sy, scale), rounding)), minusOne);
        const __m128i offset = _mm_add_epi32(_mm_mullo_epi32(_mm_srai_epi32(my, 8), pitch),
                                             _mm_and_si128(_mm_srai_epi32(mx, 8 - PixelShift), columnBytes));
        _mm_store_si128(reinterpret_cast<__m128i *>(cells->offset + k), offset);
        _mm_store_si128(reinterpret_cast<__m128i *>(cells->weightX + k), _mm_andnot_si128(_mm_slli_epi32(mx, 6), weightBits));
        _mm_store_si128(reinterpret_cast<__m128i *>(cells->weightY + k), _mm_andnot_si128(_mm_slli_epi32(my, 6), weightBits));
    }
}

void blendInsideCellsRgba8(const Call &call, const CellRow &cells, int32_t count, uint8_t *dst) {
    const uint8_t *top = call.src;
    const uint8_t *bottom = call.src + call.srcRowBytes;
    // Within each half: left k, left k + 1, right k, right k + 1.
    const __m256i pick = _mm256_setr_epi8(0, 1, 2, 3, 8, 9, 10, 11, 4, 5, 6, 7, 12, 13, 14, 15,  //
                                          0, 1, 2, 3, 8, 9, 10, 11, 4, 5, 6, 7, 12, 13, 14, 15);
    // Each pixel's weight over its four 16-bit lanes.
    const __m256i spread = _mm256_setr_epi8(0, 1, 0, 1, 0, 1, 0, 1, 4, 5, 4, 5, 4, 5, 4, 5,  //
                                            8, 9, 8, 9, 8, 9, 8, 9, 12, 13, 12, 13, 12, 13, 12, 13);
    const __m256i zero = _mm256_setzero_si256();
    const int32_t *offsets = cells.offset;
    for (int32_t k = 0; k < count; k += 4, dst += 16) {
        const int32_t o0 = offsets[k], o1 = offsets[k + 1], o2 = offsets[k + 2], o3 = offsets[k + 3];
        const __m256i upper = _mm256_shuffle_epi8(fourCellPairs(top, o0, o1, o2, o3), pick);
        const __m256i lower = _mm256_shuffle_epi8(fourCellPairs(bottom, o0, o1, o2, o3), pick);
        const __m256i wx = _mm256_shuffle_epi8(
            _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i *>(cells.weightX + k))), spread);
        const __m256i wy = _mm256_shuffle_epi8(
            _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i *>(cells.weightY + k))), spread);
        const __m256i upperBlend =
            blendByHighHalf(_mm256_unpacklo_epi8(upper, zero), _mm256_unpackhi_epi8(upper, zero), wx);
        const __m256i lowerBlend =
            blendByHighHalf(_mm256_unpacklo_epi8(lower, zero), _mm256_unpackhi_epi8(lower, zero), wx);
        const __m256i value = blendByHighHalf(upperBlend, lowerBlend, wy);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst),
                         _mm_packus_epi16(_mm256_castsi256_si128(value), _mm256_extracti128_si256(value, 1)));
    }
}

// Eight weights times 64 in 16-bit lanes (they fit: at most 16384).
inline __m128i eightWeights64(const int32_t *weights) {
    return _mm_packs_epi32(_mm_load_si128(reinterpret_cast<const __m128i *>(weights)),
                           _mm_load_si128(reinterpret_cast<const __m128i *>(weights + 4)));
}

// Lane n: the two pixels of cell n in one row, one 8-bit sample each.
inline __m128i eightCellPairs(const uint8_t *row, const int32_t *o) {
    __m128i v = _mm_cvtsi32_si128(static_cast<int>(load16(row + o[0])));
    v = _mm_insert_epi16(v, static_cast<int>(load16(row + o[1])), 1);
    v = _mm_insert_epi16(v, static_cast<int>(load16(row + o[2])), 2);
    v = _mm_insert_epi16(v, static_cast<int>(load16(row + o[3])), 3);
    v = _mm_insert_epi16(v, static_cast<int>(load16(row + o[4])), 4);
    v = _mm_insert_epi16(v, static_cast<int>(load16(row + o[5])), 5);
    v = _mm_insert_epi16(v, static_cast<int>(load16(row + o[6])), 6);
    return _mm_insert_epi16(v, static_cast<int>(load16(row + o[7])), 7);
}

// count a multiple of 8: one 8-bit sample.
void blendInsideCellsSingle8(const Call &call, const CellRow &cells, int32_t count, uint8_t *dst) {
    const uint8_t *top = call.src;
    const uint8_t *bottom = call.src + call.srcRowBytes;
    const int32_t *offsets = cells.offset;
    for (int32_t k = 0; k < count; k += 8, dst += 8) {
        _mm_storel_epi64(reinterpret_cast<__m128i *>(dst),
                         blendEightPairs8(eightCellPairs(top, offsets + k), eightCellPairs(bottom, offsets + k),
                                          eightWeights64(cells.weightX + k), eightWeights64(cells.weightY + k)));
    }
}

// The weights of cells 0 .. count - 1 (a multiple of 4) times 64.
inline void weightsTimes64(CellRow *cells, int32_t count) {
    for (int32_t k = 0; k < count; k += 4) {
        __m128i *x = reinterpret_cast<__m128i *>(cells->weightX + k);
        __m128i *y = reinterpret_cast<__m128i *>(cells->weightY + k);
        _mm_store_si128(x, _mm_slli_epi32(_mm_load_si128(x), 6));
        _mm_store_si128(y, _mm_slli_epi32(_mm_load_si128(y), 6));
    }
}

// The first pass over a tile row, four points per register.
struct RowPassAvx2 {
    // Rows of RGBA 8-bit and of grey 8-bit pixels go through blendRow.
    static bool blendsWholeRows(const Call &call) {
        return call.srcWidth < kMostInsideRowsSide && call.srcHeight < kMostInsideRowsSide;
    }
    // allInside: every cell inside; otherwise every cell readable (a framed
    // copy), whose cells take the common arithmetic of clamped coordinates
    // (cellsOfRow), their weights then times 64. Leaves the cells' offsets
    // in cells->offset, for fetching ahead.
    template <BlendLayout Layout>
    static void blendRow(const Call &call, bool allInside, int32_t row, int32_t count, const ColumnTerms &columns,
                         CellRow *cells, uint8_t *dst) {
        const bool rgba = Layout == BlendLayout::Rgba8;
        const int32_t whole = count & (rgba ? ~3 : ~7);
        if (allInside) {
            insideCells8<rgba ? 2 : 0>(call, row, whole, columns, cells);
        } else {
            cellsOfRow<false>(call, 256.0, row, count, columns, cells);
            weightsTimes64(cells, whole);
        }
        if (rgba) {
            blendInsideCellsRgba8(call, *cells, whole, dst);
        } else {
            blendInsideCellsSingle8(call, *cells, whole, dst);
        }
        if (whole == count) return;
        // The last pixels the common way (inside, the cells of the whole row again: rare, and cheap).
        if (allInside) cellsOfRow<false>(call, 256.0, row, count, columns, cells);
        for (int32_t k = whole; k < count; ++k) {
            uint8_t *out = dst + static_cast<ptrdiff_t>(k) * call.pixelBytes;
            if (rgba) {
                blendPixelPlainly<uint8_t, 4>(call, out, cells->nearX[k], cells->nearY[k], cells->weightX[k], cells->weightY[k]);
            } else {
                blendPixelPlainly<uint8_t, 1>(call, out, cells->nearX[k], cells->nearY[k], cells->weightX[k], cells->weightY[k]);
            }
        }
    }
    // Its own vector blends of RGBA 8-bit pixels, the common ones of the other layouts.
    static constexpr int32_t blendPixels(BlendLayout layout) {
        return layout == BlendLayout::Rgba8 ? 4 : commonBlendPixels(layout);
    }
    template <BlendLayout Layout>
    static void blendCells(const Call &call, const CellRow &cells, int32_t k, uint8_t *dst) {
        if constexpr (Layout == BlendLayout::Rgba8) {
            blendFourRgba8(call, cells, k, dst);
        } else {
            blendCommonly<Layout>(call, cells, k, dst);
        }
    }

    template <bool AllInside>
    static void nearestAddresses(const Call &call, int32_t row, int32_t count, const ColumnTerms &columns,
                                 uint32_t *addresses) {
        const RowTerms4 t = rowTermsOf4(call, row);
        const __m128i rowBytes = _mm_set1_epi32(call.srcRowBytes);
        const __m128i pixelBytes = _mm_set1_epi32(call.pixelBytes);
        // Sizes are at least 1 here: an empty source is filled before.
        const __m128i lastX = _mm_set1_epi32(call.srcWidth - 1), lastY = _mm_set1_epi32(call.srcHeight - 1);
        const __m128i base = _mm_set1_epi32(static_cast<int32_t>(reinterpret_cast<uintptr_t>(call.src)));
        const __m128i background = _mm_set1_epi32(static_cast<int32_t>(reinterpret_cast<uintptr_t>(call.background)));
        for (int32_t k = 0; k < count; k += 4) {
            __m256d sx, sy;
            pointsOf4(t, columns, k, &sx, &sy);
            __m128i x = _mm256_cvttpd_epi32(sx);
            __m128i y = _mm256_cvttpd_epi32(sy);
            __m128i address;
            if (AllInside) {
                address = _mm_add_epi32(base, offsetsOf4(x, y, rowBytes, pixelBytes));
            } else {
                const __m128i inside = _mm_and_si128(indexInside4(x, lastX), indexInside4(y, lastY));
                x = _mm_and_si128(x, inside);
                y = _mm_and_si128(y, inside);
                address = _mm_blendv_epi8(background, _mm_add_epi32(base, offsetsOf4(x, y, rowBytes, pixelBytes)), inside);
            }
            _mm_store_si128(reinterpret_cast<__m128i *>(addresses + k), address);
        }
    }

    template <bool AllInside>
    static void cellsOfRow(const Call &call, double scale, int32_t row, int32_t count, const ColumnTerms &columns,
                           CellRow *cells) {
        const RowTerms4 t = rowTermsOf4(call, row);
        const __m256d scaleV = _mm256_set1_pd(scale);
        const __m256d one = _mm256_set1_pd(1.0);
        const __m256d low = _mm256_set1_pd(-2.0);
        const __m256d highX = _mm256_set1_pd(static_cast<double>(call.srcWidth) + 1.0);
        const __m256d highY = _mm256_set1_pd(static_cast<double>(call.srcHeight) + 1.0);
        const __m128i rowBytes = _mm_set1_epi32(call.srcRowBytes);
        const __m128i pixelBytes = _mm_set1_epi32(call.pixelBytes);
        for (int32_t k = 0; k < count; k += 4) {
            __m256d sx, sy;
            pointsOf4(t, columns, k, &sx, &sy);
            __m128i nearX, nearY, weightX, weightY;
            if (AllInside) {
                // Every coordinate is positive: the cell is the truncation,
                // and its far side one more.
                nearX = _mm256_cvttpd_epi32(sx);
                nearY = _mm256_cvttpd_epi32(sy);
                const __m256d farX = _mm256_add_pd(_mm256_cvtepi32_pd(nearX), one);
                const __m256d farY = _mm256_add_pd(_mm256_cvtepi32_pd(nearY), one);
                weightX = _mm256_cvttpd_epi32(_mm256_mul_pd(_mm256_sub_pd(farX, sx), scaleV));
                weightY = _mm256_cvttpd_epi32(_mm256_mul_pd(_mm256_sub_pd(farY, sy), scaleV));
            } else {
                cellAxis4(clampCoordinate4(sx, low, highX), scaleV, &nearX, &weightX);
                cellAxis4(clampCoordinate4(sy, low, highY), scaleV, &nearY, &weightY);
            }
            _mm_store_si128(reinterpret_cast<__m128i *>(cells->nearX + k), nearX);
            _mm_store_si128(reinterpret_cast<__m128i *>(cells->nearY + k), nearY);
            _mm_store_si128(reinterpret_cast<__m128i *>(cells->weightX + k), weightX);
            _mm_store_si128(reinterpret_cast<__m128i *>(cells->weightY + k), weightY);
            // Only the offsets of cells inside the source are ever added to its address.
            _mm_store_si128(reinterpret_cast<__m128i *>(cells->offset + k), offsetsOf4(nearX, nearY, rowBytes, pixelBytes));
        }
    }
};

void RT_CDECL sampleNearestTiles8_Avx2(const SourcePlane &src, const DestinationRows &dst,
                                       const SamplingPlane &plane, const void *background, int32_t samples) {
    sampleNearest8<RowPassAvx2>(src, dst, plane, background, samples);
}

void RT_CDECL sampleNearestTiles16_Avx2(const SourcePlane &src, const DestinationRows &dst,
                                        const SamplingPlane &plane, const void *background, int32_t samples) {
    sampleNearest16<RowPassAvx2>(src, dst, plane, background, samples);
}

void RT_CDECL sampleColorWeightTiles8_Avx2(const SourcePlane &src, const DestinationRows &dst,
                                           const SamplingPlane &plane, const void *background, int32_t samples) {
    sampleColorWeight<RowPassAvx2, uint8_t>(src, dst, plane, background, samples);
}

void RT_CDECL sampleColorWeightTiles16_Avx2(const SourcePlane &src, const DestinationRows &dst,
                                            const SamplingPlane &plane, const void *background, int32_t samples) {
    sampleColorWeight<RowPassAvx2, uint16_t>(src, dst, plane, background, samples);
}

// This file's rows of the one list of variants (kernel_variants.h).
const KernelVariant kRows[] = {
    {KernelFamily::Nearest, 1, kInstructionSetAvx2, &sampleNearestTiles8_Avx2, "sampleNearestTiles8_Avx2"},
    {KernelFamily::Nearest, 2, kInstructionSetAvx2, &sampleNearestTiles16_Avx2, "sampleNearestTiles16_Avx2"},
    {KernelFamily::ColorWeight, 1, kInstructionSetAvx2, &sampleColorWeightTiles8_Avx2, "sampleColorWeightTiles8_Avx2"},
    {KernelFamily::ColorWeight, 2, kInstructionSetAvx2, &sampleColorWeightTiles16_Avx2, "sampleColorWeightTiles16_Avx2"},
};

}  // namespace

extern const KernelVariantList kSamplerVariants_Avx2 = {kRows, sizeof kRows / sizeof kRows[0]};
