// The tile frame of the tiled samplers: what one call samples, the tiles
// it visits, the background fills and the column terms of the source
// points, shared by the nearest part (sample_rows_nearest.h), the blend
// part (sample_rows_blend.h) and the SSE2 and AVX2 files. Each of those
// files supplies a RowPass type, the first pass over a tile row (the source
// addresses of nearest sampling, the cells and weights of colour weight).
//
// Internal linkage on purpose: the two files are built for different
// instruction sets, and each must keep its own copy of these functions.
//
// The destination is visited in tiles of 64 columns x 128 rows (32
// columns for one-byte pixels; 64 columns: at 30 to 45 degrees a tile row's
// source points cross 32 to 45 source rows, each its own page at 4 KiB and
// wider pitches, which stays within the first-level TLB; 128 columns
// measured slower). A tile whose source points all lie well outside the
// source is filled with the background at once; one whose points all lie
// well inside skips every edge test; a mixed one is cut into 16 x 16
// sub-tiles judged again. Each tile row is made in two passes: the first
// computes the source points of the row several at a time in double lanes
// and turns them into source addresses (nearest) or cells and weights
// (colour weight), stored in small arrays on the stack; the second copies
// or blends the pixels.
//
// Exactness: every source point is formed from its own column and row with
// the plain samplers' operations in the same order (column + minX, the four
// products rounded on their own, then the sum and the difference; neither
// file is built with fused multiply-add). The column products are the same
// on every row, so a tile computes them once (ColumnTerms). cvttpd
// truncates toward zero like the plain conversion. Coordinates the plain
// samplers refuse to convert (not a number, or beyond the 32-bit range)
// give background pixels here too: the nearest sampler's cvttpd yields
// INT32_MIN, which fails the bounds test; the colour-weight sampler first
// clamps a coordinate into [-2, size + 1], which changes no output (every
// coordinate at or beyond those bounds already puts both neighbours of its
// axis outside, and four background neighbours blend to the background
// exactly). The blends use 16-bit lanes whose wrapping arithmetic, or the
// high half of whose products, gives the plain 32-bit results exactly (see
// blendLanes8, blendLanes8ByHighHalf and blendLanes16); the AVX2 file forms
// the cells of inside rows its own way, with the same results (see
// sample_rows_avx2.cpp).
//
// Addresses: only the addresses of source pixels inside the source are ever
// formed (a lane outside is masked to the source's first pixel before its
// address is computed, then replaced by the background's). Pixels of 3 and
// 6 bytes are read as 4 and 8 (a blend cell's row of them in 4- and 8-byte
// pieces, up to 2 bytes past its right pixel) only where another pixel
// follows in the same source row, or in a framed copy, which has bytes to
// spare after its last row: inside tiles keep one column away from the
// source's right edge for them.
#ifndef RAWTRANSFORM_KERNELS_SAMPLE_ROWS_FRAME_H
#define RAWTRANSFORM_KERNELS_SAMPLE_ROWS_FRAME_H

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

// The background repeated over 16 bytes, for pixels of 1, 2, 4 or 8 bytes
// (made in registers: fills of a few pixels are common along the edges).
template <int Bytes>
inline __m128i backgroundPattern(const uint8_t *background) {
    if (Bytes == 1) return _mm_set1_epi8(static_cast<char>(background[0]));
    if (Bytes == 2) return _mm_set1_epi16(static_cast<short>(load16(background)));
    if (Bytes == 4) return _mm_set1_epi32(static_cast<int>(load32(background)));
    const __m128i pixel = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(background));
    return _mm_unpacklo_epi64(pixel, pixel);
}

template <int Bytes, bool Packed>
void fillBackgroundRun(const Call &call, uint8_t *dst, int32_t count) {
    int32_t k = 0;
    if (Packed && (Bytes == 1 || Bytes == 2 || Bytes == 4 || Bytes == 8)) {
        const __m128i pattern = backgroundPattern<Bytes>(call.background);
        for (; k + 16 / Bytes <= count; k += 16 / Bytes) {
            _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + k * Bytes), pattern);
        }
    }
    for (; k < count; ++k) copyPixel<Bytes>(dst + static_cast<ptrdiff_t>(k) * call.pixelBytes, call.background);
}

