// The SSE2 kernels (every target has SSE2): mirrors of 3- and 6-byte pixels
// a whole pixel at a time; samplers with two source points per register;
// and the table entries of the SSE2 files named for one family (the tiled
// quarter turns, the whole-line mirrors and exchanges). Each writes exactly
// what its plain twin writes.
#include <emmintrin.h>
#include <stddef.h>
#include <string.h>

#include "kernels/kernel_install.h"
#include "kernels/mirror_pixels.h"
#include "kernels/mirror_rows_fast.h"
#include "kernels/quarter_turn_tiles.h"
#include "kernels/sample_runs.h"

namespace {

// --- mirrors of 3- and 6-byte pixels ---

template <int Bytes>
void RT_CDECL mirrorPixels_Sse2(const uint8_t *srcA, const uint8_t *srcB, uint8_t *dstA, uint8_t *dstB,
                                int32_t width, int32_t, StoreMode) {
    mirrorPixelsOf<Bytes>(srcA, srcB, dstA, dstB, width);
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
    table->mirrorRows[1] = &mirrorRows1_Sse2;
    table->mirrorRows[2] = &mirrorRows2_Sse2;
    table->mirrorRows[3] = &mirrorPixels_Sse2<3>;
    table->mirrorRows[4] = &mirrorRows4_Sse2;
    table->mirrorRows[6] = &mirrorPixels_Sse2<6>;
    table->mirrorRows[8] = &mirrorRows8_Sse2;
    table->exchangeRows = &exchangeRows_Sse2;
    // Other pixel sizes (no real format has them) keep the plain turn.
    table->quarterTurn[1] = &quarterTurnTiles1_Sse2;
    table->quarterTurn[2] = &quarterTurnTiles2_Sse2;
    table->quarterTurn[3] = &quarterTurnTiles3_Sse2;
    table->quarterTurn[4] = &quarterTurnTiles4_Sse2;
    table->quarterTurn[6] = &quarterTurnTiles6_Sse2;
    table->quarterTurn[8] = &quarterTurnTiles8_Sse2;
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
