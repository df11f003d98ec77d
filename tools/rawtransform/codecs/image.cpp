/*
 * Reads and writes single samples of a packed image by byte offset, makes zero-filled images, and
 * maps a channel count and depth to a format number.
 */
#include "tools/rawtransform/codecs/image.h"

#include <string.h>

namespace rawtransform {

uint32_t Image::sample(int32_t x, int32_t y, int32_t c) const {
    const uint8_t *p = row(y) + static_cast<size_t>(x) * bytesPerPixel();
    if (bits == 8) return p[c];
    uint16_t v;
    // Copied as bytes, since reading a uint16_t straight out of a byte buffer would break C++'s
    // aliasing rules.
    memcpy(&v, p + 2 * c, 2);
    return v;
}

void Image::setSample(int32_t x, int32_t y, int32_t c, uint32_t value) {
    uint8_t *p = row(y) + static_cast<size_t>(x) * bytesPerPixel();
    if (bits == 8) {
        p[c] = static_cast<uint8_t>(value);
        return;
    }
    const uint16_t v = static_cast<uint16_t>(value);
    memcpy(p + 2 * c, &v, 2);
}

Image blankImage(int32_t width, int32_t height, int32_t channels, int32_t bits) {
    Image image;
    image.width = width;
    image.height = height;
    image.channels = channels;
    image.bits = bits;
    // rowBytes() works from the fields set above, so this comes last: 5 x 2 RGB at 16 bits takes
    // 30 bytes a row, 60 in all.
    image.pixels.assign(image.rowBytes() * static_cast<size_t>(height), 0);
    return image;
}

int32_t rawBitmapFormatFor(int32_t channels, int32_t bits) {
    static const int32_t eightBit[] = {0, 1, 2, 5};
    static const int32_t sixteenBit[] = {8, 9, 10, 11};
    if (channels < 1 || channels > 4) return -1;
    if (bits == 8) return eightBit[channels - 1];
    if (bits == 16) return sixteenBit[channels - 1];
    return -1;
}

}  // namespace rawtransform
