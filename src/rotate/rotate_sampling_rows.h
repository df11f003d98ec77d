// The row work of the fast sampling workers, shared by the SSE2 and the AVX2
// files. Each of those supplies a Points type that computes the source
// points of a run of destination pixels several at a time; everything else
// is here.
//
// Internal linkage on purpose: the two files are built for different
// instruction sets, and each must keep its own copy of these functions.
//
// What makes these exact: the source point of every pixel is formed with the
// same double operations as in rotate_sampling.h (j + minX, the four rounded
// products, then the sum and the difference), only several lanes at a time,
// and the truncations reproduce the plain workers' guarded conversions (see
// the Points types). Nothing below changes a value the plain workers compute.
//
// What makes them fast: destination rows go in groups of up to 16, cut into
// short runs of columns, so the run's source area stays in cache and its
// pages in the TLB while the group's rows revisit it; and a pixel whose four
// neighbours all lie inside the source skips every edge test.
#ifndef RAWTRANSFORM_ROTATE_ROTATE_SAMPLING_ROWS_H
#define RAWTRANSFORM_ROTATE_ROTATE_SAMPLING_ROWS_H

#include <emmintrin.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "filterbase/row_worker_frame.h"
#include "rotate/rotate_job.h"

namespace {

// Destination columns per run, and destination rows per group.
const int32_t kRunColumns = 32;
const int32_t kSamplingGroupRows = kMaxRowGroup;
// Room for the lanes a Points type may fill beyond the run.
const int32_t kRunSlack = 8;

// What a row's source points share: the row's two products and the
// per-column terms.
struct RowPlane {
    double sinY;  // sinA x (row + minY)
    double cosY;  // cosA x (row + minY)
    double cosA;
    double sinA;
    double minX;
};

inline RowPlane rowPlaneOf(const RotateJob &job, int32_t row) {
    const double planeY = static_cast<double>(row) + job.minY;
    const double c = job.cosA;
    const double s = job.sinA;
    return RowPlane{s * planeY, c * planeY, c, s, job.minX};
}

// The cell of one axis for a run of pixels: `near` is the coordinate rounded
// down (INT32_MIN for a coordinate the plain workers do not convert, which
// puts the whole cell outside), `weight` the share of the scale that `near`
// gets.
struct RunCells {
    int32_t nearX[kRunColumns + kRunSlack];
    int32_t nearY[kRunColumns + kRunSlack];
    int32_t weightX[kRunColumns + kRunSlack];
    int32_t weightY[kRunColumns + kRunSlack];
};

struct RunIndices {
    int32_t x[kRunColumns + kRunSlack];
    int32_t y[kRunColumns + kRunSlack];
};

inline bool indexInside(int32_t index, int32_t size) {
    // A negative index, INT32_MIN from an unconvertible point included,
    // becomes a large unsigned value.
    return static_cast<uint32_t>(index) < static_cast<uint32_t>(size);
}

// Bytes == 0: a size known only at run time.
template <int Bytes>
inline void copyBytes(uint8_t *dst, const uint8_t *src, int32_t bytes) {
    if (Bytes != 0) {
        memcpy(dst, src, Bytes);
    } else {
        memcpy(dst, src, static_cast<size_t>(bytes));
    }
}

// --- nearest sample ---

template <class Points, int CopyBytes>
void nearestRows(const RotateJob &job, int32_t firstRow, int32_t rows, const uint8_t *background, int32_t copied) {
    const RowJobHeader &h = job.header;
    const int32_t stride = job.pixelBytes;
    RunIndices run;
    for (int32_t first = 0; first < h.width; first += kRunColumns) {
        const int32_t count = h.width - first < kRunColumns ? h.width - first : kRunColumns;
        for (int32_t row = firstRow; row < firstRow + rows; ++row) {
            Points::indices(rowPlaneOf(job, row), first, count, run.x, run.y);
            uint8_t *dst = h.dstPixels + static_cast<ptrdiff_t>(row) * h.dstRowBytes +
                           static_cast<ptrdiff_t>(first) * stride;
            for (int32_t k = 0; k < count; ++k, dst += stride) {
                const int32_t x = run.x[k], y = run.y[k];
                const uint8_t *from = background;
                if (indexInside(x, job.srcWidth) && indexInside(y, job.srcHeight)) {
                    from = h.srcPixels + static_cast<ptrdiff_t>(y) * h.srcRowBytes + static_cast<ptrdiff_t>(x) * stride;
                }
                copyBytes<CopyBytes>(dst, from, copied);
            }
        }
    }
}

// The plain workers copy min(pixelBytes / sample size, 4) samples of each
// pixel; so do these.
template <typename Sample>
inline int32_t copiedSamples(const RotateJob &job) {
    const int32_t samples = job.pixelBytes / static_cast<int32_t>(sizeof(Sample));
    if (samples < 0) return 0;
    return samples < kMaxSamplesPerPixel ? samples : kMaxSamplesPerPixel;
}

template <typename Sample>
inline const uint8_t *backgroundBytes(const RotateJob &job);
template <>
inline const uint8_t *backgroundBytes<uint8_t>(const RotateJob &job) {
    return job.background8;
}
template <>
inline const uint8_t *backgroundBytes<uint16_t>(const RotateJob &job) {
    return reinterpret_cast<const uint8_t *>(job.background16);
}

template <class Points, typename Sample>
void nearestGroup(const RotateJob &job, int32_t firstRow, int32_t rows) {
    const int32_t copied = copiedSamples<Sample>(job) * static_cast<int32_t>(sizeof(Sample));
    const uint8_t *background = backgroundBytes<Sample>(job);
    switch (copied) {
        case 0: return;
        case 1: return nearestRows<Points, 1>(job, firstRow, rows, background, copied);
        case 2: return nearestRows<Points, 2>(job, firstRow, rows, background, copied);
        case 3: return nearestRows<Points, 3>(job, firstRow, rows, background, copied);
        case 4: return nearestRows<Points, 4>(job, firstRow, rows, background, copied);
        case 6: return nearestRows<Points, 6>(job, firstRow, rows, background, copied);
        case 8: return nearestRows<Points, 8>(job, firstRow, rows, background, copied);
        default: return nearestRows<Points, 0>(job, firstRow, rows, background, copied);
    }
}

// --- colour weight ---

// The four neighbours of a cell, each the source pixel or the background,
// gathered row by row as the plain workers do.
struct Neighbours {
    const uint8_t *p00, *p10, *p01, *p11;
};

inline Neighbours edgeNeighbours(const RotateJob &job, int32_t x0, int32_t y0, const uint8_t *background) {
    const RowJobHeader &h = job.header;
    const int32_t x1 = x0 + 1, y1 = y0 + 1;
    const bool leftInside = indexInside(x0, job.srcWidth);
    const bool rightInside = indexInside(x1, job.srcWidth);
    Neighbours n = {background, background, background, background};
    // Addresses are formed only for rows and columns inside the source.
    if (indexInside(y0, job.srcHeight)) {
        const uint8_t *top = h.srcPixels + static_cast<ptrdiff_t>(y0) * h.srcRowBytes;
        if (leftInside) n.p00 = top + static_cast<ptrdiff_t>(x0) * job.pixelBytes;
        if (rightInside) n.p10 = top + static_cast<ptrdiff_t>(x1) * job.pixelBytes;
    }
    if (indexInside(y1, job.srcHeight)) {
        const uint8_t *bottom = h.srcPixels + static_cast<ptrdiff_t>(y1) * h.srcRowBytes;
        if (leftInside) n.p01 = bottom + static_cast<ptrdiff_t>(x0) * job.pixelBytes;
        if (rightInside) n.p11 = bottom + static_cast<ptrdiff_t>(x1) * job.pixelBytes;
    }
    return n;
}

// One-byte samples, up to four per pixel, in 16-bit lanes: a sample times a
// weight is at most 255 x 256, and the two products of a blend sum to at
// most 255 x 256 as the weights sum to 256, so no lane ever wraps and every
// shift drops the same fraction as the plain workers' 32-bit arithmetic.
template <int Samples>
inline __m128i loadSamples8(const uint8_t *p) {
    uint32_t word = 0;
    memcpy(&word, p, Samples);
    return _mm_cvtsi32_si128(static_cast<int>(word));
}

template <int Samples>
inline void blend8(uint8_t *dst, const Neighbours &n, int32_t wx0, int32_t wy0) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i wx = _mm_unpacklo_epi64(_mm_set1_epi16(static_cast<short>(wx0)),
                                          _mm_set1_epi16(static_cast<short>(256 - wx0)));
    const __m128i wy = _mm_unpacklo_epi64(_mm_set1_epi16(static_cast<short>(wy0)),
                                          _mm_set1_epi16(static_cast<short>(256 - wy0)));
    // Lanes 0-3: the left pixel's samples, lanes 4-7: the right pixel's.
    const __m128i top = _mm_unpacklo_epi8(_mm_unpacklo_epi32(loadSamples8<Samples>(n.p00), loadSamples8<Samples>(n.p10)), zero);
    const __m128i bottom =
        _mm_unpacklo_epi8(_mm_unpacklo_epi32(loadSamples8<Samples>(n.p01), loadSamples8<Samples>(n.p11)), zero);
    const __m128i topWeighted = _mm_mullo_epi16(top, wx);
    const __m128i bottomWeighted = _mm_mullo_epi16(bottom, wx);
    // Lanes 0-3: top, lanes 4-7: bottom.
    __m128i rows = _mm_add_epi16(_mm_unpacklo_epi64(topWeighted, bottomWeighted),
                                 _mm_unpackhi_epi64(topWeighted, bottomWeighted));
    rows = _mm_mullo_epi16(_mm_srli_epi16(rows, 8), wy);
    const __m128i value = _mm_srli_epi16(_mm_add_epi16(rows, _mm_srli_si128(rows, 8)), 8);
    const uint32_t word = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(value, value)));
    memcpy(dst, &word, Samples);
}

