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

// A cell is inside when both its columns and both its rows are, and
// `extraColumns` more columns after them (the vector blends of 3- and
// 6-byte pixels read a little past a cell's right pixel).
inline bool cellInside(const Call &call, int32_t x0, int32_t y0, int32_t extraColumns) {
    const int32_t columns = call.srcWidth - 1 - extraColumns;
    return columns > 0 && static_cast<uint32_t>(x0) < static_cast<uint32_t>(columns) &&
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

// The pixels a vector blend serves: packed pixels (every byte a sample) of
// these sample counts and sizes.
enum class BlendLayout {
    Plain,     // pixel by pixel, any sample count and pixel size
    Rgba8,     // four 8-bit samples, 4-byte pixels
    Rgba16,    // four 16-bit samples, 8-byte pixels
    Single8,   // one 8-bit sample, 1-byte pixels
    Single16,  // one 16-bit sample, 2-byte pixels
    Pair8,     // two 8-bit samples, 2-byte pixels
    Pair16,    // two 16-bit samples, 4-byte pixels
    Triple8,   // three 8-bit samples, 3-byte pixels
    Triple16,  // three 16-bit samples, 6-byte pixels
};

// The vector blends of 3- and 6-byte pixels read a cell's row as 4- or
// 8-byte pieces, up to 2 bytes past its right pixel: they serve only cells
// with one more column after them (or in a framed copy, whose rows are
// followed by readable bytes).
constexpr int32_t extraColumnsRead(BlendLayout layout) {
    return layout == BlendLayout::Triple8 || layout == BlendLayout::Triple16 ? 1 : 0;
}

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

// The weights of pixels k .. k + 3 times 64, each over two 16-bit lanes.
inline __m128i fourWeights64OverPairs(const int32_t *weights) {
    const __m128i w64 = _mm_slli_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(weights)), 6);
    return _mm_or_si128(w64, _mm_slli_epi32(w64, 16));
}

// The 16-bit lanes of four cells' rows, left pixel then right pixel in each
// 32-bit lane: the four left pixels, then the four right ones.
inline __m128i leftsThenRights(__m128i v) {
    const __m128i pairs = _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, _MM_SHUFFLE(3, 1, 2, 0)), _MM_SHUFFLE(3, 1, 2, 0));
    return _mm_shuffle_epi32(pairs, _MM_SHUFFLE(3, 1, 2, 0));
}

// Pixels k .. k + 3, all cells inside: two 8-bit samples.
inline void blendFourPair8(const Call &call, const CellRow &cells, int32_t k, uint8_t *dst) {
    const int32_t pitch = call.srcRowBytes;
    const uint8_t *p[4];
    for (int n = 0; n < 4; ++n) p[n] = call.src + cells.offset[k + n];
    // Each 32-bit lane: a cell's left and right pixel in one row.
    const __m128i top = leftsThenRights(_mm_setr_epi32(load32(p[0]), load32(p[1]), load32(p[2]), load32(p[3])));
    const __m128i bottom = leftsThenRights(
        _mm_setr_epi32(load32(p[0] + pitch), load32(p[1] + pitch), load32(p[2] + pitch), load32(p[3] + pitch)));
    const __m128i zero = _mm_setzero_si128();
    const __m128i wx64 = fourWeights64OverPairs(cells.weightX + k), wy64 = fourWeights64OverPairs(cells.weightY + k);
    const __m128i upper = blendLanes8ByHighHalf(_mm_unpacklo_epi8(top, zero), _mm_unpackhi_epi8(top, zero), wx64);
    const __m128i lower = blendLanes8ByHighHalf(_mm_unpacklo_epi8(bottom, zero), _mm_unpackhi_epi8(bottom, zero), wx64);
    const __m128i value = blendLanes8ByHighHalf(upper, lower, wy64);
    _mm_storel_epi64(reinterpret_cast<__m128i *>(dst), _mm_packus_epi16(value, value));
}

// Four 32-bit lanes from the pixels at p[n] + offset: 3-byte pixels read
// as 4 bytes.
inline __m128i fourThrees(const uint8_t *const *p, int32_t offset) {
    return _mm_setr_epi32(load32(p[0] + offset), load32(p[1] + offset), load32(p[2] + offset), load32(p[3] + offset));
}

