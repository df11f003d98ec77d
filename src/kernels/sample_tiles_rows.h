// The tile work of the tiled samplers, shared by the SSE2 and the AVX2
// files. Each of those supplies a RowPass type, the first pass over a tile
// row (the source addresses of nearest sampling, the cells and weights of
// colour weight); everything else is here.
//
// Internal linkage on purpose: the two files are built for different
// instruction sets, and each must keep its own copy of these functions.
//
// The destination is visited in tiles of 64 columns x 128 rows (32
// columns for one-byte pixels; 64 columns: at 30 to 45 degrees a tile row's source points cross 32 to 45
// source rows, each its own page at 4 KiB and wider pitches, which stays
// within the first-level TLB; 128 columns measured slower). A tile whose
// source points all lie well outside the source is filled with the
// background at once; one whose points all lie well inside skips every edge
// test; a mixed one is cut into 16 x 16 sub-tiles judged again. Each tile
// row is made in two passes: the first computes the source points of the
// row several at a time in double lanes and turns them into source
// addresses (nearest) or cells and weights (colour weight), stored in small
// arrays on the stack; the second copies or blends the pixels.
//
// Exactness: every source point is formed from its own column and row with
// the plain samplers' operations in the same order (column + minX, the four
// products rounded on their own, then the sum and the difference; neither
// file is built with fused multiply-add). The column products are the same
// on every row, so a tile computes them once (ColumnTerms). cvttpd truncates toward zero like the plain
// conversion. Coordinates the plain samplers refuse to convert (not a
// number, or beyond the 32-bit range) give background pixels here too: the
// nearest sampler's cvttpd yields INT32_MIN, which fails the bounds test; the
// colour-weight sampler first clamps a coordinate into [-2, size + 1], which
// changes no output (every coordinate at or beyond those bounds already puts
// both neighbours of its axis outside, and four background neighbours blend
// to the background exactly). The blends use 16-bit lanes whose wrapping
// arithmetic gives the plain 32-bit results exactly (see blendLanes8 and
// blendLanes16).
//
// Addresses: only the addresses of source pixels inside the source are ever
// formed (a lane outside is masked to the source's first pixel before its
// address is computed, then replaced by the background's).
#ifndef RAWTRANSFORM_KERNELS_SAMPLE_TILES_ROWS_H
#define RAWTRANSFORM_KERNELS_SAMPLE_TILES_ROWS_H

#include <emmintrin.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "kernels/kernels.h"

static_assert(sizeof(void *) == 4, "source addresses are computed in 32-bit lanes");

