// The AVX2 kernels, installed where the processor has AVX2: samplers with
// four source points per register. Built with AVX2 and never with FMA: each
// product is rounded before the sum, as in the plain samplers. The row work
// is in sample_runs.h; this file supplies the points, with the same
// operations and truncations as the SSE2 points, four lanes wide.
#include <immintrin.h>

#include "kernels/kernel_install.h"
#include "kernels/mirror_rows_fast.h"
#include "kernels/quarter_turn_tiles.h"
#include "kernels/sample_runs.h"

namespace {

struct PointsAvx2 {
    struct Lanes {
        __m256d x;
        __m256d y;
    };

    static Lanes pointsAt(const RowPlane &p, int32_t column) {
        const __m128i columns = _mm_add_epi32(_mm_set1_epi32(column), _mm_setr_epi32(0, 1, 2, 3));
        const __m256d planeX = _mm256_add_pd(_mm256_cvtepi32_pd(columns), _mm256_set1_pd(p.minX));
        const __m256d cosX = _mm256_mul_pd(_mm256_set1_pd(p.cosA), planeX);
        const __m256d sinX = _mm256_mul_pd(_mm256_set1_pd(p.sinA), planeX);
        return Lanes{_mm256_add_pd(_mm256_set1_pd(p.sinY), cosX), _mm256_sub_pd(_mm256_set1_pd(p.cosY), sinX)};
    }

    static void indices(const RowPlane &p, int32_t first, int32_t count, int32_t *x, int32_t *y) {
        for (int32_t k = 0; k < count; k += 4) {
            const Lanes point = pointsAt(p, first + k);
            _mm_storeu_si128(reinterpret_cast<__m128i *>(x + k), _mm256_cvttpd_epi32(point.x));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(y + k), _mm256_cvttpd_epi32(point.y));
        }
    }

    // As PointsSse2::axis: near rounded down, INT32_MIN where the plain
    // samplers refuse to convert; weight (near + 1 - coordinate) x scale.
    static void axis(__m256d coordinate, __m256d scale, int32_t *nearOut, int32_t *weightOut) {
        const __m256d one = _mm256_set1_pd(1.0);
        const __m128i truncated = _mm256_cvttpd_epi32(coordinate);
        const __m256d below = _mm256_and_pd(_mm256_cmp_pd(coordinate, _mm256_setzero_pd(), _CMP_LT_OQ), one);
        const __m256d nearD = _mm256_sub_pd(_mm256_cvtepi32_pd(truncated), below);
        const __m256d farDistance = _mm256_sub_pd(_mm256_add_pd(nearD, one), coordinate);
        const __m128i weight = _mm256_cvttpd_epi32(_mm256_mul_pd(farDistance, scale));
        const __m128i refused = _mm_or_si128(_mm_cmpeq_epi32(truncated, _mm_set1_epi32(INT32_MIN)),
                                             _mm_cmpeq_epi32(truncated, _mm_set1_epi32(INT32_MAX)));
        const __m128i nearI = _mm_blendv_epi8(_mm256_cvttpd_epi32(nearD), _mm_set1_epi32(INT32_MIN), refused);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(nearOut), nearI);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(weightOut), weight);
    }

    static void cells(const RowPlane &p, int32_t first, int32_t count, double scale, RunCells *run) {
        const __m256d scaleV = _mm256_set1_pd(scale);
        for (int32_t k = 0; k < count; k += 4) {
            const Lanes point = pointsAt(p, first + k);
            axis(point.x, scaleV, run->nearX + k, run->weightX + k);
            axis(point.y, scaleV, run->nearY + k, run->weightY + k);
        }
    }
};

template <typename Sample, int Samples>
void RT_CDECL nearest_Avx2(const SourcePlane &src, const DestinationRows &dst, const SamplingPlane &plane,
                           const void *background, int32_t) {
    nearestRuns<PointsAvx2, Samples * static_cast<int>(sizeof(Sample))>(src, dst, plane, background);
}

template <typename Sample, int Samples>
void RT_CDECL colorWeight_Avx2(const SourcePlane &src, const DestinationRows &dst, const SamplingPlane &plane,
                               const void *background, int32_t) {
    colorWeightRuns<PointsAvx2, Sample, Samples>(src, dst, plane, background);
}

}  // namespace

void installKernels_Avx2(KernelTable *table) {
    // Grey and 2-byte turns are no faster in 32-byte registers.
    table->quarterTurn[4] = &quarterTurnTiles4_Avx2;
    table->quarterTurn[8] = &quarterTurnTiles8_Avx2;
    table->exchangeRows = &exchangeRows_Avx2;
    table->nearest8[1] = &nearest_Avx2<uint8_t, 1>;
    table->nearest8[2] = &nearest_Avx2<uint8_t, 2>;
    table->nearest8[3] = &nearest_Avx2<uint8_t, 3>;
    table->nearest8[4] = &nearest_Avx2<uint8_t, 4>;
    table->nearest16[1] = &nearest_Avx2<uint16_t, 1>;
    table->nearest16[2] = &nearest_Avx2<uint16_t, 2>;
    table->nearest16[3] = &nearest_Avx2<uint16_t, 3>;
    table->nearest16[4] = &nearest_Avx2<uint16_t, 4>;
    table->colorWeight8[1] = &colorWeight_Avx2<uint8_t, 1>;
    table->colorWeight8[2] = &colorWeight_Avx2<uint8_t, 2>;
    table->colorWeight8[3] = &colorWeight_Avx2<uint8_t, 3>;
    table->colorWeight8[4] = &colorWeight_Avx2<uint8_t, 4>;
    table->colorWeight16[1] = &colorWeight_Avx2<uint16_t, 1>;
    table->colorWeight16[2] = &colorWeight_Avx2<uint16_t, 2>;
    table->colorWeight16[3] = &colorWeight_Avx2<uint16_t, 3>;
    table->colorWeight16[4] = &colorWeight_Avx2<uint16_t, 4>;
}