// Pixels k .. k + 3, all cells inside with a column after them: three
// 8-bit samples. Each cell's left pixel is read at its address, its right
// pixel 3 bytes on, both as 4 bytes; the fourth lane of each pixel blends
// the byte after it, and is dropped.
inline void blendFourTriple8(const Call &call, const CellRow &cells, int32_t k, uint8_t *dst) {
    const int32_t pitch = call.srcRowBytes;
    const uint8_t *p[4];
    for (int n = 0; n < 4; ++n) p[n] = call.src + cells.offset[k + n];
    const __m128i zero = _mm_setzero_si128();
    const __m128i topLeft = fourThrees(p, 0), topRight = fourThrees(p, 3);
    const __m128i bottomLeft = fourThrees(p, pitch), bottomRight = fourThrees(p, pitch + 3);
    __m128i values[2];
    for (int half = 0; half < 2; ++half) {
        // Pixels k + 2 half and k + 2 half + 1, four lanes each.
        const __m128i wx64 = _mm_slli_epi16(pairWeights(cells.weightX + k + 2 * half), 6);
        const __m128i wy64 = _mm_slli_epi16(pairWeights(cells.weightY + k + 2 * half), 6);
        const __m128i tl = half ? _mm_unpackhi_epi8(topLeft, zero) : _mm_unpacklo_epi8(topLeft, zero);
        const __m128i tr = half ? _mm_unpackhi_epi8(topRight, zero) : _mm_unpacklo_epi8(topRight, zero);
        const __m128i bl = half ? _mm_unpackhi_epi8(bottomLeft, zero) : _mm_unpacklo_epi8(bottomLeft, zero);
        const __m128i br = half ? _mm_unpackhi_epi8(bottomRight, zero) : _mm_unpacklo_epi8(bottomRight, zero);
        values[half] = blendLanes8ByHighHalf(blendLanes8ByHighHalf(tl, tr, wx64), blendLanes8ByHighHalf(bl, br, wx64), wy64);
    }
    store12(dst, packThrees(_mm_packus_epi16(values[0], values[1])));
}

// The weights of pixels k .. k + 3 modulo 65536, each over two 16-bit
// lanes, and all-ones over the lanes of those whose weight is 65536.
inline __m128i fourWeightsOverPairs(const int32_t *weights) {
    const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i *>(weights));
    return _mm_or_si128(_mm_and_si128(w, _mm_set1_epi32(0xffff)), _mm_slli_epi32(w, 16));
}

inline __m128i fourFullOverPairs(const int32_t *weights) {
    return _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(weights)), _mm_set1_epi32(65536));
}

// Pixels k .. k + 3, all cells inside: two 16-bit samples.
inline void blendFourPair16(const Call &call, const CellRow &cells, int32_t k, uint8_t *dst) {
    __m128i left[2], right[2];
    for (int row = 0; row < 2; ++row) {
        const uint8_t *line = call.src + (row ? call.srcRowBytes : 0);
        // Each load: a cell's left and right pixel in one row.
        __m128i cell[4];
        for (int n = 0; n < 4; ++n) cell[n] = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(line + cells.offset[k + n]));
        const __m128i first = _mm_unpacklo_epi32(cell[0], cell[1]);   // left k, left k + 1, right k, right k + 1
        const __m128i second = _mm_unpacklo_epi32(cell[2], cell[3]);
        left[row] = _mm_unpacklo_epi64(first, second);
        right[row] = _mm_unpackhi_epi64(first, second);
    }
    const __m128i wx = fourWeightsOverPairs(cells.weightX + k), fullX = fourFullOverPairs(cells.weightX + k);
    const __m128i wy = fourWeightsOverPairs(cells.weightY + k), fullY = fourFullOverPairs(cells.weightY + k);
    const __m128i upper = blendLanes16(left[0], right[0], wx, fullX);
    const __m128i lower = blendLanes16(left[1], right[1], wx, fullX);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(dst), blendLanes16(upper, lower, wy, fullY));
}

// Two 8-byte loads, at a and at b, in one vector.
inline __m128i twoEights(const uint8_t *a, const uint8_t *b) {
    const __m128d low = _mm_castsi128_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(a)));
    return _mm_castpd_si128(_mm_loadh_pd(low, reinterpret_cast<const double *>(b)));
}

// Pixels k and k + 1, all cells inside with a column after them: three
// 16-bit samples. Each cell's left pixel is read at its address, its right
// pixel 6 bytes on, both as 8 bytes; the fourth lane of each pixel blends
// the sample after it, and is dropped.
inline void blendTwoTriple16(const Call &call, const CellRow &cells, int32_t k, uint8_t *dst) {
    const int32_t pitch = call.srcRowBytes;
    const uint8_t *a = call.src + cells.offset[k];
    const uint8_t *b = call.src + cells.offset[k + 1];
    const __m128i wx = pairWeights(cells.weightX + k), fullX = pairFull(cells.weightX + k);
    const __m128i wy = pairWeights(cells.weightY + k), fullY = pairFull(cells.weightY + k);
    const __m128i upper = blendLanes16(twoEights(a, b), twoEights(a + 6, b + 6), wx, fullX);
    const __m128i lower = blendLanes16(twoEights(a + pitch, b + pitch), twoEights(a + pitch + 6, b + pitch + 6), wx, fullX);
    store12(dst, packSixes(blendLanes16(upper, lower, wy, fullY)));
}

// The blends above, which a row pass may take for a layout or replace by
// its own (RowPass::blendPixels and RowPass::blendCells): how many pixels
// one makes, and the blend of pixels k onwards.
constexpr int32_t commonBlendPixels(BlendLayout layout) {
    return layout == BlendLayout::Plain                                             ? 1
           : layout == BlendLayout::Rgba8 || layout == BlendLayout::Rgba16 ||
                   layout == BlendLayout::Triple16                                  ? 2
           : layout == BlendLayout::Pair8 || layout == BlendLayout::Pair16 ||
                   layout == BlendLayout::Triple8                                   ? 4
                                                                                    : 8;
}