namespace {

const int32_t kTileColumns = 64;
// One-byte pixels: 32 columns measured 7-12% faster at 45 degrees (the
// source rows of a row's points cross more pages than at 30).
const int32_t kNarrowTileColumns = 32;
const int32_t kTileRows = 128;
// Room for the lanes a pass computes beyond the tile's last column.
const int32_t kLaneSlack = 8;
// A tile's points are judged from its corners only when the plane
// coordinates stay below this: the rounding of the products then moves a
// point by far less than the margins of classifyTile.
const double kCornerTrustLimit = 67108864.0;  // 2^26

// What one call samples, in the form the passes use.
struct Call {
    const uint8_t *src;
    int32_t srcRowBytes;
    int32_t srcWidth;
    int32_t srcHeight;
    uint8_t *dst;
    int32_t dstRowBytes;
    int32_t pixelBytes;
    int32_t copiedBytes;  // samples x sample size: the bytes of a pixel written
    double minX;
    double minY;
    double cosA;
    double sinA;
    const uint8_t *background;  // copiedBytes bytes
};

inline uint8_t *destinationPixel(const Call &call, int32_t column, int32_t row) {
    return call.dst + static_cast<ptrdiff_t>(row) * call.dstRowBytes + static_cast<ptrdiff_t>(column) * call.pixelBytes;
}

// The source point of one destination pixel, as the plain samplers form it.
inline void sourcePoint(const Call &call, int32_t column, int32_t row, double *sx, double *sy) {
    const double planeX = static_cast<double>(column) + call.minX;
    const double planeY = static_cast<double>(row) + call.minY;
    const double sinY = call.sinA * planeY;
    const double cosX = call.cosA * planeX;
    const double cosY = call.cosA * planeY;
    const double sinX = call.sinA * planeX;
    *sx = sinY + cosX;
    *sy = cosY - sinX;
}

// --- tiles ---

enum class TileKind { Outside, Inside, Mixed };

// Where a sampler's output depends on the source along one axis: a pixel is
// wholly inside when every coordinate of its axis lies in
// [insideLow, insideHigh] and wholly background when one of its coordinates
// lies at or beyond outsideLow or outsideHigh. The bounds carry a margin of
// half a pixel against the rounding of points between the corners.
struct AxisBounds {
    double insideLow, insideHigh, outsideLow, outsideHigh;
};

inline bool cornersTrusted(const Call &call, int32_t c0, int32_t c1, int32_t r0, int32_t r1) {
    const double x0 = static_cast<double>(c0) + call.minX, x1 = static_cast<double>(c1) + call.minX;
    const double y0 = static_cast<double>(r0) + call.minY, y1 = static_cast<double>(r1) + call.minY;
    // A cosine or sine far from the unit circle scales the rounding with it.
    if (!(call.cosA >= -2.0 && call.cosA <= 2.0 && call.sinA >= -2.0 && call.sinA <= 2.0)) return false;
    // False for a coordinate that is not a number as well.
    return x0 > -kCornerTrustLimit && x0 < kCornerTrustLimit && x1 > -kCornerTrustLimit && x1 < kCornerTrustLimit &&
           y0 > -kCornerTrustLimit && y0 < kCornerTrustLimit && y1 > -kCornerTrustLimit && y1 < kCornerTrustLimit;
}

// The source points of the tile's pixels lie within the quadrilateral of its
// four corner points (the mapping is affine; rounding moves a point by less
// than 2^-20 of a pixel within the trusted range), so the corners decide.
TileKind classifyTile(const Call &call, int32_t c0, int32_t c1, int32_t r0, int32_t r1, const AxisBounds &bx,
                      const AxisBounds &by) {
    if (!cornersTrusted(call, c0, c1 - 1, r0, r1 - 1)) return TileKind::Mixed;
    double sx[4], sy[4];
    sourcePoint(call, c0, r0, &sx[0], &sy[0]);
    sourcePoint(call, c1 - 1, r0, &sx[1], &sy[1]);
    sourcePoint(call, c0, r1 - 1, &sx[2], &sy[2]);
    sourcePoint(call, c1 - 1, r1 - 1, &sx[3], &sy[3]);
    bool inside = true, leftOf = true, rightOf = true, above = true, below = true;
    for (int k = 0; k < 4; ++k) {
        inside = inside && sx[k] >= bx.insideLow && sx[k] <= bx.insideHigh && sy[k] >= by.insideLow &&
                 sy[k] <= by.insideHigh;
        leftOf = leftOf && sx[k] <= bx.outsideLow;
        rightOf = rightOf && sx[k] >= bx.outsideHigh;
        above = above && sy[k] <= by.outsideLow;
        below = below && sy[k] >= by.outsideHigh;
    }
    if (inside) return TileKind::Inside;
    if (leftOf || rightOf || above || below) return TileKind::Outside;
    return TileKind::Mixed;
}

// Visits the tiles of destination rows firstRow .. endRow - 1, all `width`
// columns: fill(c0, c1, r0, r1) for a tile of background, rows(c0, c1, r0,
// r1, allInside) for the others. A mixed tile is cut into sub-tiles judged
// again, so that only those along the source's edges take the per-pixel
// tests.
const int32_t kSubTile = 16;

template <class Fill, class Rows>
void visitTile(const Call &call, int32_t c0, int32_t c1, int32_t r0, int32_t r1, const AxisBounds &bx,
               const AxisBounds &by, bool cut, Fill &fill, Rows &rows) {
    const TileKind kind = classifyTile(call, c0, c1, r0, r1, bx, by);
    if (kind == TileKind::Outside) return fill(c0, c1, r0, r1);
    if (kind == TileKind::Inside) return rows(c0, c1, r0, r1, true);
    if (!cut) return rows(c0, c1, r0, r1, false);
    for (int32_t s0 = r0; s0 < r1; s0 += kSubTile) {
        const int32_t s1 = r1 - s0 < kSubTile ? r1 : s0 + kSubTile;
        for (int32_t t0 = c0; t0 < c1; t0 += kSubTile) {
            const int32_t t1 = c1 - t0 < kSubTile ? c1 : t0 + kSubTile;
            visitTile(call, t0, t1, s0, s1, bx, by, false, fill, rows);
        }
    }
}

template <class Fill, class Rows>
void visitTiles(const Call &call, int32_t width, int32_t firstRow, int32_t endRow, const AxisBounds &bx,
                const AxisBounds &by, Fill &fill, Rows &rows) {
    const int32_t columns = call.pixelBytes == 1 ? kNarrowTileColumns : kTileColumns;
    for (int32_t r0 = firstRow; r0 < endRow; r0 += kTileRows) {
        const int32_t r1 = endRow - r0 < kTileRows ? endRow : r0 + kTileRows;
        for (int32_t c0 = 0; c0 < width; c0 += columns) {
            const int32_t c1 = width - c0 < columns ? width : c0 + columns;
            visitTile(call, c0, c1, r0, r1, bx, by, true, fill, rows);
        }
    }
}

// --- stores ---

template <int Bytes>
inline void copyPixel(uint8_t *dst, const uint8_t *src) {
    memcpy(dst, src, Bytes);
}

inline uint32_t load32(const uint8_t *p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

inline uint32_t load16(const uint8_t *p) {
    uint16_t v;
    memcpy(&v, p, 2);
    return v;
}

// The background repeated over 16 bytes, for pixels of 1, 2, 4 or 8 bytes.
inline __m128i backgroundPattern(const uint8_t *background, int32_t bytes) {
    uint8_t pattern[16];
    for (int32_t k = 0; k < 16; ++k) pattern[k] = background[k % bytes];
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(pattern));
}

template <int Bytes, bool Packed>
void fillBackgroundRun(const Call &call, uint8_t *dst, int32_t count) {
    int32_t k = 0;
    if (Packed && (Bytes == 1 || Bytes == 2 || Bytes == 4 || Bytes == 8)) {
        const __m128i pattern = backgroundPattern(call.background, Bytes);
        for (; k + 16 / Bytes <= count; k += 16 / Bytes) {
            _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + k * Bytes), pattern);
        }
    }
    for (; k < count; ++k) copyPixel<Bytes>(dst + static_cast<ptrdiff_t>(k) * call.pixelBytes, call.background);
}