// Two-byte samples: the products need 32 bits (65535 x 65536), as in the
// plain workers.
template <int Samples>
inline void blend16(uint8_t *dst, const Neighbours &n, int32_t wx0, int32_t wy0) {
    uint16_t a[Samples], b[Samples], c[Samples], d[Samples], out[Samples];
    memcpy(a, n.p00, sizeof a);
    memcpy(b, n.p10, sizeof b);
    memcpy(c, n.p01, sizeof c);
    memcpy(d, n.p11, sizeof d);
    const uint32_t x0 = static_cast<uint32_t>(wx0), x1 = 65536u - x0;
    const uint32_t y0 = static_cast<uint32_t>(wy0), y1 = 65536u - y0;
    for (int s = 0; s < Samples; ++s) {
        const uint32_t top = (a[s] * x0 + b[s] * x1) >> 16;
        const uint32_t bottom = (c[s] * x0 + d[s] * x1) >> 16;
        out[s] = static_cast<uint16_t>((top * y0 + bottom * y1) >> 16);
    }
    memcpy(dst, out, sizeof out);
}

template <typename Sample, int Samples>
inline void blendPixel(uint8_t *dst, const Neighbours &n, int32_t wx0, int32_t wy0) {
    if (sizeof(Sample) == 1) {
        blend8<Samples>(dst, n, wx0, wy0);
    } else {
        blend16<Samples>(dst, n, wx0, wy0);
    }
}