// Pixels of 3 and 6 bytes repeat every 48 bytes (16 and 8 pixels): the
// background over those 48 bytes, made once for a tile and stored three
// vectors at a time (filled pixel by pixel, RGB 8-bit nearest at 4096 x
// 4096 and 30 degrees took 1.2x as long).
const int32_t kPeriodBytes = 48;

struct BackgroundPeriod {
    __m128i v[3];
};

template <int Bytes>
BackgroundPeriod backgroundPeriodOf(const uint8_t *background) {
    alignas(16) uint8_t bytes[kPeriodBytes];
    for (int32_t b = 0; b < kPeriodBytes; b += Bytes) copyPixel<Bytes>(bytes + b, background);
    const __m128i *v = reinterpret_cast<const __m128i *>(bytes);
    return BackgroundPeriod{{_mm_load_si128(v), _mm_load_si128(v + 1), _mm_load_si128(v + 2)}};
}

template <int Bytes>
void fillBackgroundPeriods(const Call &call, const BackgroundPeriod &period, uint8_t *dst, int32_t count) {
    const int32_t pixels = kPeriodBytes / Bytes;
    int32_t k = 0;
    for (; k + pixels <= count; k += pixels) {
        __m128i *out = reinterpret_cast<__m128i *>(dst + k * Bytes);
        _mm_storeu_si128(out, period.v[0]);
        _mm_storeu_si128(out + 1, period.v[1]);
        _mm_storeu_si128(out + 2, period.v[2]);
    }
    for (; k < count; ++k) copyPixel<Bytes>(dst + static_cast<ptrdiff_t>(k) * Bytes, call.background);
}

// --- pixels of 3 and 6 bytes in vectors ---

// Two 64-bit lanes, each a 6-byte pixel (or two 3-byte ones) in its low
// bytes: the 12 bytes of pixels side by side in the low 12 bytes.
inline __m128i packSixes(__m128i v) {
    const __m128i first = _mm_setr_epi32(-1, 0xffff, 0, 0);
    const __m128i second = _mm_setr_epi32(0, static_cast<int>(0xffff0000u), -1, 0);
    return _mm_or_si128(_mm_and_si128(v, first), _mm_and_si128(_mm_srli_si128(v, 2), second));
}

// Four 32-bit lanes, each a 3-byte pixel in its low bytes: the 12 bytes of
// pixels side by side in the low 12 bytes.
inline __m128i packThrees(__m128i v) {
    const __m128i first = _mm_setr_epi32(0xffffff, 0, 0xffffff, 0);
    const __m128i second = _mm_setr_epi32(static_cast<int>(0xff000000u), 0xffff, static_cast<int>(0xff000000u), 0xffff);
    return packSixes(_mm_or_si128(_mm_and_si128(v, first), _mm_and_si128(_mm_srli_epi64(v, 8), second)));
}

// Stores the low 12 bytes of v.
inline void store12(uint8_t *dst, __m128i v) {
    _mm_storel_epi64(reinterpret_cast<__m128i *>(dst), v);
    const uint32_t last = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(v, 8)));
    memcpy(dst + 8, &last, 4);
}

// --- fetching the destination ahead ---

// A tile row writes a few lines of each destination row and the next tile
// row lines a pitch further on, a walk the processor's prefetchers do not
// follow: every first store into a line then waited for the line to come
// from memory (measured at 4096 x 4096, RGBA 8-bit at 30 degrees, one
// thread: writing the destination tile by tile, background only, took 3.6x
// as long as writing it row by row). So each tile row first asks for the
// lines of the destination row a few rows on; one row ahead did as well as
// sixteen, so it is the asking, not the distance, that counts.
const int32_t kDestinationLeadRows = 4;