template <int Bytes, bool Packed>
void fillBackgroundTile(const Call &call, int32_t c0, int32_t c1, int32_t r0, int32_t r1) {
    for (int32_t row = r0; row < r1; ++row) fillBackgroundRun<Bytes, Packed>(call, destinationPixel(call, c0, row), c1 - c0);
}

// --- the points of a tile's columns ---

// The column terms of the source points, the same on every row: cosA x
// (column + minX) and sinA x (column + minX) for the tile's columns (and a
// few beyond, never used), each rounded on its own as in the plain
// samplers; a row's points are then its sinY plus cosX and its cosY less
// sinX, the plain samplers' last two operations.
struct ColumnTerms {
    alignas(32) double cosX[kTileColumns + kLaneSlack];
    alignas(32) double sinX[kTileColumns + kLaneSlack];
};

inline void columnTermsOf(const Call &call, int32_t c0, int32_t c1, ColumnTerms *terms) {
    // The row passes read up to three lanes beyond the last column.
    for (int32_t k = 0; k < c1 - c0 + 4; ++k) {
        const double planeX = static_cast<double>(c0 + k) + call.minX;
        terms->cosX[k] = call.cosA * planeX;
        terms->sinX[k] = call.sinA * planeX;
    }
}

// --- nearest sample ---

inline const uint8_t *at(uint32_t address) { return reinterpret_cast<const uint8_t *>(static_cast<uintptr_t>(address)); }

// Copies the pixels of a tile row from their addresses. Packed: the pixel
// is all samples (copiedBytes == pixelBytes), so whole vectors of pixels
// can be stored.
template <int Bytes, bool Packed>
void copyNearestRun(const Call &call, uint8_t *dst, const uint32_t *addresses, int32_t count) {
    int32_t k = 0;
    if (Packed && Bytes == 4) {
        for (; k + 4 <= count; k += 4) {
            const __m128i v = _mm_setr_epi32(load32(at(addresses[k])), load32(at(addresses[k + 1])),
                                             load32(at(addresses[k + 2])), load32(at(addresses[k + 3])));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + k * 4), v);
        }
    } else if (Packed && Bytes == 8) {
        for (; k + 2 <= count; k += 2) {
            const __m128i a = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(at(addresses[k])));
            const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(at(addresses[k + 1])));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + k * 8), _mm_unpacklo_epi64(a, b));
        }
    } else if (Packed && Bytes == 2) {
        for (; k + 8 <= count; k += 8) {
            const uint32_t *a = addresses + k;
            const __m128i v = _mm_setr_epi16(
                static_cast<short>(load16(at(a[0]))), static_cast<short>(load16(at(a[1]))),
                static_cast<short>(load16(at(a[2]))), static_cast<short>(load16(at(a[3]))),
                static_cast<short>(load16(at(a[4]))), static_cast<short>(load16(at(a[5]))),
                static_cast<short>(load16(at(a[6]))), static_cast<short>(load16(at(a[7]))));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + k * 2), v);
        }
    } else if (Packed && Bytes == 1) {
        // Sixteen byte loads into one vector: the compiler's byte and word
        // inserts measured faster than assembling words in registers.
        for (; k + 16 <= count; k += 16) {
            const uint32_t *a = addresses + k;
            const __m128i v = _mm_setr_epi8(
                static_cast<char>(*at(a[0])), static_cast<char>(*at(a[1])), static_cast<char>(*at(a[2])),
                static_cast<char>(*at(a[3])), static_cast<char>(*at(a[4])), static_cast<char>(*at(a[5])),
                static_cast<char>(*at(a[6])), static_cast<char>(*at(a[7])), static_cast<char>(*at(a[8])),
                static_cast<char>(*at(a[9])), static_cast<char>(*at(a[10])), static_cast<char>(*at(a[11])),
                static_cast<char>(*at(a[12])), static_cast<char>(*at(a[13])), static_cast<char>(*at(a[14])),
                static_cast<char>(*at(a[15])));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + k), v);
        }
    }
    for (; k < count; ++k) copyPixel<Bytes>(dst + static_cast<ptrdiff_t>(k) * call.pixelBytes, at(addresses[k]));
}

