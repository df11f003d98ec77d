// Pixels where they already are: the rows of a RawBitmap or of an Image,
// seen without copying them. The codecs read into and write from these, so
// that a large picture is held once as the source bitmap and once as the
// result, never a third time.
#ifndef RAWTRANSFORM_TOOL_PIXEL_ROWS_H
#define RAWTRANSFORM_TOOL_PIXEL_ROWS_H

#include <stddef.h>
#include <stdint.h>

#include <functional>

#include "tools/rawtransform/codecs/image.h"

namespace rawtransform {

struct PixelRows {
    int32_t width = 0;
    int32_t height = 0;
    int32_t channels = 0;  // 1 grey, 2 grey and alpha, 3 RGB, 4 RGBA (alpha is opacity)
    int32_t bits = 8;      // 8 or 16, 16-bit samples in the machine's byte order
    uint8_t *first = nullptr;
    size_t stride = 0;  // bytes from one row to the next

    uint8_t *row(int32_t y) const { return first + static_cast<size_t>(y) * stride; }
    size_t rowBytes() const { return static_cast<size_t>(width) * static_cast<size_t>(channels * bits / 8); }
    bool hasAlpha() const { return channels == 2 || channels == 4; }
    bool hasColour() const { return channels >= 3; }
};

inline PixelRows rowsOf(Image &image) {
    PixelRows rows;
    rows.width = image.width;
    rows.height = image.height;
    rows.channels = image.channels;
    rows.bits = image.bits;
    rows.first = image.pixels.data();
    rows.stride = image.rowBytes();
    return rows;
}

inline PixelRows rowsOf(const Image &image) { return rowsOf(const_cast<Image &>(image)); }

// Where a decoder puts a picture once it knows its shape: storage for it,
// or a Failure (too large, out of memory).
typedef std::function<PixelRows(int32_t width, int32_t height, int32_t channels, int32_t bits)> PixelStorage;

}  // namespace rawtransform

#endif
