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

// --- whole rows of inside 8-bit cells ---
//
// A tile row whose cells all lie inside (8-bit samples, one to four of them
// packed in a pixel), made in two tight loops: the offsets and weights of
// every cell, then the gathers and blends (one loop of both measured
// slower: each gather then waits for its cell's arithmetic, where the
// second loop's loads are all independent).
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

// The byte offset of column near = m >> 8 in a row of PixelBytes-byte pixels.
template <int PixelBytes>
inline __m128i columnOffsets(__m128i m) {
    if constexpr (PixelBytes == 3) return _mm_mullo_epi32(_mm_srai_epi32(m, 8), _mm_set1_epi32(3));
    // (m >> (8 - shift)) with its low bits cleared: near << shift.
    constexpr int shift = PixelBytes == 4 ? 2 : PixelBytes == 2 ? 1 : 0;
    return _mm_and_si128(_mm_srai_epi32(m, 8 - shift), _mm_set1_epi32(~((1 << shift) - 1)));
}

// The offsets of the cells of tile columns 0 .. count - 1 (count a multiple
// of 4) and their near weights times 64; pixels of 1, 2, 3 or 4 bytes.
template <int PixelBytes>
inline void insideCells8(const Call &call, int32_t row, int32_t count, const ColumnTerms &columns, CellRow *cells) {
    const RowTerms4 t = rowTermsOf4(call, row);
    const __m256d scale = _mm256_set1_pd(256.0);
    const __m128i pitch = _mm_set1_epi32(call.srcRowBytes);
    const __m128i minusOne = _mm_set1_epi32(-1);
    const __m128i weightBits = _mm_set1_epi32(255 << 6);
    const int rounding = _MM_FROUND_TO_POS_INF | _MM_FROUND_NO_EXC;
    for (int32_t k = 0; k < count; k += 4) {
        __m256d sx, sy;
        pointsOf4(t, columns, k, &sx, &sy);
        const __m128i mx = _mm_add_epi32(_mm256_cvttpd_epi32(_mm256_round_pd(_mm256_mul_pd(sx, scale), rounding)), minusOne);
        const __m128i my = _mm_add_epi32(_mm256_cvttpd_epi32(_mm256_round_pd(_mm256_mul_pd(sy, scale), rounding)), minusOne);
        const __m128i offset = _mm_add_epi32(_mm_mullo_epi32(_mm_srai_epi32(my, 8), pitch), columnOffsets<PixelBytes>(mx));
        _mm_store_si128(reinterpret_cast<__m128i *>(cells->offset + k), offset);
        _mm_store_si128(reinterpret_cast<__m128i *>(cells->weightX + k), _mm_andnot_si128(_mm_slli_epi32(mx, 6), weightBits));
        _mm_store_si128(reinterpret_cast<__m128i *>(cells->weightY + k), _mm_andnot_si128(_mm_slli_epi32(my, 6), weightBits));
    }
}

// Each pixel's weight over its four 16-bit lanes, from four 32-bit weights
// in both halves: pixels k and k + 1 in the lower half, k + 2 and k + 3 in
// the upper.
inline __m256i spreadOverFours(__m128i weights) {
    const __m256i spread = _mm256_setr_epi8(0, 1, 0, 1, 0, 1, 0, 1, 4, 5, 4, 5, 4, 5, 4, 5,  //
                                            8, 9, 8, 9, 8, 9, 8, 9, 12, 13, 12, 13, 12, 13, 12, 13);
    return _mm256_shuffle_epi8(_mm256_broadcastsi128_si256(weights), spread);
}

inline __m256i fourWeightsOverFours(const int32_t *weights) {
    return spreadOverFours(_mm_load_si128(reinterpret_cast<const __m128i *>(weights)));
}

// The 16-bit lanes of a 256-bit register packed to bytes, in order.
inline __m128i packHalves(__m256i value) {
    return _mm_packus_epi16(_mm256_castsi256_si128(value), _mm256_extracti128_si256(value, 1));
}

// The blends of whole rows of inside cells, weights times 64: pixels k
// onwards, from the rows at `top` and `bottom`.