template <class RowPass, int Bytes, bool Packed>
void sampleNearest(const Call &call, int32_t width, int32_t firstRow, int32_t endRow) {
    alignas(16) uint32_t addresses[kTileColumns + kLaneSlack];
    const double w = call.srcWidth, h = call.srcHeight;
    // A pixel is inside when -1 < coordinate < size.
    const AxisBounds bx = {-0.5, w - 0.5, -1.5, w + 0.5};
    const AxisBounds by = {-0.5, h - 0.5, -1.5, h + 0.5};
    auto fill = [&](int32_t c0, int32_t c1, int32_t r0, int32_t r1) { fillBackgroundTile<Bytes, Packed>(call, c0, c1, r0, r1); };
    ColumnTerms terms;
    auto rows = [&](int32_t c0, int32_t c1, int32_t r0, int32_t r1, bool allInside) {
        columnTermsOf(call, c0, c1, &terms);
        for (int32_t row = r0; row < r1; ++row) {
            if (allInside) {
                RowPass::template nearestAddresses<true>(call, row, c1 - c0, terms, addresses);
            } else {
                RowPass::template nearestAddresses<false>(call, row, c1 - c0, terms, addresses);
            }
            copyNearestRun<Bytes, Packed>(call, destinationPixel(call, c0, row), addresses, c1 - c0);
        }
    };
    visitTiles(call, width, firstRow, endRow, bx, by, fill, rows);
}

// --- colour weight ---

// The cells and weights of a tile row, one entry per column.
struct CellRow {
    alignas(16) int32_t nearX[kTileColumns + kLaneSlack];
    alignas(16) int32_t nearY[kTileColumns + kLaneSlack];
    alignas(16) int32_t weightX[kTileColumns + kLaneSlack];  // of column nearX, 0 .. S
    alignas(16) int32_t weightY[kTileColumns + kLaneSlack];  // of row nearY
    alignas(16) int32_t offset[kTileColumns + kLaneSlack];  // of pixel (nearX, nearY); used only inside
};

// A cell is inside when both its columns and both its rows are.
inline bool cellInside(const Call &call, int32_t x0, int32_t y0) {
    return static_cast<uint32_t>(x0) < static_cast<uint32_t>(call.srcWidth - 1) &&
           static_cast<uint32_t>(y0) < static_cast<uint32_t>(call.srcHeight - 1);
}

// A cell is all background when both its columns or both its rows lie
// outside (the clamped coordinates keep x0 + 1 from wrapping).
inline bool cellOutside(const Call &call, int32_t x0, int32_t y0) {
    return x0 + 1 < 0 || x0 >= call.srcWidth || y0 + 1 < 0 || y0 >= call.srcHeight;
}

// One pixel the plain way: the four neighbours gathered row by row, each
// the source pixel or the background, then the blend of each sample.
template <typename Sample, int Samples>
void blendPixelPlainly(const Call &call, uint8_t *dst, int32_t x0, int32_t y0, uint32_t wx0, uint32_t wy0) {
    const uint32_t scale = sizeof(Sample) == 1 ? 256u : 65536u;
    const uint32_t shift = sizeof(Sample) == 1 ? 8u : 16u;
    const int32_t x1 = x0 + 1, y1 = y0 + 1;
    const bool leftInside = static_cast<uint32_t>(x0) < static_cast<uint32_t>(call.srcWidth);
    const bool rightInside = static_cast<uint32_t>(x1) < static_cast<uint32_t>(call.srcWidth);
    const bool topInside = static_cast<uint32_t>(y0) < static_cast<uint32_t>(call.srcHeight);
    const bool bottomInside = static_cast<uint32_t>(y1) < static_cast<uint32_t>(call.srcHeight);
    const uint8_t *p[4] = {call.background, call.background, call.background, call.background};
    if (topInside) {
        const uint8_t *line = call.src + static_cast<ptrdiff_t>(y0) * call.srcRowBytes;
        if (leftInside) p[0] = line + static_cast<ptrdiff_t>(x0) * call.pixelBytes;
        if (rightInside) p[1] = line + static_cast<ptrdiff_t>(x1) * call.pixelBytes;
    }
    if (bottomInside) {
        const uint8_t *line = call.src + static_cast<ptrdiff_t>(y1) * call.srcRowBytes;
        if (leftInside) p[2] = line + static_cast<ptrdiff_t>(x0) * call.pixelBytes;
        if (rightInside) p[3] = line + static_cast<ptrdiff_t>(x1) * call.pixelBytes;
    }
    Sample s[4][Samples];
    for (int n = 0; n < 4; ++n) memcpy(s[n], p[n], sizeof s[n]);
    const uint32_t wx1 = scale - wx0, wy1 = scale - wy0;
    Sample out[Samples];
    for (int k = 0; k < Samples; ++k) {
        const uint32_t top = (s[0][k] * wx0 + s[1][k] * wx1) >> shift;
        const uint32_t bottom = (s[2][k] * wx0 + s[3][k] * wx1) >> shift;
        out[k] = static_cast<Sample>((top * wy0 + bottom * wy1) >> shift);
    }
    memcpy(dst, out, sizeof out);
}

// (near x w + far x (256 - w)) >> 8 in 16-bit lanes, for 8-bit samples and
// w in 0 .. 256: written as ((near - far) x w + far x 256) >> 8, whose terms
// wrap modulo 2^16 but whose sum, at most 255 x 256, does not; so the lanes
// hold the plain 32-bit sum exactly before the shift.
inline __m128i blendLanes8(__m128i nearV, __m128i farV, __m128i w) {
    const __m128i sum = _mm_add_epi16(_mm_mullo_epi16(_mm_sub_epi16(nearV, farV), w), _mm_slli_epi16(farV, 8));
    return _mm_srli_epi16(sum, 8);
}

