// The blend part of the tiled samplers: the cells and weights of a tile
// row (from its RowPass), the vector blends of the common layouts, the
// plain blend of pixels along the source's edges, and the entry by sample
// count. Internal linkage, as the frame: each instruction-set file keeps
// its own copy.
#ifndef RAWTRANSFORM_KERNELS_SAMPLE_ROWS_BLEND_H
#define RAWTRANSFORM_KERNELS_SAMPLE_ROWS_BLEND_H

#include "kernels/sample_rows_frame.h"

namespace {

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

// The same blend for 8-bit samples as the high half of a signed 16-bit
// product, given 64 w: (near x w + far x (256 - w)) >> 8 = far +
// floor((near - far) x w / 256) = far + the high half of (4 (near - far)) x
// (64 w) (|4 (near - far)| <= 1020, 64 w <= 16384), which rounds down as the
// shift does. One operation fewer than blendLanes8.
inline __m128i blendLanes8ByHighHalf(__m128i nearV, __m128i farV, __m128i w64) {
    return _mm_add_epi16(farV, _mm_mulhi_epi16(_mm_slli_epi16(_mm_sub_epi16(nearV, farV), 2), w64));
}

// Eight pixels of one 8-bit sample from the 16-bit lanes of their cells'
// upper and lower rows (left pixel in the low byte), the weights times 64:
// the eight blended samples in the low 8 bytes.
inline __m128i blendEightPairs8(__m128i upper, __m128i lower, __m128i wx64, __m128i wy64) {
    const __m128i low = _mm_set1_epi16(0xff);
    const __m128i upperBlend = blendLanes8ByHighHalf(_mm_and_si128(upper, low), _mm_srli_epi16(upper, 8), wx64);
    const __m128i lowerBlend = blendLanes8ByHighHalf(_mm_and_si128(lower, low), _mm_srli_epi16(lower, 8), wx64);
    const __m128i value = blendLanes8ByHighHalf(upperBlend, lowerBlend, wy64);
    return _mm_packus_epi16(value, value);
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
    // Weights of at most 256: times 64 they stay within a signed 16-bit lane.
    const __m128i wx64 = _mm_slli_epi16(eightWeights(cells.weightX + k), 6);
    const __m128i wy64 = _mm_slli_epi16(eightWeights(cells.weightY + k), 6);
    _mm_storel_epi64(reinterpret_cast<__m128i *>(dst), blendEightPairs8(top, bottom, wx64, wy64));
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

// The blend of destination rows firstRow .. endRow - 1, tile by tile.
// everyCellReadable: call.src is a bordered copy (borderedCallOf) in which
// every cell of a clamped coordinate can be read, so the vector blends
// serve every pixel of a tile that is not all background, without a test.
template <class RowPass, typename Sample, int Samples, BlendLayout Layout>
void blendTiles(const Call &call, bool everyCellReadable, int32_t width, int32_t firstRow, int32_t endRow) {
    constexpr int32_t bytes = Samples * static_cast<int32_t>(sizeof(Sample));
    const bool packed = bytes == call.pixelBytes;
    const double scale = sizeof(Sample) == 1 ? 256.0 : 65536.0;
    CellRow cells;
    const double w = call.srcWidth, h = call.srcHeight;
    // A cell is inside when 0 <= coordinate < size - 1, all background when
    // a coordinate is at most -1 or at least the size. Inside tiles keep
    // their coordinates at 1 or more (not only 0): a row pass's inside rows
    // may rely on it (RowPassAvx2::blendRow).
    const AxisBounds bx = {1.0, w - 1.5, -1.5, w + 0.5};
    const AxisBounds by = {1.0, h - 1.5, -1.5, h + 0.5};
    auto fill = [&](int32_t c0, int32_t c1, int32_t r0, int32_t r1) {
        if (packed) {
            fillBackgroundTile<bytes, true>(call, c0, c1, r0, r1);
        } else {
            fillBackgroundTile<bytes, false>(call, c0, c1, r0, r1);
        }
    };
    ColumnTerms terms;
    // A framed copy is small and in the cache already.
    const Lookahead ahead = everyCellReadable ? Lookahead{0, 0, 1} : lookaheadOf(call);
    const uint32_t sourceAddress = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(call.src));
    // A row pass may blend whole rows of RGBA or grey 8-bit cells its own
    // way where all are inside or all can be read.
    const bool wholeRows =
        (Layout == BlendLayout::Rgba8 || Layout == BlendLayout::Single8) && RowPass::blendsWholeRows(call);
    auto rows = [&](int32_t c0, int32_t c1, int32_t r0, int32_t r1, bool allInside) {
        columnTermsOf(call, c0, c1, &terms);
        for (int32_t row = r0; row < r1; ++row) {
            fetchDestinationAhead(call, c0, c1, row, r1);
            if (wholeRows && (allInside || everyCellReadable)) {
                RowPass::template blendRow<Layout>(call, allInside, row, c1 - c0, terms, &cells,
                                                   destinationPixel(call, c0, row));
                if (ahead.every > 0 && allInside) {
                    fetchAhead(call, ahead, c0, c1, r0, r1, row, width, sourceAddress,
                               reinterpret_cast<const uint32_t *>(cells.offset));
                }
                continue;
            }
            if (allInside) {
                RowPass::template cellsOfRow<true>(call, scale, row, c1 - c0, terms, &cells);
            } else {
                RowPass::template cellsOfRow<false>(call, scale, row, c1 - c0, terms, &cells);
            }
            // Inside tiles only: the edges are a small part of a large picture.
            if (ahead.every > 0 && allInside) {
                // The unsigned view of the offsets: the sums wrap as addresses do.
                fetchAhead(call, ahead, c0, c1, r0, r1, row, width, sourceAddress,
                           reinterpret_cast<const uint32_t *>(cells.offset));
            }
            blendRun<RowPass, Sample, Samples, Layout>(call, cells, c1 - c0, allInside || everyCellReadable,
                                                       destinationPixel(call, c0, row));
        }
    };
    visitTiles(call, width, firstRow, endRow, bx, by, fill, rows);
}

// --- small sources ---

// A small source is blended from a copy framed by background pixels, on the
// stack: in a small picture most tiles hold some of the source's edge, and
// the per-pixel edge tests and plain blends there cost more than the
// copy. The frame is as wide as the clamped coordinates reach: a cell's
// near side lies in -3 .. size + 1 (a clamped -2 is an exact negative whole
// coordinate, whose cell begins one lower), its far side one beyond.
const int32_t kFrameSide = 3;
// 64 x 64 four-byte pixels with their frame fit.
const int32_t kFramedSourceBytes = 20 * 1024;

inline bool fitsFramed(const Call &call) {
    const int64_t bytes = static_cast<int64_t>(call.srcWidth + 2 * kFrameSide) *
                          (call.srcHeight + 2 * kFrameSide) * call.pixelBytes;
    return bytes <= kFramedSourceBytes;
}

// The call reading `copy` instead of its source: the source's pixels, each
// row framed by background pixels, with background rows above and below.
// The pixels are whole samples (packed), so the background is a whole pixel.
template <int Bytes>
Call framedCallOf(const Call &call, uint8_t *copy) {
    const int32_t pitch = (call.srcWidth + 2 * kFrameSide) * Bytes;
    for (int32_t row = -kFrameSide; row < call.srcHeight + kFrameSide; ++row) {
        uint8_t *line = copy + static_cast<ptrdiff_t>(row + kFrameSide) * pitch;
        const bool sourceRow = row >= 0 && row < call.srcHeight;
        const int32_t first = sourceRow ? kFrameSide : call.srcWidth + 2 * kFrameSide;
        for (int32_t k = 0; k < first; ++k) copyPixel<Bytes>(line + k * Bytes, call.background);
        if (!sourceRow) continue;
        memcpy(line + kFrameSide * Bytes, call.src + static_cast<ptrdiff_t>(row) * call.srcRowBytes,
               static_cast<size_t>(call.srcWidth) * Bytes);
        for (int32_t k = kFrameSide + call.srcWidth; k < call.srcWidth + 2 * kFrameSide; ++k) {
            copyPixel<Bytes>(line + k * Bytes, call.background);
        }
    }
    Call framed = call;
    framed.src = copy + static_cast<ptrdiff_t>(kFrameSide) * pitch + kFrameSide * Bytes;
    framed.srcRowBytes = pitch;
    return framed;
}

template <class RowPass, typename Sample, int Samples, BlendLayout Layout>
void sampleColorWeight(const Call &call, int32_t width, int32_t firstRow, int32_t endRow) {
    constexpr int32_t bytes = Samples * static_cast<int32_t>(sizeof(Sample));
    // The vector layouts have packed pixels; the plain one reads pixel by pixel anyway.
    if (Layout != BlendLayout::Plain && fitsFramed(call)) {
        alignas(16) uint8_t copy[kFramedSourceBytes];
        return blendTiles<RowPass, Sample, Samples, Layout>(framedCallOf<bytes>(call, copy), true, width, firstRow,
                                                            endRow);
    }
    blendTiles<RowPass, Sample, Samples, Layout>(call, false, width, firstRow, endRow);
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

template <class RowPass, typename Sample>
void sampleColorWeight(const SourcePlane &src, const DestinationRows &dst, const SamplingPlane &plane,
                       const void *background, int32_t samples) {
    Call call;
    if (!callOf(src, dst, plane, background, samples, static_cast<int32_t>(sizeof(Sample)), &call)) return;
    colorWeightBySamples<RowPass, Sample>(call, dst);
}

}  // namespace

#endif