// Pixels k .. k + 3: four 8-bit samples.
inline void blendInsideRgba8(const uint8_t *top, const uint8_t *bottom, const CellRow &cells, int32_t k, uint8_t *dst) {
    // Within each half: left k, left k + 1, right k, right k + 1.
    const __m256i pick = _mm256_setr_epi8(0, 1, 2, 3, 8, 9, 10, 11, 4, 5, 6, 7, 12, 13, 14, 15,  //
                                          0, 1, 2, 3, 8, 9, 10, 11, 4, 5, 6, 7, 12, 13, 14, 15);
    const __m256i zero = _mm256_setzero_si256();
    const int32_t *o = cells.offset + k;
    const __m256i upper = _mm256_shuffle_epi8(fourCellPairs(top, o[0], o[1], o[2], o[3]), pick);
    const __m256i lower = _mm256_shuffle_epi8(fourCellPairs(bottom, o[0], o[1], o[2], o[3]), pick);
    const __m256i wx = fourWeightsOverFours(cells.weightX + k);
    const __m256i wy = fourWeightsOverFours(cells.weightY + k);
    const __m256i upperBlend = blendByHighHalf(_mm256_unpacklo_epi8(upper, zero), _mm256_unpackhi_epi8(upper, zero), wx);
    const __m256i lowerBlend = blendByHighHalf(_mm256_unpacklo_epi8(lower, zero), _mm256_unpackhi_epi8(lower, zero), wx);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(dst), packHalves(blendByHighHalf(upperBlend, lowerBlend, wy)));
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

// Pixels k .. k + 7: one 8-bit sample.
inline void blendInsideSingle8(const uint8_t *top, const uint8_t *bottom, const CellRow &cells, int32_t k, uint8_t *dst) {
    const int32_t *o = cells.offset + k;
    _mm_storel_epi64(reinterpret_cast<__m128i *>(dst),
                     blendEightPairs8(eightCellPairs(top, o), eightCellPairs(bottom, o), eightWeights64(cells.weightX + k),
                                      eightWeights64(cells.weightY + k)));
}

// 32-bit lane n: the two pixels of cell n in one row, two 8-bit samples each.
inline __m256i eightCellFours(const uint8_t *row, const int32_t *o) {
    return _mm256_setr_epi32(static_cast<int>(load32(row + o[0])), static_cast<int>(load32(row + o[1])),
                             static_cast<int>(load32(row + o[2])), static_cast<int>(load32(row + o[3])),
                             static_cast<int>(load32(row + o[4])), static_cast<int>(load32(row + o[5])),
                             static_cast<int>(load32(row + o[6])), static_cast<int>(load32(row + o[7])));
}

// Eight weights times 64, each over two 16-bit lanes (they fit).
inline __m256i eightWeights64OverPairs(const int32_t *weights) {
    const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(weights));
    return _mm256_or_si256(w, _mm256_slli_epi32(w, 16));
}

// Pixels k .. k + 7: two 8-bit samples.
inline void blendInsidePair8(const uint8_t *top, const uint8_t *bottom, const CellRow &cells, int32_t k, uint8_t *dst) {
    // Within each half: the left pixels of its four cells, then the right ones.
    const __m256i pick = _mm256_setr_epi8(0, 1, 4, 5, 8, 9, 12, 13, 2, 3, 6, 7, 10, 11, 14, 15,  //
                                          0, 1, 4, 5, 8, 9, 12, 13, 2, 3, 6, 7, 10, 11, 14, 15);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i upper = _mm256_shuffle_epi8(eightCellFours(top, cells.offset + k), pick);
    const __m256i lower = _mm256_shuffle_epi8(eightCellFours(bottom, cells.offset + k), pick);
    const __m256i wx = eightWeights64OverPairs(cells.weightX + k);
    const __m256i wy = eightWeights64OverPairs(cells.weightY + k);
    const __m256i upperBlend = blendByHighHalf(_mm256_unpacklo_epi8(upper, zero), _mm256_unpackhi_epi8(upper, zero), wx);
    const __m256i lowerBlend = blendByHighHalf(_mm256_unpacklo_epi8(lower, zero), _mm256_unpackhi_epi8(lower, zero), wx);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(dst), packHalves(blendByHighHalf(upperBlend, lowerBlend, wy)));
}

// The 12 bytes of four 3-byte pixels, each in the low bytes of a 32-bit
// lane (packThrees in one shuffle).
inline __m128i packThreesByShuffle(__m128i v) {
    return _mm_shuffle_epi8(v, _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1));
}