// (near x w + far x (65536 - w)) >> 16 in 16-bit lanes, for 16-bit samples:
// with w below 65536, the sum is far x 65536 + near x w - far x w, whose
// upper half is far + hi(near x w) - hi(far x w), less one when lo(near x w)
// < lo(far x w); with w = 65536 (a whole coordinate) it is near itself, which
// `full` (all-ones lanes) selects. `w` holds w modulo 65536.
inline __m128i blendLanes16(__m128i nearV, __m128i farV, __m128i w, __m128i full) {
    const __m128i nearLow = _mm_mullo_epi16(nearV, w), farLow = _mm_mullo_epi16(farV, w);
    const __m128i nearHigh = _mm_mulhi_epu16(nearV, w), farHigh = _mm_mulhi_epu16(farV, w);
    // All-ones where lo(far x w) <= lo(near x w): no borrow.
    const __m128i noBorrow = _mm_cmpeq_epi16(_mm_subs_epu16(farLow, nearLow), _mm_setzero_si128());
    const __m128i borrow = _mm_add_epi16(noBorrow, _mm_set1_epi16(1));
    const __m128i value = _mm_sub_epi16(_mm_sub_epi16(_mm_add_epi16(farV, nearHigh), farHigh), borrow);
    return _mm_xor_si128(value, _mm_and_si128(_mm_xor_si128(value, nearV), full));
}

// The weights of pixels k and k + 1, each repeated over four 16-bit lanes.
inline __m128i pairWeights(const int32_t *weights) {
    const __m128i w = _mm_shuffle_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(weights)), _MM_SHUFFLE(1, 1, 0, 0));
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(w, _MM_SHUFFLE(2, 2, 0, 0)), _MM_SHUFFLE(2, 2, 0, 0));
}

// All-ones over the four lanes of each of pixels k and k + 1 whose weight is
// 65536.
inline __m128i pairFull(const int32_t *weights) {
    const __m128i w = _mm_shuffle_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(weights)), _MM_SHUFFLE(1, 1, 0, 0));
    return _mm_cmpeq_epi32(w, _mm_set1_epi32(65536));
}

// The weights of eight pixels, one 16-bit lane each (modulo 65536).
inline __m128i eightWeights(const int32_t *weights) {
    const __m128i bias = _mm_set1_epi32(32768);
    // Biased into the signed range so that packing keeps them; 65536 packs
    // to 32767, a lane that eightFull selects away.
    const __m128i a = _mm_sub_epi32(_mm_load_si128(reinterpret_cast<const __m128i *>(weights)), bias);
    const __m128i b = _mm_sub_epi32(_mm_load_si128(reinterpret_cast<const __m128i *>(weights + 4)), bias);
    return _mm_xor_si128(_mm_packs_epi32(a, b), _mm_set1_epi16(static_cast<short>(0x8000)));
}

inline __m128i eightFull(const int32_t *weights) {
    const __m128i full = _mm_set1_epi32(65536);
    return _mm_packs_epi32(_mm_cmpeq_epi32(_mm_load_si128(reinterpret_cast<const __m128i *>(weights)), full),
                           _mm_cmpeq_epi32(_mm_load_si128(reinterpret_cast<const __m128i *>(weights + 4)), full));
}

// How many pixels the vector blend makes at once, by layout.
enum class BlendLayout {
    Plain,    // pixel by pixel, any sample count and pixel size
    Rgba8,    // four 8-bit samples, 4-byte pixels: two pixels a vector
    Rgba16,   // four 16-bit samples, 8-byte pixels: two pixels a vector
    Single8,  // one 8-bit sample, 1-byte pixels: eight pixels a vector
    Single16, // one 16-bit sample, 2-byte pixels: eight pixels a vector
};

// How many pixels a row pass's vector blend makes at once, by layout (a
// row pass may blend RGBA 8-bit pixels its own way, kRgba8Pixels at once).
template <class RowPass, BlendLayout Layout>
struct LayoutWidth {
    static const int32_t kPixels = Layout == BlendLayout::Plain    ? 1
                                   : Layout == BlendLayout::Rgba8  ? RowPass::kRgba8Pixels
                                   : Layout == BlendLayout::Rgba16 ? 2
                                                                   : 8;
};

// Pixels k and k + 1, both cells inside: four 8-bit samples.
inline void blendTwoRgba8(const Call &call, const CellRow &cells, int32_t k, uint8_t *dst) {
    const uint8_t *a = call.src + cells.offset[k];
    const uint8_t *b = call.src + cells.offset[k + 1];
    const __m128i zero = _mm_setzero_si128();
    // Each load: the cell's left and right pixels of one row.
    const __m128i topA = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(a));
    const __m128i topB = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(b));
    const __m128i bottomA = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(a + call.srcRowBytes));
    const __m128i bottomB = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(b + call.srcRowBytes));
    // Lanes 0-3 pixel k, lanes 4-7 pixel k + 1.
    const __m128i top = _mm_unpacklo_epi32(topA, topB);        // left A, left B, right A, right B
    const __m128i bottom = _mm_unpacklo_epi32(bottomA, bottomB);
    const __m128i wx = pairWeights(cells.weightX + k);
    const __m128i wy = pairWeights(cells.weightY + k);
    const __m128i topBlend = blendLanes8(_mm_unpacklo_epi8(top, zero), _mm_unpackhi_epi8(top, zero), wx);
    const __m128i bottomBlend = blendLanes8(_mm_unpacklo_epi8(bottom, zero), _mm_unpackhi_epi8(bottom, zero), wx);
    const __m128i value = blendLanes8(topBlend, bottomBlend, wy);
    _mm_storel_epi64(reinterpret_cast<__m128i *>(dst), _mm_packus_epi16(value, value));
}

