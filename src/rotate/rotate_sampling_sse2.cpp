// Fast general-angle rotations, two source points per SSE2 register. The
// row work is in rotate_sampling_rows.h; this file supplies the points.
//
// Exactness: the lanes do the plain workers' operations in the same order
// (j + minX, then sinY + cosA x X and cosY - sinA x X, each product rounded
// on its own; no fused multiply-add exists in SSE2). cvttpd truncates toward
// zero like the plain conversion and gives INT32_MIN for a point that is not
// a number or beyond the 32-bit range, which the rows treat as outside.
#include <emmintrin.h>

#include "rotate/rotate_fast_workers.h"
#include "rotate/rotate_sampling_rows.h"

namespace {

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
    // scale truncated. A coordinate the plain workers refuse to convert (not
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

}  // namespace

int32_t RT_STDCALL rotateRowsNearest8Sse2(RowSlice *slice) { return runNearest<PointsSse2, uint8_t>(slice); }
int32_t RT_STDCALL rotateRowsNearest16Sse2(RowSlice *slice) { return runNearest<PointsSse2, uint16_t>(slice); }
int32_t RT_STDCALL rotateRowsColorWeight8Sse2(RowSlice *slice) { return runBlend<PointsSse2, uint8_t>(slice); }
int32_t RT_STDCALL rotateRowsColorWeight16Sse2(RowSlice *slice) { return runBlend<PointsSse2, uint16_t>(slice); }