// Fetches the lines of columns c0 .. c1 - 1 of destination row `row` for
// writing. Forms no address outside the row's pixels.
inline void fetchDestinationRow(const Call &call, int32_t c0, int32_t c1, int32_t row) {
    const uintptr_t first = reinterpret_cast<uintptr_t>(destinationPixel(call, c0, row));
    const uintptr_t last = reinterpret_cast<uintptr_t>(destinationPixel(call, c1, row)) - 1;
    for (uintptr_t line = first; line <= last; line += kCacheLineBytes) {
        __asm__ __volatile__("prefetcht0 (%0)" : : "r"(line));
    }
    // The loop steps from the first byte: the last line may be one it skipped.
    __asm__ __volatile__("prefetcht0 (%0)" : : "r"(last));
}

// Before tile row `row` of a tile of rows r0 .. r1 - 1: the destination
// row kDestinationLeadRows on, within the tile.
inline void fetchDestinationAhead(const Call &call, int32_t c0, int32_t c1, int32_t row, int32_t r1) {
    if (row + kDestinationLeadRows < r1) fetchDestinationRow(call, c0, c1, row + kDestinationLeadRows);
}

template <int Bytes, bool Packed>
void fillBackgroundTile(const Call &call, int32_t c0, int32_t c1, int32_t r0, int32_t r1) {
    if (Packed && (Bytes == 3 || Bytes == 6)) {
        const BackgroundPeriod period = backgroundPeriodOf<Bytes>(call.background);
        for (int32_t row = r0; row < r1; ++row) {
            fetchDestinationAhead(call, c0, c1, row, r1);
            fillBackgroundPeriods<Bytes>(call, period, destinationPixel(call, c0, row), c1 - c0);
        }
        return;
    }
    for (int32_t row = r0; row < r1; ++row) {
        fetchDestinationAhead(call, c0, c1, row, r1);
        fillBackgroundRun<Bytes, Packed>(call, destinationPixel(call, c0, row), c1 - c0);
    }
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

// --- fetching the source ahead ---

// Where the source pitch is not a whole number of 4 KiB pages, the
// processor's own prefetchers do not follow the rotated walk through the
// source, and the first reach of a tile row into each source line waits for
// memory (measured at 4096 x 4096, one thread: nearest RGBA 8-bit at 45
// degrees with rows padded by 12 bytes took 1.6-1.9x the time of tight
// rows, and any source of 4 MiB or more lost alike; 4000-pixel rows,
// 16000 bytes, were as slow tight as padded). So the tile rows fetch the
// source lines a few rows ahead themselves. At page-multiple pitches they
// do so for pixels of 4 bytes and more (RGBA 16-bit blend 1.25-1.75x
// faster, RGBA 8-bit 4-8%) and leave grey to the hardware (2-9% slower
// with the fetches).
//
// A source line stays under the tile rows for `span` rows (its pixels over
// the distance a row's crossing point moves along a source row, 1 / sin
// pixels per row): fetching every `every` rows, at most half the span, the
// lines of the row `distance` = every + kLeadRows rows on reaches each line
// before its first use. Along the row, one lane in `laneStep` still touches
// every source row the row crosses (1 / sin lanes each) and every line
// along it. Grey at 30 degrees (a span of 32 rows) kept 15% of its loss with
// 16 rows between fetches and none with 4.
const int32_t kLeadRows = 4;
const int32_t kMostRowsBetweenFetches = 4;
// Sources that fit a second-level cache never wait for memory long.
const int64_t kLookaheadMinSourceBytes = 1 << 20;
const int32_t kPageBytes = 4096;

struct Lookahead {
    int32_t every;  // 0: no fetching ahead
    int32_t distance;
    int32_t laneStep;
};

inline int32_t clampedRows(double value, int32_t low, int32_t high) {
    // False for a value that is not a number as well.
    if (!(value >= low)) return low;
    return value >= high ? high : static_cast<int32_t>(value);
}

inline Lookahead lookaheadOf(const Call &call) {
    // Bottom-up sources have a negative pitch.
    const int64_t pitch = call.srcRowBytes < 0 ? -static_cast<int64_t>(call.srcRowBytes) : call.srcRowBytes;
    if (pitch * call.srcHeight < kLookaheadMinSourceBytes) return {0, 0, 1};
    if (pitch % kPageBytes == 0 && call.pixelBytes < 4) return {0, 0, 1};
    const double s = call.sinA < 0 ? -call.sinA : call.sinA;
    const double c = call.cosA < 0 ? -call.cosA : call.cosA;
    const double linePixels = static_cast<double>(kCacheLineBytes) / call.pixelBytes;
    const int32_t every = clampedRows(linePixels * s / 2, 1, kMostRowsBetweenFetches);
    const double byRows = s > 0 ? 1.0 / s : 16.0;
    const double byLine = c > 0 ? linePixels / (2 * c) : 16.0;
    return {every, every + kLeadRows, clampedRows(byRows < byLine ? byRows : byLine, 1, 16)};
}

// The address shift of a move by (columns, rows) in the destination,
// rounded to whole source pixels: near enough for a fetch. Called for
// inside tiles only, whose corners were trusted (cosine and sine within
// [-2, 2]), so the few rows and columns of a move convert without overflow.
inline uint32_t sourceShift(const Call &call, int32_t columns, int32_t rows) {
    const double dx = columns * call.cosA + rows * call.sinA;
    const double dy = rows * call.cosA - columns * call.sinA;
    const int32_t ix = static_cast<int32_t>(dx < 0 ? dx - 0.5 : dx + 0.5);
    const int32_t iy = static_cast<int32_t>(dy < 0 ? dy - 0.5 : dy + 0.5);
    return static_cast<uint32_t>(iy) * static_cast<uint32_t>(call.srcRowBytes) +
           static_cast<uint32_t>(ix) * static_cast<uint32_t>(call.pixelBytes);
}

// Fetches the lines of base + offsets[k] into the cache. The sums are 32-bit
// addresses that may lie outside the source near its edges: a prefetch
// never faults and is never dereferenced. Written as an asm statement:
// the compiler may drop a __builtin_prefetch from a function it finds
// without other effects.
inline void fetchLines(uint32_t base, const uint32_t *offsets, int32_t count, int32_t step) {
    for (int32_t k = 0; k < count; k += step) __asm__ __volatile__("prefetcht0 (%0)" : : "r"(base + offsets[k]));
}

// After the source offsets of tile row `row` (columns c0 .. c1 - 1, rows
// r0 .. r1 - 1 of the tile): on every `every`-th row, the lines of the row
// `distance` rows on, or in the tile's last rows the next tile's.
inline void fetchAhead(const Call &call, const Lookahead &ahead, int32_t c0, int32_t c1, int32_t r0, int32_t r1,
                       int32_t row, int32_t width, uint32_t base, const uint32_t *offsets) {
    if ((row - r0) % ahead.every != 0) return;
    if (row + ahead.distance < r1) {
        fetchLines(base + sourceShift(call, 0, ahead.distance), offsets, c1 - c0, ahead.laneStep);
    } else if (c1 < width) {
        fetchLines(base + sourceShift(call, c1 - c0, ahead.distance - (r1 - r0)), offsets, c1 - c0, ahead.laneStep);
    }
}

// --- entry ---

// The call's fields, or false when there is nothing to write. `samples` is
// bounded by the samples the background holds and by the pixel's size.
bool callOf(const SourcePlane &src, const DestinationRows &dst, const SamplingPlane &plane, const void *background,
            int32_t samples, int32_t sampleBytes, Call *call) {
    if (dst.width <= 0 || dst.rows <= 0 || samples <= 0 || dst.pixelBytes <= 0) return false;
    if (samples > kMaxSamplesPerPixel) samples = kMaxSamplesPerPixel;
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

}  // namespace

#endif
