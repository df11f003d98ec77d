// What the plug-in knows of a RawBitmap's pixel layout beyond its record:
// the size of its samples, which formats keep transparency, and a Color
// written as one pixel of a layout.
#ifndef RAWTRANSFORM_BITMAP_PIXEL_FORMAT_H
#define RAWTRANSFORM_BITMAP_PIXEL_FORMAT_H

#include <stdint.h>

#include "bitmap/raw_bitmap_record.h"

// The most samples a pixel written from a Color may have.
constexpr int32_t kMaxColorSamples = 4;

// Samples of one byte (bitsPerChannel 8); every other value means two bytes.
bool hasOneByteSamples(const RawBitmapRecord &layout);

// Formats 13 to 16 keep a Color's transparency in their alpha sample, as a
// Color does (0 opaque); every other format keeps opacity (255 opaque).
bool storesTransparency(int32_t format);

// A Color as one pixel of a layout: for one-byte samples entry k of `bytes`
// is byte k of the pixel, for two-byte samples entry k of `samples` is the
// sample at byte 2k. The entries of the other size stay 0.
struct ColorPixel {
    uint8_t bytes[kMaxColorSamples];
    uint16_t samples[kMaxColorSamples];
};

// Red, green, blue and alpha of `color` (0xTTRRGGBB, T transparency) placed
// at the layout's offsets for its channel count (1 grey, 2 grey and alpha,
// 3 RGB, 4 RGBA; any other count gives an all-zero pixel). 8-bit values
// widen to 16 bits as v x 257. An offset outside the pixel or beyond the
// four entries is left out.
ColorPixel colorPixelOf(const RawBitmapRecord &layout, uint32_t color);

#endif
