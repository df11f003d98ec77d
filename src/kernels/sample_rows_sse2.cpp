// Tiled general-angle samplers, SSE2: the first pass of a tile row computes
// two source points per register. The tile work is in sample_rows_frame.h.
#include <emmintrin.h>

#include "kernels/sample_rows.h"
#include "kernels/sample_rows_blend.h"
#include "kernels/sample_rows_nearest.h"

namespace {

// --- the points of a row ---

// A row's two products, in both lanes.
struct RowTerms {
    __m128d sinY;  // sinA x (row + minY)
    __m128d cosY;  // cosA x (row + minY)
};

inline RowTerms rowTermsOf(const Call &call, int32_t row) {
    const double planeY = static_cast<double>(row) + call.minY;
    return RowTerms{_mm_set1_pd(call.sinA * planeY), _mm_set1_pd(call.cosA * planeY)};
}

// The points of tile columns k and k + 1: the plain samplers' sum and
// difference of the row's and the column's products.
inline void pointsOf(const RowTerms &t, const ColumnTerms &columns, int32_t k, __m128d *sx, __m128d *sy) {
    *sx = _mm_add_pd(t.sinY, _mm_load_pd(columns.cosX + k));
    *sy = _mm_sub_pd(t.cosY, _mm_load_pd(columns.sinX + k));
}

// Lane-wise unsigned index < size, as all-ones lanes.
inline __m128i indexInside(__m128i index, __m128i biasedSize) {
    return _mm_cmpgt_epi32(biasedSize, _mm_xor_si128(index, _mm_set1_epi32(INT32_MIN)));
}

inline __m128i biased(int32_t size) { return _mm_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(size) ^ 0x80000000u)); }

// y x rowBytes + x x pixelBytes in each 32-bit lane, modulo 2^32 (which in a
// 32-bit address space is the exact offset of an existing pixel).
inline __m128i offsetsOf(__m128i x, __m128i y, __m128i rowBytes, __m128i pixelBytes) {
    const __m128i even = _mm_add_epi32(_mm_mul_epu32(y, rowBytes), _mm_mul_epu32(x, pixelBytes));
    const __m128i odd = _mm_add_epi32(_mm_mul_epu32(_mm_srli_epi64(y, 32), rowBytes),
                                      _mm_mul_epu32(_mm_srli_epi64(x, 32), pixelBytes));
    return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                              _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
}

// One axis of two cells: near = the truncation, less one below zero (so an
// exact negative whole coordinate -n gives -n - 1 with all the weight on the
// far side); weight = (near + 1 - coordinate) x scale, truncated.
inline void cellAxis(__m128d coordinate, __m128d scale, __m128i *nearOut, __m128i *weightOut) {
    const __m128i truncated = _mm_cvttpd_epi32(coordinate);
    const __m128d below = _mm_cmplt_pd(coordinate, _mm_setzero_pd());
    // near + 1: the truncation, or the truncation itself below zero.
    const __m128d farD = _mm_add_pd(_mm_cvtepi32_pd(truncated), _mm_andnot_pd(below, _mm_set1_pd(1.0)));
    *weightOut = _mm_cvttpd_epi32(_mm_mul_pd(_mm_sub_pd(farD, coordinate), scale));
    // Lanes 0 and 1: the truncation plus -1 where below zero.
    *nearOut = _mm_add_epi32(truncated, _mm_shuffle_epi32(_mm_castpd_si128(below), _MM_SHUFFLE(3, 3, 2, 0)));
}

// Keeps a coordinate within [low, high]; one that is not a number becomes
// low (maxpd gives its second operand when either is not a number).
inline __m128d clampCoordinate(__m128d coordinate, __m128d low, __m128d high) {
    return _mm_min_pd(_mm_max_pd(coordinate, low), high);
}

