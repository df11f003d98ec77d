// The row work of the fast samplers, shared by the instruction-set files
// that compute source points several at a time. Each of those supplies a
// Points type (indices and cells of a run of destination pixels); everything
// else is here.
//
// Internal linkage on purpose: each instruction-set file that includes this
// keeps its own copy, compiled for its own set (a shared inline copy could
// be one built for a set the processor lacks).
//
// What makes these exact: the source point of every pixel is formed with the
// same double operations as in sample_point.h (j + minX, the four rounded
// products, then the sum and the difference), only several lanes at a time,
// and the truncations reproduce the plain samplers' guarded conversions (see
// the Points types). Nothing below changes a value the plain samplers compute.
//
// What makes them fast: destination rows go in bands of up to 16, cut into
// short runs of columns, so the run's source area stays in cache and its
// pages in the TLB while the band's rows revisit it; and a pixel whose four
// neighbours all lie inside the source skips every edge test.
#ifndef RAWTRANSFORM_KERNELS_SAMPLE_RUNS_H
#define RAWTRANSFORM_KERNELS_SAMPLE_RUNS_H

#include <emmintrin.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "kernels/kernels.h"

namespace {

// Destination columns per run, and destination rows per band.
const int32_t kRunColumns = 32;
const int32_t kSamplingBand = 16;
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

inline RowPlane rowPlaneOf(const SamplingPlane &plane, int32_t row) {
    const double planeY = static_cast<double>(row) + plane.minY;
    const double c = plane.cosA;
    const double s = plane.sinA;
    return RowPlane{s * planeY, c * planeY, c, s, plane.minX};
}

// The cell of one axis for a run of pixels: `near` is the coordinate rounded
// down (INT32_MIN for a coordinate the plain samplers do not convert, which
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

// Calls bandRows(firstRow, rows) for the destination rows in bands.
template <typename BandRows>
inline void forEachBand(const DestinationRows &dst, BandRows bandRows) {
    if (dst.width <= 0) return;  // nothing to write: no address is formed
    const int32_t end = dst.firstRow + dst.rows;
    for (int32_t row = dst.firstRow; row < end; row += kSamplingBand) {
        bandRows(row, end - row < kSamplingBand ? end - row : kSamplingBand);
    }
}

// --- nearest sample ---

template <class Points, int CopyBytes>
void nearestBand(const SourcePlane &src, const DestinationRows &dst, const SamplingPlane &plane,
                 const uint8_t *background, int32_t firstRow, int32_t rows) {
    const int32_t stride = dst.pixelBytes;
    RunIndices run;
    for (int32_t first = 0; first < dst.width; first += kRunColumns) {
        const int32_t count = dst.width - first < kRunColumns ? dst.width - first : kRunColumns;
        for (int32_t row = firstRow; row < firstRow + rows; ++row) {
            Points::indices(rowPlaneOf(plane, row), first, count, run.x, run.y);
            uint8_t *to = dst.pixels + static_cast<ptrdiff_t>(row) * dst.rowBytes + static_cast<ptrdiff_t>(first) * stride;
            for (int32_t k = 0; k < count; ++k, to += stride) {
                const int32_t x = run.x[k], y = run.y[k];
                const uint8_t *from = background;
                if (indexInside(x, src.width) && indexInside(y, src.height)) {
                    from = src.pixels + static_cast<ptrdiff_t>(y) * src.rowBytes + static_cast<ptrdiff_t>(x) * stride;
                }
                memcpy(to, from, CopyBytes);
            }
        }
    }
}

template <class Points, int CopyBytes>
void nearestRuns(const SourcePlane &src, const DestinationRows &dst, const SamplingPlane &plane,
                 const void *background) {
    const uint8_t *bytes = static_cast<const uint8_t *>(background);
    forEachBand(dst, [&](int32_t firstRow, int32_t rows) {
        nearestBand<Points, CopyBytes>(src, dst, plane, bytes, firstRow, rows);
    });
}

// --- colour weight ---

// The four neighbours of a cell, each the source pixel or the background,
// gathered row by row as the plain samplers do.
struct Neighbours {
    const uint8_t *p00, *p10, *p01, *p11;
};

inline Neighbours edgeNeighbours(const SourcePlane &src, int32_t x0, int32_t y0, const uint8_t *background) {
    const int32_t x1 = x0 + 1, y1 = y0 + 1;
    const bool leftInside = indexInside(x0, src.width);
    const bool rightInside = indexInside(x1, src.width);
    Neighbours n = {background, background, background, background};
    // Addresses are formed only for rows and columns inside the source.
    if (indexInside(y0, src.height)) {
        const uint8_t *top = src.pixels + static_cast<ptrdiff_t>(y0) * src.rowBytes;
        if (leftInside) n.p00 = top + static_cast<ptrdiff_t>(x0) * src.pixelBytes;
        if (rightInside) n.p10 = top + static_cast<ptrdiff_t>(x1) * src.pixelBytes;
    }
    if (indexInside(y1, src.height)) {
        const uint8_t *bottom = src.pixels + static_cast<ptrdiff_t>(y1) * src.rowBytes;
        if (leftInside) n.p01 = bottom + static_cast<ptrdiff_t>(x0) * src.pixelBytes;
        if (rightInside) n.p11 = bottom + static_cast<ptrdiff_t>(x1) * src.pixelBytes;
    }
    return n;
}

// One-byte samples, up to four per pixel, in 16-bit lanes: a sample times a
// weight is at most 255 x 256, and the two products of a weighing sum to at
// most 255 x 256 as the weights sum to 256, so no lane ever wraps and every
// shift drops the same fraction as the plain samplers' 32-bit arithmetic.
template <int Samples>
inline __m128i loadSamples8(const uint8_t *p) {
    uint32_t word = 0;
    memcpy(&word, p, Samples);
    return _mm_cvtsi32_si128(static_cast<int>(word));
}

template <int Samples>
inline void weigh8(uint8_t *dst, const Neighbours &n, int32_t wx0, int32_t wy0) {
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
// plain samplers.
template <int Samples>
inline void weigh16(uint8_t *dst, const Neighbours &n, int32_t wx0, int32_t wy0) {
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
inline void weighPixel(uint8_t *dst, const Neighbours &n, int32_t wx0, int32_t wy0) {
    if (sizeof(Sample) == 1) {
        weigh8<Samples>(dst, n, wx0, wy0);
    } else {
        weigh16<Samples>(dst, n, wx0, wy0);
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
void colorWeightBand(const SourcePlane &src, const DestinationRows &dst, const SamplingPlane &plane,
                     const uint8_t *background, int32_t firstRow, int32_t rows) {
    const int32_t stride = dst.pixelBytes;
    const int32_t copied = Samples * static_cast<int32_t>(sizeof(Sample));
    RunCells run;
    for (int32_t first = 0; first < dst.width; first += kRunColumns) {
        const int32_t count = dst.width - first < kRunColumns ? dst.width - first : kRunColumns;
        for (int32_t row = firstRow; row < firstRow + rows; ++row) {
            Points::cells(rowPlaneOf(plane, row), first, count, WeightScale<Sample>::kScale, &run);
            uint8_t *to = dst.pixels + static_cast<ptrdiff_t>(row) * dst.rowBytes + static_cast<ptrdiff_t>(first) * stride;
            for (int32_t k = 0; k < count; ++k, to += stride) {
                const int32_t x0 = run.nearX[k], y0 = run.nearY[k];
                // x0 + 1 cannot wrap: an unconvertible point has INT32_MIN.
                const int32_t x1 = x0 + 1, y1 = y0 + 1;
                if (x1 < 0 || x0 >= src.width || y1 < 0 || y0 >= src.height) {
                    // Four background neighbours weigh to the background exactly.
                    memcpy(to, background, static_cast<size_t>(copied));
                    continue;
                }
                Neighbours n;
                if (x0 >= 0 && x1 < src.width && y0 >= 0 && y1 < src.height) {
                    n.p00 = src.pixels + static_cast<ptrdiff_t>(y0) * src.rowBytes + static_cast<ptrdiff_t>(x0) * stride;
                    n.p10 = n.p00 + stride;
                    n.p01 = n.p00 + src.rowBytes;
                    n.p11 = n.p01 + stride;
                } else {
                    n = edgeNeighbours(src, x0, y0, background);
                }
                weighPixel<Sample, Samples>(to, n, run.weightX[k], run.weightY[k]);
            }
        }
    }
}

template <class Points, typename Sample, int Samples>
void colorWeightRuns(const SourcePlane &src, const DestinationRows &dst, const SamplingPlane &plane,
                     const void *background) {
    const uint8_t *bytes = static_cast<const uint8_t *>(background);
    forEachBand(dst, [&](int32_t firstRow, int32_t rows) {
        colorWeightBand<Points, Sample, Samples>(src, dst, plane, bytes, firstRow, rows);
    });
}

}  // namespace

#endif
