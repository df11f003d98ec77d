/*
 * Turns a 0xTTRRGGBB Color into one pixel by splitting it into 8-bit channels and placing each
 * where the layout's offsets say. colorPixelOf picks the channels from the channel count and the
 * meaning of alpha from the format, while placeSample picks the sample width and drops whatever
 * does not fit. Nothing is kept between calls.
 */
#include "bitmap/pixel_format.h"

namespace {

// One sample at a byte offset of the pixel. An offset outside the pixel or
// the four entries is never written: the entry stays 0.
void placeSample(ColorPixel *pixel, const RawBitmapRecord &layout, uint8_t offset, uint32_t value) {
    if (hasOneByteSamples(layout)) {
        if (offset < kMaxColorSamples && offset < layout.bytesPerPixel) {
            pixel->bytes[offset] = static_cast<uint8_t>(value);
        }
        return;
    }
    // Both bytes of the sample must lie inside the pixel: offset 6 gives index 3, which needs byte
    // 7 and so at least 8 bytes per pixel.
    const int32_t index = offset / 2;
    if (index < kMaxColorSamples && 2 * index + 1 < layout.bytesPerPixel) {
        // 0..255 widened to 0..65535 (v x 257), division first, truncated.
        pixel->samples[index] = static_cast<uint16_t>(static_cast<double>(value) / 255.0 * 65535.0);
    }
}

}  // namespace

bool hasOneByteSamples(const RawBitmapRecord &layout) { return layout.bitsPerChannel == 8; }

bool storesTransparency(int32_t format) { return format >= 13 && format <= 16; }

ColorPixel colorPixelOf(const RawBitmapRecord &layout, uint32_t color) {
    ColorPixel pixel = {};
    const uint32_t red = (color >> 16) & 0xff;
    const uint32_t green = (color >> 8) & 0xff;
    const uint32_t blue = color & 0xff;
    const uint32_t transparency = (color >> 24) & 0xff;
    // A Color with transparency 0x40 stores 64 in formats 13 to 16 and 255 - 64 = 191 in the
    // others.
    const uint32_t alpha = storesTransparency(layout.format) ? transparency : 255 - transparency;
    switch (layout.channelCount) {
        // Grey is the red channel alone, not a mix of the three: 0x00102030 gives 0x10.
        case 1:
            placeSample(&pixel, layout, layout.redOffset, red);
            break;
        case 2:
            placeSample(&pixel, layout, layout.redOffset, red);
            placeSample(&pixel, layout, layout.alphaOffset, alpha);
            break;
        case 3:
        case 4:
            placeSample(&pixel, layout, layout.redOffset, red);
            placeSample(&pixel, layout, layout.greenOffset, green);
            placeSample(&pixel, layout, layout.blueOffset, blue);
            if (layout.channelCount == 4) placeSample(&pixel, layout, layout.alphaOffset, alpha);
            break;
        default:
            break;
    }
    return pixel;
}