// Pixels k and k + 1, both cells inside: four 16-bit samples.
inline void blendTwoRgba16(const Call &call, const CellRow &cells, int32_t k, uint8_t *dst) {
    const uint8_t *a = call.src + cells.offset[k];
    const uint8_t *b = call.src + cells.offset[k + 1];
    const __m128i topA = _mm_loadu_si128(reinterpret_cast<const __m128i *>(a));
    const __m128i topB = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b));
    const __m128i bottomA = _mm_loadu_si128(reinterpret_cast<const __m128i *>(a + call.srcRowBytes));
    const __m128i bottomB = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + call.srcRowBytes));
    const __m128i wx = pairWeights(cells.weightX + k), fullX = pairFull(cells.weightX + k);
    const __m128i wy = pairWeights(cells.weightY + k), fullY = pairFull(cells.weightY + k);
    const __m128i topBlend = blendLanes16(_mm_unpacklo_epi64(topA, topB), _mm_unpackhi_epi64(topA, topB), wx, fullX);
    const __m128i bottomBlend =
        blendLanes16(_mm_unpacklo_epi64(bottomA, bottomB), _mm_unpackhi_epi64(bottomA, bottomB), wx, fullX);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(dst), blendLanes16(topBlend, bottomBlend, wy, fullY));
}

// Lane n of `top` and `bottom`: the two pixels of cell k + n in its upper
// and its lower row, one 8-bit sample each.
template <int N>
inline void gatherSingle8(const Call &call, const CellRow &cells, int32_t k, __m128i *top, __m128i *bottom) {
    const uint8_t *p = call.src + cells.offset[k + N];
    *top = _mm_insert_epi16(*top, static_cast<int>(load16(p)), N);
    *bottom = _mm_insert_epi16(*bottom, static_cast<int>(load16(p + call.srcRowBytes)), N);
}

// Pixels k .. k + 7, all cells inside: one 8-bit sample.
inline void blendEightSingle8(const Call &call, const CellRow &cells, int32_t k, uint8_t *dst) {
    __m128i top = _mm_setzero_si128(), bottom = _mm_setzero_si128();
    gatherSingle8<0>(call, cells, k, &top, &bottom);
    gatherSingle8<1>(call, cells, k, &top, &bottom);
    gatherSingle8<2>(call, cells, k, &top, &bottom);
    gatherSingle8<3>(call, cells, k, &top, &bottom);
    gatherSingle8<4>(call, cells, k, &top, &bottom);
    gatherSingle8<5>(call, cells, k, &top, &bottom);
    gatherSingle8<6>(call, cells, k, &top, &bottom);
    gatherSingle8<7>(call, cells, k, &top, &bottom);
    const __m128i low = _mm_set1_epi16(0xff);
    const __m128i wx = eightWeights(cells.weightX + k);
    const __m128i wy = eightWeights(cells.weightY + k);
    const __m128i topBlend = blendLanes8(_mm_and_si128(top, low), _mm_srli_epi16(top, 8), wx);
    const __m128i bottomBlend = blendLanes8(_mm_and_si128(bottom, low), _mm_srli_epi16(bottom, 8), wx);
    const __m128i value = blendLanes8(topBlend, bottomBlend, wy);
    _mm_storel_epi64(reinterpret_cast<__m128i *>(dst), _mm_packus_epi16(value, value));
}

// The even 16-bit lanes of a and b, then their odd lanes.
inline void splitPairs(__m128i a, __m128i b, __m128i *even, __m128i *odd) {
    *even = _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(a, 16), 16), _mm_srai_epi32(_mm_slli_epi32(b, 16), 16));
    *odd = _mm_packs_epi32(_mm_srai_epi32(a, 16), _mm_srai_epi32(b, 16));
}

// Pixels k .. k + 7, all cells inside: one 16-bit sample.
inline void blendEightSingle16(const Call &call, const CellRow &cells, int32_t k, uint8_t *dst) {
    const int32_t pitch = call.srcRowBytes;
    const uint8_t *p[8];
    for (int n = 0; n < 8; ++n) p[n] = call.src + cells.offset[k + n];
    const __m128i top0 = _mm_setr_epi32(load32(p[0]), load32(p[1]), load32(p[2]), load32(p[3]));
    const __m128i top1 = _mm_setr_epi32(load32(p[4]), load32(p[5]), load32(p[6]), load32(p[7]));
    const __m128i bottom0 =
        _mm_setr_epi32(load32(p[0] + pitch), load32(p[1] + pitch), load32(p[2] + pitch), load32(p[3] + pitch));
    const __m128i bottom1 =
        _mm_setr_epi32(load32(p[4] + pitch), load32(p[5] + pitch), load32(p[6] + pitch), load32(p[7] + pitch));
    __m128i topLeft, topRight, bottomLeft, bottomRight;
    splitPairs(top0, top1, &topLeft, &topRight);
    splitPairs(bottom0, bottom1, &bottomLeft, &bottomRight);
    const __m128i wx = eightWeights(cells.weightX + k), fullX = eightFull(cells.weightX + k);
    const __m128i wy = eightWeights(cells.weightY + k), fullY = eightFull(cells.weightY + k);
    const __m128i topBlend = blendLanes16(topLeft, topRight, wx, fullX);
    const __m128i bottomBlend = blendLanes16(bottomLeft, bottomRight, wx, fullX);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(dst), blendLanes16(topBlend, bottomBlend, wy, fullY));
}