// Pixels k .. k + 3: three 8-bit samples. Each cell's row is read as 8
// bytes, 2 past its right pixel (its column has one more after it); the
// picks leave those bytes out.
inline void blendInsideTriple8(const uint8_t *top, const uint8_t *bottom, const CellRow &cells, int32_t k, uint8_t *dst) {
    // Within each half: the left (right) pixel of a cell, then of the next, in 16-bit lanes, the fourth lane 0.
    const __m256i left = _mm256_setr_epi8(0, -1, 1, -1, 2, -1, -1, -1, 8, -1, 9, -1, 10, -1, -1, -1,  //
                                          0, -1, 1, -1, 2, -1, -1, -1, 8, -1, 9, -1, 10, -1, -1, -1);
    const __m256i right = _mm256_setr_epi8(3, -1, 4, -1, 5, -1, -1, -1, 11, -1, 12, -1, 13, -1, -1, -1,  //
                                           3, -1, 4, -1, 5, -1, -1, -1, 11, -1, 12, -1, 13, -1, -1, -1);
    const int32_t *o = cells.offset + k;
    const __m256i upper = fourCellPairs(top, o[0], o[1], o[2], o[3]);
    const __m256i lower = fourCellPairs(bottom, o[0], o[1], o[2], o[3]);
    const __m256i wx = fourWeightsOverFours(cells.weightX + k);
    const __m256i wy = fourWeightsOverFours(cells.weightY + k);
    const __m256i upperBlend = blendByHighHalf(_mm256_shuffle_epi8(upper, left), _mm256_shuffle_epi8(upper, right), wx);
    const __m256i lowerBlend = blendByHighHalf(_mm256_shuffle_epi8(lower, left), _mm256_shuffle_epi8(lower, right), wx);
    store12(dst, packThreesByShuffle(packHalves(blendByHighHalf(upperBlend, lowerBlend, wy))));
}

// The layouts blended in whole rows, the pixels of one step, the samples
// of a pixel.
constexpr bool blendsInWholeRows(BlendLayout layout) {
    return layout == BlendLayout::Rgba8 || layout == BlendLayout::Single8 || layout == BlendLayout::Pair8 ||
           layout == BlendLayout::Triple8;
}

constexpr int32_t wholeRowStep(BlendLayout layout) {
    return layout == BlendLayout::Rgba8 || layout == BlendLayout::Triple8 ? 4 : 8;
}

constexpr int samplesOf8(BlendLayout layout) {
    return layout == BlendLayout::Rgba8 ? 4 : layout == BlendLayout::Triple8 ? 3 : layout == BlendLayout::Pair8 ? 2 : 1;
}

// count a multiple of the layout's step.
template <BlendLayout Layout>
void blendInsideCells(const Call &call, const CellRow &cells, int32_t count, uint8_t *dst) {
    constexpr int32_t step = wholeRowStep(Layout), bytes = samplesOf8(Layout);
    const uint8_t *top = call.src;
    const uint8_t *bottom = call.src + call.srcRowBytes;
    for (int32_t k = 0; k < count; k += step) {
        uint8_t *out = dst + k * bytes;
        if constexpr (Layout == BlendLayout::Rgba8) blendInsideRgba8(top, bottom, cells, k, out);
        if constexpr (Layout == BlendLayout::Single8) blendInsideSingle8(top, bottom, cells, k, out);
        if constexpr (Layout == BlendLayout::Pair8) blendInsidePair8(top, bottom, cells, k, out);
        if constexpr (Layout == BlendLayout::Triple8) blendInsideTriple8(top, bottom, cells, k, out);
    }
}

// --- 16-bit samples of two and three ---

// blendLanes16 of the rows header, sixteen lanes.
inline __m256i blendSixteenLanes16(__m256i nearV, __m256i farV, __m256i w, __m256i full) {
    const __m256i nearLow = _mm256_mullo_epi16(nearV, w), farLow = _mm256_mullo_epi16(farV, w);
    const __m256i nearHigh = _mm256_mulhi_epu16(nearV, w), farHigh = _mm256_mulhi_epu16(farV, w);
    const __m256i noBorrow = _mm256_cmpeq_epi16(_mm256_subs_epu16(farLow, nearLow), _mm256_setzero_si256());
    const __m256i borrow = _mm256_add_epi16(noBorrow, _mm256_set1_epi16(1));
    const __m256i value = _mm256_sub_epi16(_mm256_sub_epi16(_mm256_add_epi16(farV, nearHigh), farHigh), borrow);
    return _mm256_xor_si256(value, _mm256_and_si256(_mm256_xor_si256(value, nearV), full));
}