template <BlendLayout Layout>
inline void blendCommonly(const Call &call, const CellRow &cells, int32_t k, uint8_t *dst) {
    if constexpr (Layout == BlendLayout::Rgba8) blendTwoRgba8(call, cells, k, dst);
    if constexpr (Layout == BlendLayout::Rgba16) blendTwoRgba16(call, cells, k, dst);
    if constexpr (Layout == BlendLayout::Single8) blendEightSingle8(call, cells, k, dst);
    if constexpr (Layout == BlendLayout::Single16) blendEightSingle16(call, cells, k, dst);
    if constexpr (Layout == BlendLayout::Pair8) blendFourPair8(call, cells, k, dst);
    if constexpr (Layout == BlendLayout::Pair16) blendFourPair16(call, cells, k, dst);
    if constexpr (Layout == BlendLayout::Triple8) blendFourTriple8(call, cells, k, dst);
    if constexpr (Layout == BlendLayout::Triple16) blendTwoTriple16(call, cells, k, dst);
}

template <class RowPass, typename Sample, int Samples, BlendLayout Layout>
void blendRun(const Call &call, const CellRow &cells, int32_t count, bool allInside, uint8_t *dst) {
    constexpr int32_t step = RowPass::blendPixels(Layout);
    constexpr int32_t extraColumns = extraColumnsRead(Layout);
    int32_t k = 0;
    if (Layout != BlendLayout::Plain) {
        for (; k + step <= count; k += step) {
            bool inside = allInside, outside = false;
            if (!inside) {
                inside = true;
                outside = true;
                for (int32_t n = 0; n < step; ++n) {
                    inside = inside && cellInside(call, cells.nearX[k + n], cells.nearY[k + n], extraColumns);
                    outside = outside && cellOutside(call, cells.nearX[k + n], cells.nearY[k + n]);
                }
            }
            uint8_t *out = dst + static_cast<ptrdiff_t>(k) * call.pixelBytes;
            if (inside) {
                RowPass::template blendCells<Layout>(call, cells, k, out);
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
    // may rely on it (RowPassAvx2::blendRow); and for the layouts that read
    // past a cell, one more column from the right edge.
    const AxisBounds bx = {1.0, w - 1.5 - extraColumnsRead(Layout), -1.5, w + 0.5};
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
    // A row pass may blend whole rows of some layouts its own way where all
    // cells are inside or all can be read.
    const bool wholeRows = RowPass::blendsWholeRows(call, Layout);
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

// Bytes after a framed copy, for the blends that read past a cell.
const int32_t kFramedCopySlack = 16;

template <class RowPass, typename Sample, int Samples, BlendLayout Layout>
void sampleColorWeight(const Call &call, int32_t width, int32_t firstRow, int32_t endRow) {
    constexpr int32_t bytes = Samples * static_cast<int32_t>(sizeof(Sample));
    // The vector layouts have packed pixels; the plain one reads pixel by pixel anyway.
    if (Layout != BlendLayout::Plain && fitsFramed(call)) {
        alignas(16) uint8_t copy[kFramedSourceBytes + kFramedCopySlack];
        // Read, never used: set all the same, so that no value read is undefined.
        memset(copy + kFramedSourceBytes, 0, kFramedCopySlack);
        return blendTiles<RowPass, Sample, Samples, Layout>(framedCallOf<bytes>(call, copy), true, width, firstRow,
                                                            endRow);
    }
    blendTiles<RowPass, Sample, Samples, Layout>(call, false, width, firstRow, endRow);
}

// The vector layout of packed pixels of `Samples` samples of `Sample`.
template <typename Sample, int Samples>
constexpr BlendLayout packedLayout() {
    constexpr bool eightBit = sizeof(Sample) == 1;
    if (Samples == 1) return eightBit ? BlendLayout::Single8 : BlendLayout::Single16;
    if (Samples == 2) return eightBit ? BlendLayout::Pair8 : BlendLayout::Pair16;
    if (Samples == 3) return eightBit ? BlendLayout::Triple8 : BlendLayout::Triple16;
    return eightBit ? BlendLayout::Rgba8 : BlendLayout::Rgba16;
}

// The table holds one colour-weight kernel per sample size, so each kernel
// picks its layout here, by sample count and pixel size: a row of the list
// of variants per layout would only replace the one before it in the slot.
template <class RowPass, typename Sample, int Samples>
void colorWeightOf(const Call &call, const DestinationRows &dst) {
    const int32_t bytes = Samples * static_cast<int32_t>(sizeof(Sample));
    const int32_t endRow = dst.firstRow + dst.rows;
    if (call.srcWidth == 0) return fillAllBackground<Samples * sizeof(Sample)>(call, dst);
    if (bytes == call.pixelBytes) {
        return sampleColorWeight<RowPass, Sample, Samples, packedLayout<Sample, Samples>()>(call, dst.width,
                                                                                           dst.firstRow, endRow);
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
