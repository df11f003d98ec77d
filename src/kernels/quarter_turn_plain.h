// The scalar quarter turn, written once: the plain kernel is nothing else,
// and the tiled kernels (quarter_turn_frame.h) use it for the pixels no tile
// serves. Every destination pixel takes one source pixel, copied byte for
// byte, so the order of samples inside a pixel survives for every format
// and sample size.
//
// In an unnamed namespace for the same reason as the frame: each file that
// includes it compiles its own copy with its own instruction-set flags.
#ifndef RAWTRANSFORM_KERNELS_QUARTER_TURN_PLAIN_H
#define RAWTRANSFORM_KERNELS_QUARTER_TURN_PLAIN_H

#include <stddef.h>
#include <stdint.h>

#include "kernels/kernels.h"

namespace {

// Destination rows [rowBegin, rowEnd) x columns [columnBegin, columnEnd),
// any pixel size. Clockwise, destination row y is source column y read from
// the bottom up; counter-clockwise, destination column x is source row x
// and destination row y is source column width - 1 - y.
void turnPixelByPixel(const SourcePlane &src, const DestinationRows &dst, bool clockwise, int32_t rowBegin,
                      int32_t rowEnd, int32_t columnBegin, int32_t columnEnd) {
    const int32_t pixelBytes = src.pixelBytes;
    for (int32_t y = rowBegin; y < rowEnd; ++y) {
        uint8_t *out = dst.pixels + static_cast<ptrdiff_t>(y) * dst.rowBytes;
        const int32_t column = clockwise ? y : src.width - 1 - y;
        const uint8_t *columnTop = src.pixels + static_cast<ptrdiff_t>(column) * pixelBytes;
        for (int32_t x = columnBegin; x < columnEnd; ++x) {
            const int32_t row = clockwise ? src.height - 1 - x : x;
            const uint8_t *from = columnTop + static_cast<ptrdiff_t>(row) * src.rowBytes;
            uint8_t *to = out + static_cast<ptrdiff_t>(x) * pixelBytes;
            for (int32_t k = 0; k < pixelBytes; ++k) to[k] = from[k];
        }
    }
}

}  // namespace

#endif
