// The nearest part of the tiled samplers: the copy of a tile row from the
// source addresses its RowPass computes, and the entry by pixel size.
// Internal linkage, as the frame: each instruction-set file keeps its own copy.
#ifndef RAWTRANSFORM_KERNELS_SAMPLE_ROWS_NEAREST_H
#define RAWTRANSFORM_KERNELS_SAMPLE_ROWS_NEAREST_H

#include "kernels/sample_rows_frame.h"

namespace {

// Copies one source pixel, or the background, to each destination pixel, by gathering a row of
// addresses first and then copying through them. The sampleNearest8 and sampleNearest16 entries
// turn their arguments into a Call, and the bytes to copy select a template instance, so the pixel
// loops work with a constant size. sampleNearest then walks the tiles: the column terms are
// computed once per tile, and for each row RowPass fills the address array before copyNearestRun
// reads it. Addresses are plain 32-bit numbers, and background pixels are addresses too, so the
// copy needs no edge test.
inline const uint8_t *at(uint32_t address) { return reinterpret_cast<const uint8_t *>(static_cast<uintptr_t>(address)); }

// Pixels of 3 and 6 bytes are read as 4 and 8: a source pixel is read so
// only when the pixel after it lies in the same source row (see
// nearestInsideHigh).
inline __m128i loadThree(uint32_t address) { return _mm_cvtsi32_si128(static_cast<int>(load32(at(address)))); }

inline __m128i loadTwoSixes(uint32_t first, uint32_t second) {
    const __m128d low = _mm_castsi128_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(at(first))));
    return _mm_castpd_si128(_mm_loadh_pd(low, reinterpret_cast<const double *>(at(second))));
}

// Copies the pixels of a tile row from their addresses. Packed: the pixel
// is all samples (copiedBytes == pixelBytes), so whole vectors of pixels
// can be stored. WideReads: every address is a source pixel's, with
// another pixel after it in its row (inside tiles of pixels of 3 or 6
// bytes).
template <int Bytes, bool Packed, bool WideReads>
void copyNearestRun(const Call &call, uint8_t *dst, const uint32_t *addresses, int32_t count) {
    int32_t k = 0;
    if (Packed && WideReads && Bytes == 3) {
        for (; k + 4 <= count; k += 4) {
            const uint32_t *a = addresses + k;
            const __m128i v = _mm_unpacklo_epi64(_mm_unpacklo_epi32(loadThree(a[0]), loadThree(a[1])),
                                                 _mm_unpacklo_epi32(loadThree(a[2]), loadThree(a[3])));
            store12(dst + k * 3, packThrees(v));
        }
    } else if (Packed && WideReads && Bytes == 6) {
        for (; k + 2 <= count; k += 2) store12(dst + k * 6, packSixes(loadTwoSixes(addresses[k], addresses[k + 1])));
    } else if (Packed && Bytes == 4) {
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

// Whether the pixels of inside tiles are read wide (copyNearestRun).
template <int Bytes, bool Packed>
constexpr bool readsWide() {
    return Packed && (Bytes == 3 || Bytes == 6);
}

// The highest x coordinate of an inside tile: a pixel is inside when -1 <
// coordinate < size; pixels read wide need one more pixel after them in the
// row.
template <int Bytes, bool Packed>
double nearestInsideHigh(double width) {
    return readsWide<Bytes, Packed>() ? width - 1.5 : width - 0.5;
}

template <class RowPass, int Bytes, bool Packed>
void sampleNearest(const Call &call, int32_t width, int32_t firstRow, int32_t endRow) {
    alignas(16) uint32_t addresses[kTileColumns + kLaneSlack];
    const double w = call.srcWidth, h = call.srcHeight;
    const AxisBounds bx = {-0.5, nearestInsideHigh<Bytes, Packed>(w), -1.5, w + 0.5};
    const AxisBounds by = {-0.5, h - 0.5, -1.5, h + 0.5};
    auto fill = [&](int32_t c0, int32_t c1, int32_t r0, int32_t r1) { fillBackgroundTile<Bytes, Packed>(call, c0, c1, r0, r1); };
    ColumnTerms terms;
    const Lookahead ahead = lookaheadOf(call);
    auto rows = [&](int32_t c0, int32_t c1, int32_t r0, int32_t r1, bool allInside) {
        columnTermsOf(call, c0, c1, &terms);
        for (int32_t row = r0; row < r1; ++row) {
            if (allInside) {
                RowPass::template nearestAddresses<true>(call, row, c1 - c0, terms, addresses);
            } else {
                RowPass::template nearestAddresses<false>(call, row, c1 - c0, terms, addresses);
            }
            // Inside tiles only: the edges are a small part of a large picture.
            if (ahead.every > 0 && allInside) fetchAhead(call, ahead, c0, c1, r0, r1, row, width, 0, addresses);
            uint8_t *dst = destinationPixel(call, c0, row);
            if constexpr (readsWide<Bytes, Packed>()) {
                if (allInside) {
                    copyNearestRun<Bytes, Packed, true>(call, dst, addresses, c1 - c0);
                    continue;
                }
            }
            copyNearestRun<Bytes, Packed, false>(call, dst, addresses, c1 - c0);
        }
    };
    visitTiles(call, width, firstRow, endRow, bx, by, fill, rows);
}

template <class RowPass, int Bytes>
void nearestOf(const Call &call, const DestinationRows &dst) {
    const int32_t endRow = dst.firstRow + dst.rows;
    // callOf also sets the width to 0 for null pixels or an empty height, so this one test keeps
    // RowPass from forming addresses in a source without pixels.
    if (call.srcWidth == 0) return fillAllBackground<Bytes>(call, dst);
    if (Bytes == call.pixelBytes) {
        sampleNearest<RowPass, Bytes, true>(call, dst.width, dst.firstRow, endRow);
    } else {
        sampleNearest<RowPass, Bytes, false>(call, dst.width, dst.firstRow, endRow);
    }
}


template <class RowPass>
void sampleNearest8(const SourcePlane &src, const DestinationRows &dst, const SamplingPlane &plane,
                    const void *background, int32_t samples) {
    Call call;
    // On false the Call is left unfilled and nothing is written.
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
    // Samples that do not fit the pixel are dropped: 4 samples in a 6-byte pixel become 6 / 2 = 3,
    // so 6 bytes are copied.
    if (!callOf(src, dst, plane, background, samples, 2, &call)) return;
    switch (call.copiedBytes) {
        case 2: return nearestOf<RowPass, 2>(call, dst);
        case 4: return nearestOf<RowPass, 4>(call, dst);
        case 6: return nearestOf<RowPass, 6>(call, dst);
        default: return nearestOf<RowPass, 8>(call, dst);
    }
}

}  // namespace

#endif
