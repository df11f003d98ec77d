// RawBitmaps whose pixels the codecs fill and read in place.
#ifndef RAWTRANSFORM_TOOL_BITMAP_PIXELS_H
#define RAWTRANSFORM_TOOL_BITMAP_PIXELS_H

#include "tools/rawtransform/codecs/pixel_rows.h"
#include "tools/rawtransform/plugin/plugin_session.h"

namespace rawtransform {

// A new RawBitmap of the format rawBitmapFormatFor gives; throws Failure
// when the sibling cannot make it (out of memory).
ObjectRef newBitmap(int32_t width, int32_t height, int32_t channels, int32_t bits);

// The rows of a bitmap of one of the formats rawBitmapFormatFor gives (the
// PNG's sample order, alpha as opacity); throws Failure for any other.
PixelRows pixelRowsOf(HostObject bitmap);

}  // namespace rawtransform

#endif