template <class RowPass, BlendLayout Layout>
inline void blendVector(const Call &call, const CellRow &cells, int32_t k, uint8_t *dst) {
    switch (Layout) {
        case BlendLayout::Rgba8: return RowPass::blendRgba8(call, cells, k, dst);
        case BlendLayout::Rgba16: return blendTwoRgba16(call, cells, k, dst);
        case BlendLayout::Single8: return blendEightSingle8(call, cells, k, dst);
        case BlendLayout::Single16: return blendEightSingle16(call, cells, k, dst);
        case BlendLayout::Plain: return;
    }
}

template <class RowPass, typename Sample, int Samples, BlendLayout Layout>
void blendRun(const Call &call, const CellRow &cells, int32_t count, bool allInside, uint8_t *dst) {
    const int32_t step = LayoutWidth<RowPass, Layout>::kPixels;
    int32_t k = 0;
    if (Layout != BlendLayout::Plain) {
        for (; k + step <= count; k += step) {
            bool inside = allInside, outside = false;
            if (!inside) {
                inside = true;
                outside = true;
                for (int32_t n = 0; n < step; ++n) {
                    inside = inside && cellInside(call, cells.nearX[k + n], cells.nearY[k + n]);
                    outside = outside && cellOutside(call, cells.nearX[k + n], cells.nearY[k + n]);
                }
            }
            uint8_t *out = dst + static_cast<ptrdiff_t>(k) * call.pixelBytes;
            if (inside) {
                blendVector<RowPass, Layout>(call, cells, k, out);
            } else if (outside) {
                fillBackgroundRun<Samples * sizeof(Sample), true>(call, out, step);
            } else {
                for (int32_t n = 0; n < step; ++n) {
                    blendPixelPlainly<Sample, Samples>(call, out + n * call.pixelBytes, cells.nearX[k + n],
                                                       cells.nearY[k + n], cells.weightX[k + n], cells.weightY[k + n]);
                }
            }
        }
    }
    for (; k < count; ++k) {
        blendPixelPlainly<Sample, Samples>(call, dst + static_cast<ptrdiff_t>(k) * call.pixelBytes, cells.nearX[k],
                                           cells.nearY[k], cells.weightX[k], cells.weightY[k]);
    }
}

template <class RowPass, typename Sample, int Samples, BlendLayout Layout>
void sampleColorWeight(const Call &call, int32_t width, int32_t firstRow, int32_t endRow) {
    constexpr int32_t bytes = Samples * static_cast<int32_t>(sizeof(Sample));
    const bool packed = bytes == call.pixelBytes;
    const double scale = sizeof(Sample) == 1 ? 256.0 : 65536.0;
    CellRow cells;
    const double w = call.srcWidth, h = call.srcHeight;
    // A cell is inside when 0 <= coordinate < size - 1, all background when
    // a coordinate is at most -1 or at least the size.
    const AxisBounds bx = {0.5, w - 1.5, -1.5, w + 0.5};
    const AxisBounds by = {0.5, h - 1.5, -1.5, h + 0.5};
    auto fill = [&](int32_t c0, int32_t c1, int32_t r0, int32_t r1) {
        if (packed) {
            fillBackgroundTile<bytes, true>(call, c0, c1, r0, r1);
        } else {
            fillBackgroundTile<bytes, false>(call, c0, c1, r0, r1);
        }
    };
    ColumnTerms terms;
    auto rows = [&](int32_t c0, int32_t c1, int32_t r0, int32_t r1, bool allInside) {
        columnTermsOf(call, c0, c1, &terms);
        for (int32_t row = r0; row < r1; ++row) {
            if (allInside) {
                RowPass::template cellsOfRow<true>(call, scale, row, c1 - c0, terms, &cells);
            } else {
                RowPass::template cellsOfRow<false>(call, scale, row, c1 - c0, terms, &cells);
            }
            blendRun<RowPass, Sample, Samples, Layout>(call, cells, c1 - c0, allInside, destinationPixel(call, c0, row));
        }
    };
    visitTiles(call, width, firstRow, endRow, bx, by, fill, rows);
}

// --- entry ---

