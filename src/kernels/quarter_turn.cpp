// The plain quarter turn: every destination pixel takes one source pixel,
// copied byte for byte, so the order of samples inside a pixel survives for
// every format and sample size.
#include <stddef.h>

#include "kernels/plain_kernels.h"

namespace {

void copyPixel(uint8_t *dst, const uint8_t *src, int32_t pixelBytes) {
    for (int32_t k = 0; k < pixelBytes; ++k) dst[k] = src[k];
}

const uint8_t *sourcePixel(const SourcePlane &src, int32_t column, int32_t row) {
    return src.pixels + static_cast<ptrdiff_t>(row) * src.rowBytes + static_cast<ptrdiff_t>(column) * src.pixelBytes;
}

// Clockwise, destination row i is source column i read from the bottom up;
// counter-clockwise, destination column j is source row j and destination
// row i is source column width - 1 - i.
void turnRow(const SourcePlane &src, uint8_t *dst, int32_t width, int32_t row, bool clockwise) {
    for (int32_t column = 0; column < width; ++column) {
        const uint8_t *from = clockwise ? sourcePixel(src, row, src.height - 1 - column)
                                        : sourcePixel(src, src.width - 1 - row, column);
        copyPixel(dst + static_cast<ptrdiff_t>(column) * src.pixelBytes, from, src.pixelBytes);
    }
}

}  // namespace

void RT_CDECL quarterTurn_Plain(const SourcePlane &src, const DestinationRows &dst, bool clockwise) {
    if (dst.width <= 0) return;  // no destination row address is formed for an empty row
    for (int32_t row = dst.firstRow; row < dst.firstRow + dst.rows; ++row) {
        turnRow(src, dst.pixels + static_cast<ptrdiff_t>(row) * dst.rowBytes, dst.width, row, clockwise);
    }
}