template <typename Sample>
struct WeightScale;
template <>
struct WeightScale<uint8_t> {
    static constexpr double kScale = 256.0;
};
template <>
struct WeightScale<uint16_t> {
    static constexpr double kScale = 65536.0;
};

template <class Points, typename Sample, int Samples>
void blendRows(const RotateJob &job, int32_t firstRow, int32_t rows) {
    const RowJobHeader &h = job.header;
    const int32_t stride = job.pixelBytes;
    const int32_t copied = Samples * static_cast<int32_t>(sizeof(Sample));
    const uint8_t *background = backgroundBytes<Sample>(job);
    RunCells run;
    for (int32_t first = 0; first < h.width; first += kRunColumns) {
        const int32_t count = h.width - first < kRunColumns ? h.width - first : kRunColumns;
        for (int32_t row = firstRow; row < firstRow + rows; ++row) {
            Points::cells(rowPlaneOf(job, row), first, count, WeightScale<Sample>::kScale, &run);
            uint8_t *dst = h.dstPixels + static_cast<ptrdiff_t>(row) * h.dstRowBytes +
                           static_cast<ptrdiff_t>(first) * stride;
            for (int32_t k = 0; k < count; ++k, dst += stride) {
                const int32_t x0 = run.nearX[k], y0 = run.nearY[k];
                // x0 + 1 cannot wrap: an unconvertible point has INT32_MIN.
                const int32_t x1 = x0 + 1, y1 = y0 + 1;
                if (x1 < 0 || x0 >= job.srcWidth || y1 < 0 || y0 >= job.srcHeight) {
                    // Four background neighbours blend to the background exactly.
                    copyBytes<0>(dst, background, copied);
                    continue;
                }
                Neighbours n;
                if (x0 >= 0 && x1 < job.srcWidth && y0 >= 0 && y1 < job.srcHeight) {
                    n.p00 = h.srcPixels + static_cast<ptrdiff_t>(y0) * h.srcRowBytes + static_cast<ptrdiff_t>(x0) * stride;
                    n.p10 = n.p00 + stride;
                    n.p01 = n.p00 + h.srcRowBytes;
                    n.p11 = n.p01 + stride;
                } else {
                    n = edgeNeighbours(job, x0, y0, background);
                }
                blendPixel<Sample, Samples>(dst, n, run.weightX[k], run.weightY[k]);
            }
        }
    }
}

template <class Points, typename Sample>
void blendGroup(const RotateJob &job, int32_t firstRow, int32_t rows) {
    switch (copiedSamples<Sample>(job)) {
        case 1: return blendRows<Points, Sample, 1>(job, firstRow, rows);
        case 2: return blendRows<Points, Sample, 2>(job, firstRow, rows);
        case 3: return blendRows<Points, Sample, 3>(job, firstRow, rows);
        case 4: return blendRows<Points, Sample, 4>(job, firstRow, rows);
        default: return;
    }
}

template <class Points, typename Sample>
int32_t runNearest(RowSlice *slice) {
    return runRowGroupWorkerFrame<RotateJob>(slice, kSamplingGroupRows, nearestGroup<Points, Sample>);
}

template <class Points, typename Sample>
int32_t runBlend(RowSlice *slice) {
    return runRowGroupWorkerFrame<RotateJob>(slice, kSamplingGroupRows, blendGroup<Points, Sample>);
}

}  // namespace

#endif