// The first pass over a tile row, two points per register.
struct RowPassSse2 {
    // Every row goes the common way, cells then blends.
    static bool blendsWholeRows(const Call &, BlendLayout) { return false; }
    template <BlendLayout Layout>
    static void blendRow(const Call &, bool, int32_t, int32_t, const ColumnTerms &, CellRow *, uint8_t *) {}
    // The common vector blends of every layout.
    static constexpr int32_t blendPixels(BlendLayout layout) { return commonBlendPixels(layout); }
    template <BlendLayout Layout>
    static void blendCells(const Call &call, const CellRow &cells, int32_t k, uint8_t *dst) {
        blendCommonly<Layout>(call, cells, k, dst);
    }

// Source addresses of columns c0 .. c1 - 1 of a row (and of a few columns
// beyond, computed but never used): the truncated point's pixel, or the
// background.
template <bool AllInside>
static void nearestAddresses(const Call &call, int32_t row, int32_t count, const ColumnTerms &columns,
                             uint32_t *addresses) {
    const RowTerms t = rowTermsOf(call, row);
    const __m128i rowBytes = _mm_set1_epi32(call.srcRowBytes);
    const __m128i pixelBytes = _mm_set1_epi32(call.pixelBytes);
    const __m128i width = biased(call.srcWidth), height = biased(call.srcHeight);
    const __m128i base = _mm_set1_epi32(static_cast<int32_t>(reinterpret_cast<uintptr_t>(call.src)));
    const __m128i background = _mm_set1_epi32(static_cast<int32_t>(reinterpret_cast<uintptr_t>(call.background)));
    for (int32_t k = 0; k < count; k += 4) {
        __m128d sx0, sy0, sx1, sy1;
        pointsOf(t, columns, k, &sx0, &sy0);
        pointsOf(t, columns, k + 2, &sx1, &sy1);
        __m128i x = _mm_unpacklo_epi64(_mm_cvttpd_epi32(sx0), _mm_cvttpd_epi32(sx1));
        __m128i y = _mm_unpacklo_epi64(_mm_cvttpd_epi32(sy0), _mm_cvttpd_epi32(sy1));
        __m128i address;
        if (AllInside) {
            address = _mm_add_epi32(base, offsetsOf(x, y, rowBytes, pixelBytes));
        } else {
            const __m128i inside = _mm_and_si128(indexInside(x, width), indexInside(y, height));
            x = _mm_and_si128(x, inside);
            y = _mm_and_si128(y, inside);
            address = _mm_add_epi32(base, offsetsOf(x, y, rowBytes, pixelBytes));
            address = _mm_or_si128(_mm_and_si128(inside, address), _mm_andnot_si128(inside, background));
        }
        _mm_store_si128(reinterpret_cast<__m128i *>(addresses + k), address);
    }
}

template <bool AllInside>
static void cellsOfRow(const Call &call, double scale, int32_t row, int32_t count, const ColumnTerms &columns,
                       CellRow *cells) {
    const RowTerms t = rowTermsOf(call, row);
    const __m128d scaleV = _mm_set1_pd(scale);
    const __m128d one = _mm_set1_pd(1.0);
    const __m128d low = _mm_set1_pd(-2.0);
    const __m128d highX = _mm_set1_pd(static_cast<double>(call.srcWidth) + 1.0);
    const __m128d highY = _mm_set1_pd(static_cast<double>(call.srcHeight) + 1.0);
    const __m128i rowBytes = _mm_set1_epi32(call.srcRowBytes);
    const __m128i pixelBytes = _mm_set1_epi32(call.pixelBytes);
    for (int32_t k = 0; k < count; k += 4) {
        __m128i nx[2], ny[2], wx[2], wy[2];
        for (int half = 0; half < 2; ++half) {
            __m128d sx, sy;
            pointsOf(t, columns, k + 2 * half, &sx, &sy);
            if (AllInside) {
                // Every coordinate is positive: the cell is the truncation,
                // and its far side one more.
                nx[half] = _mm_cvttpd_epi32(sx);
                ny[half] = _mm_cvttpd_epi32(sy);
                const __m128d farX = _mm_add_pd(_mm_cvtepi32_pd(nx[half]), one);
                const __m128d farY = _mm_add_pd(_mm_cvtepi32_pd(ny[half]), one);
                wx[half] = _mm_cvttpd_epi32(_mm_mul_pd(_mm_sub_pd(farX, sx), scaleV));
                wy[half] = _mm_cvttpd_epi32(_mm_mul_pd(_mm_sub_pd(farY, sy), scaleV));
            } else {
                cellAxis(clampCoordinate(sx, low, highX), scaleV, &nx[half], &wx[half]);
                cellAxis(clampCoordinate(sy, low, highY), scaleV, &ny[half], &wy[half]);
            }
        }
        const __m128i nearX = _mm_unpacklo_epi64(nx[0], nx[1]);
        const __m128i nearY = _mm_unpacklo_epi64(ny[0], ny[1]);
        _mm_store_si128(reinterpret_cast<__m128i *>(cells->nearX + k), nearX);
        _mm_store_si128(reinterpret_cast<__m128i *>(cells->nearY + k), nearY);
        _mm_store_si128(reinterpret_cast<__m128i *>(cells->weightX + k), _mm_unpacklo_epi64(wx[0], wx[1]));
        _mm_store_si128(reinterpret_cast<__m128i *>(cells->weightY + k), _mm_unpacklo_epi64(wy[0], wy[1]));
        // Only the offsets of cells inside the source are ever added to its address.
        _mm_store_si128(reinterpret_cast<__m128i *>(cells->offset + k), offsetsOf(nearX, nearY, rowBytes, pixelBytes));
    }
}
};

void RT_CDECL sampleNearestTiles8_Sse2(const SourcePlane &src, const DestinationRows &dst,
                                       const SamplingPlane &plane, const void *background, int32_t samples) {
    sampleNearest8<RowPassSse2>(src, dst, plane, background, samples);
}

void RT_CDECL sampleNearestTiles16_Sse2(const SourcePlane &src, const DestinationRows &dst,
                                        const SamplingPlane &plane, const void *background, int32_t samples) {
    sampleNearest16<RowPassSse2>(src, dst, plane, background, samples);
}

void RT_CDECL sampleColorWeightTiles8_Sse2(const SourcePlane &src, const DestinationRows &dst,
                                           const SamplingPlane &plane, const void *background, int32_t samples) {
    sampleColorWeight<RowPassSse2, uint8_t>(src, dst, plane, background, samples);
}

void RT_CDECL sampleColorWeightTiles16_Sse2(const SourcePlane &src, const DestinationRows &dst,
                                            const SamplingPlane &plane, const void *background, int32_t samples) {
    sampleColorWeight<RowPassSse2, uint16_t>(src, dst, plane, background, samples);
}

// This file's rows of the one list of variants (kernel_variants.h).
const KernelVariant kRows[] = {
    {KernelFamily::Nearest, 1, kInstructionSetSse2, &sampleNearestTiles8_Sse2, "sampleNearestTiles8_Sse2"},
    {KernelFamily::Nearest, 2, kInstructionSetSse2, &sampleNearestTiles16_Sse2, "sampleNearestTiles16_Sse2"},
    {KernelFamily::ColorWeight, 1, kInstructionSetSse2, &sampleColorWeightTiles8_Sse2, "sampleColorWeightTiles8_Sse2"},
    {KernelFamily::ColorWeight, 2, kInstructionSetSse2, &sampleColorWeightTiles16_Sse2, "sampleColorWeightTiles16_Sse2"},
};

}  // namespace

extern const KernelVariantList kSamplerVariants_Sse2 = {kRows, sizeof kRows / sizeof kRows[0]};