// The call's fields, or false when there is nothing to write. `samples` is
// bounded by the four the background holds and by the pixel's size.
bool callOf(const SourcePlane &src, const DestinationRows &dst, const SamplingPlane &plane, const void *background,
            int32_t samples, int32_t sampleBytes, Call *call) {
    if (dst.width <= 0 || dst.rows <= 0 || samples <= 0 || dst.pixelBytes <= 0) return false;
    if (samples > 4) samples = 4;
    if (samples * sampleBytes > dst.pixelBytes) samples = dst.pixelBytes / sampleBytes;
    if (samples <= 0) return false;
    call->src = src.pixels;
    call->srcRowBytes = src.rowBytes;
    call->srcWidth = src.pixels ? (src.width > 0 ? src.width : 0) : 0;
    call->srcHeight = src.pixels && src.width > 0 ? (src.height > 0 ? src.height : 0) : 0;
    if (call->srcHeight == 0) call->srcWidth = 0;
    call->dst = dst.pixels;
    call->dstRowBytes = dst.rowBytes;
    call->pixelBytes = dst.pixelBytes;
    call->copiedBytes = samples * sampleBytes;
    call->minX = plane.minX;
    call->minY = plane.minY;
    call->cosA = plane.cosA;
    call->sinA = plane.sinA;
    call->background = static_cast<const uint8_t *>(background);
    return true;
}

template <int Bytes>
void fillAllBackground(const Call &call, const DestinationRows &dst) {
    const int32_t endRow = dst.firstRow + dst.rows;
    if (Bytes == call.pixelBytes) {
        fillBackgroundTile<Bytes, true>(call, 0, dst.width, dst.firstRow, endRow);
    } else {
        fillBackgroundTile<Bytes, false>(call, 0, dst.width, dst.firstRow, endRow);
    }
}

template <class RowPass, int Bytes>
void nearestOf(const Call &call, const DestinationRows &dst) {
    const int32_t endRow = dst.firstRow + dst.rows;
    if (call.srcWidth == 0) return fillAllBackground<Bytes>(call, dst);
    if (Bytes == call.pixelBytes) {
        sampleNearest<RowPass, Bytes, true>(call, dst.width, dst.firstRow, endRow);
    } else {
        sampleNearest<RowPass, Bytes, false>(call, dst.width, dst.firstRow, endRow);
    }
}

template <class RowPass, typename Sample, int Samples>
void colorWeightOf(const Call &call, const DestinationRows &dst) {
    const int32_t bytes = Samples * static_cast<int32_t>(sizeof(Sample));
    const int32_t endRow = dst.firstRow + dst.rows;
    if (call.srcWidth == 0) return fillAllBackground<Samples * sizeof(Sample)>(call, dst);
    if (bytes == call.pixelBytes && Samples == 4) {
        if (sizeof(Sample) == 1) return sampleColorWeight<RowPass, Sample, Samples, BlendLayout::Rgba8>(call, dst.width, dst.firstRow, endRow);
        return sampleColorWeight<RowPass, Sample, Samples, BlendLayout::Rgba16>(call, dst.width, dst.firstRow, endRow);
    }
    if (bytes == call.pixelBytes && Samples == 1) {
        if (sizeof(Sample) == 1) return sampleColorWeight<RowPass, Sample, Samples, BlendLayout::Single8>(call, dst.width, dst.firstRow, endRow);
        return sampleColorWeight<RowPass, Sample, Samples, BlendLayout::Single16>(call, dst.width, dst.firstRow, endRow);
    }
    sampleColorWeight<RowPass, Sample, Samples, BlendLayout::Plain>(call, dst.width, dst.firstRow, endRow);
}

template <class RowPass, typename Sample>
void colorWeightBySamples(const Call &call, const DestinationRows &dst) {
    switch (call.copiedBytes / static_cast<int32_t>(sizeof(Sample))) {
        case 1: return colorWeightOf<RowPass, Sample, 1>(call, dst);
        case 2: return colorWeightOf<RowPass, Sample, 2>(call, dst);
        case 3: return colorWeightOf<RowPass, Sample, 3>(call, dst);
        default: return colorWeightOf<RowPass, Sample, 4>(call, dst);
    }
}

template <class RowPass>
void sampleNearest8(const SourcePlane &src, const DestinationRows &dst, const SamplingPlane &plane,
                    const void *background, int32_t samples) {
    Call call;
    if (!callOf(src, dst, plane, background, samples, 1, &call)) return;
    switch (call.copiedBytes) {
        case 1: return nearestOf<RowPass, 1>(call, dst);
        case 2: return nearestOf<RowPass, 2>(call, dst);
        case 3: return nearestOf<RowPass, 3>(call, dst);
        default: return nearestOf<RowPass, 4>(call, dst);
    }
}

template <class RowPass>
void sampleNearest16(const SourcePlane &src, const DestinationRows &dst, const SamplingPlane &plane,
                     const void *background, int32_t samples) {
    Call call;
    if (!callOf(src, dst, plane, background, samples, 2, &call)) return;
    switch (call.copiedBytes) {
        case 2: return nearestOf<RowPass, 2>(call, dst);
        case 4: return nearestOf<RowPass, 4>(call, dst);
        case 6: return nearestOf<RowPass, 6>(call, dst);
        default: return nearestOf<RowPass, 8>(call, dst);
    }
}

template <class RowPass, typename Sample>
void sampleColorWeight(const SourcePlane &src, const DestinationRows &dst, const SamplingPlane &plane,
                       const void *background, int32_t samples) {
    Call call;
    if (!callOf(src, dst, plane, background, samples, static_cast<int32_t>(sizeof(Sample)), &call)) return;
    colorWeightBySamples<RowPass, Sample>(call, dst);
}

}  // namespace

#endif