// Pixels k .. k + 7, all cells inside: one 16-bit sample. The cells' upper
// rows go in the lower half of each register, their lower rows in the upper
// half, so that one blend along the rows serves both.
inline void blendEightSingle16Avx2(const Call &call, const CellRow &cells, int32_t k, uint8_t *dst) {
    const int32_t pitch = call.srcRowBytes;
    const uint8_t *p[8];
    for (int n = 0; n < 8; ++n) p[n] = call.src + cells.offset[k + n];
    // Each 32-bit lane: a cell's left and right pixel in one row.
    const __m256i first = _mm256_setr_epi32(load32(p[0]), load32(p[1]), load32(p[2]), load32(p[3]), load32(p[0] + pitch),
                                            load32(p[1] + pitch), load32(p[2] + pitch), load32(p[3] + pitch));
    const __m256i second = _mm256_setr_epi32(load32(p[4]), load32(p[5]), load32(p[6]), load32(p[7]), load32(p[4] + pitch),
                                             load32(p[5] + pitch), load32(p[6] + pitch), load32(p[7] + pitch));
    // splitPairs of the rows header, within each half.
    const __m256i left = _mm256_packs_epi32(_mm256_srai_epi32(_mm256_slli_epi32(first, 16), 16),
                                            _mm256_srai_epi32(_mm256_slli_epi32(second, 16), 16));
    const __m256i right = _mm256_packs_epi32(_mm256_srai_epi32(first, 16), _mm256_srai_epi32(second, 16));
    const __m256i wx = _mm256_broadcastsi128_si256(eightWeights(cells.weightX + k));
    const __m256i fullX = _mm256_broadcastsi128_si256(eightFull(cells.weightX + k));
    const __m256i rows = blendSixteenLanes16(left, right, wx, fullX);
    const __m128i wy = eightWeights(cells.weightY + k), fullY = eightFull(cells.weightY + k);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(dst),
                     blendLanes16(_mm256_castsi256_si128(rows), _mm256_extracti128_si256(rows, 1), wy, fullY));
}

// Pixels k .. k + 7, all cells inside: two 16-bit samples.
inline void blendEightPair16(const Call &call, const CellRow &cells, int32_t k, uint8_t *dst) {
    const int32_t *o = cells.offset + k;
    __m256i left[2], right[2];
    for (int row = 0; row < 2; ++row) {
        const uint8_t *line = call.src + (row ? call.srcRowBytes : 0);
        // Within each half: left and right pixel of one cell, then of the next, reordered to both lefts, both rights.
        const __m256i first = _mm256_shuffle_epi32(fourCellPairs(line, o[0], o[1], o[4], o[5]), _MM_SHUFFLE(3, 1, 2, 0));
        const __m256i second = _mm256_shuffle_epi32(fourCellPairs(line, o[2], o[3], o[6], o[7]), _MM_SHUFFLE(3, 1, 2, 0));
        left[row] = _mm256_unpacklo_epi64(first, second);
        right[row] = _mm256_unpackhi_epi64(first, second);
    }
    const __m256i wideWeight = _mm256_set1_epi32(65536), low = _mm256_set1_epi32(0xffff);
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(cells.weightX + k));
    const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(cells.weightY + k));
    // Each weight modulo 65536 over its pixel's two lanes, and all-ones there where it is 65536.
    const __m256i wx = _mm256_or_si256(_mm256_and_si256(x, low), _mm256_slli_epi32(x, 16));
    const __m256i wy = _mm256_or_si256(_mm256_and_si256(y, low), _mm256_slli_epi32(y, 16));
    const __m256i fullX = _mm256_cmpeq_epi32(x, wideWeight), fullY = _mm256_cmpeq_epi32(y, wideWeight);
    const __m256i upper = blendSixteenLanes16(left[0], right[0], wx, fullX);
    const __m256i lower = blendSixteenLanes16(left[1], right[1], wx, fullX);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(dst), blendSixteenLanes16(upper, lower, wy, fullY));
}

// Pixels k .. k + 3, all cells inside with a column after them: three
// 16-bit samples. Each cell's left pixel is read at its address, its right
// pixel 6 bytes on, both as 8 bytes; the fourth lane of each pixel blends
// the sample after it, and is dropped.
inline void blendFourTriple16(const Call &call, const CellRow &cells, int32_t k, uint8_t *dst) {
    const int32_t *o = cells.offset + k;
    const uint8_t *top = call.src;
    const uint8_t *bottom = call.src + call.srcRowBytes;
    const __m128i x = _mm_load_si128(reinterpret_cast<const __m128i *>(cells.weightX + k));
    const __m128i y = _mm_load_si128(reinterpret_cast<const __m128i *>(cells.weightY + k));
    const __m128i wideWeight = _mm_set1_epi32(65536);
    const __m256i wx = spreadOverFours(x), fullX = spreadOverFours(_mm_cmpeq_epi32(x, wideWeight));
    const __m256i wy = spreadOverFours(y), fullY = spreadOverFours(_mm_cmpeq_epi32(y, wideWeight));
    const __m256i upper = blendSixteenLanes16(fourCellPairs(top, o[0], o[1], o[2], o[3]),
                                              fourCellPairs(top + 6, o[0], o[1], o[2], o[3]), wx, fullX);
    const __m256i lower = blendSixteenLanes16(fourCellPairs(bottom, o[0], o[1], o[2], o[3]),
                                              fourCellPairs(bottom + 6, o[0], o[1], o[2], o[3]), wx, fullX);
    const __m256i value = blendSixteenLanes16(upper, lower, wy, fullY);
    // Within each half: the 12 bytes of its two pixels.
    const __m256i pack = _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13, -1, -1, -1, -1,  //
                                          0, 1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13, -1, -1, -1, -1);
    const __m256i packed = _mm256_shuffle_epi8(value, pack);
    store12(dst, _mm256_castsi256_si128(packed));
    store12(dst + 12, _mm256_extracti128_si256(packed, 1));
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
    // Rows of 8-bit pixels of one to four samples go through blendRow.
    static bool blendsWholeRows(const Call &call, BlendLayout layout) {
        return blendsInWholeRows(layout) && call.srcWidth < kMostInsideRowsSide && call.srcHeight < kMostInsideRowsSide;
    }
    // allInside: every cell inside; otherwise every cell readable (a framed
    // copy), whose cells take the common arithmetic of clamped coordinates
    // (cellsOfRow), their weights then times 64. Leaves the cells' offsets
    // in cells->offset, for fetching ahead.
    template <BlendLayout Layout>
    static void blendRow(const Call &call, bool allInside, int32_t row, int32_t count, const ColumnTerms &columns,
                         CellRow *cells, uint8_t *dst) {
        constexpr int samples = samplesOf8(Layout);
        const int32_t whole = count & ~(wholeRowStep(Layout) - 1);
        if (allInside) {
            insideCells8<samples>(call, row, whole, columns, cells);
        } else {
            cellsOfRow<false>(call, 256.0, row, count, columns, cells);
            weightsTimes64(cells, whole);
        }
        blendInsideCells<Layout>(call, *cells, whole, dst);
        if (whole == count) return;
        // The last pixels the common way (inside, the cells of the whole row again: rare, and cheap).
        if (allInside) cellsOfRow<false>(call, 256.0, row, count, columns, cells);
        for (int32_t k = whole; k < count; ++k) {
            blendPixelPlainly<uint8_t, samples>(call, dst + static_cast<ptrdiff_t>(k) * call.pixelBytes, cells->nearX[k],
                                                cells->nearY[k], cells->weightX[k], cells->weightY[k]);
        }
    }
    // Its own vector blends of RGBA 8-bit pixels and of 16-bit samples but
    // RGBA, the common ones of the other layouts.
    static constexpr int32_t blendPixels(BlendLayout layout) {
        return layout == BlendLayout::Rgba8 || layout == BlendLayout::Triple16 ? 4
               : layout == BlendLayout::Pair16                                  ? 8
                                                                                : commonBlendPixels(layout);
    }
    template <BlendLayout Layout>
    static void blendCells(const Call &call, const CellRow &cells, int32_t k, uint8_t *dst) {
        if constexpr (Layout == BlendLayout::Rgba8) {
            blendFourRgba8(call, cells, k, dst);
        } else if constexpr (Layout == BlendLayout::Single16) {
            blendEightSingle16Avx2(call, cells, k, dst);
        } else if constexpr (Layout == BlendLayout::Pair16) {
            blendEightPair16(call, cells, k, dst);
        } else if constexpr (Layout == BlendLayout::Triple16) {
            blendFourTriple16(call, cells, k, dst);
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
