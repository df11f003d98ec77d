/*
 * Creates host RawBitmaps and describes the pixels of existing ones as rows, reading both from the
 * record the sibling keeps; nothing is copied, so the rows point into the bitmap and last no
 * longer than its pixels do.
 */
#include "tools/rawtransform/plugin/bitmap_pixels.h"

#include <string>

#include "host/raw_bitmap_sibling.h"
#include "tools/rawtransform/command_line/failure.h"

namespace rawtransform {

ObjectRef newBitmap(int32_t width, int32_t height, int32_t channels, int32_t bits) {
    standin::RawBitmapSibling &bitmaps = standin::RawBitmapSibling::instance();
    ObjectRef bitmap(bitmaps.create(width, height, rawBitmapFormatFor(channels, bits)));
    const RawBitmapRecord *rec = bitmaps.record(bitmap.get());
    if (rec == nullptr || rec->pixels == nullptr || rec->width != width || rec->height != height)
        throw Failure("no RawBitmap of " + std::to_string(width) + "x" + std::to_string(height) +
                      " could be made (out of memory)");
    return bitmap;
}

PixelRows pixelRowsOf(HostObject bitmap) {
    const RawBitmapRecord *rec = standin::RawBitmapSibling::instance().record(bitmap);
    if (rec == nullptr || rec->pixels == nullptr || rec->width <= 0 || rec->height <= 0)
        throw Failure("the plug-in's result is not a RawBitmap with pixels");
    // Any depth other than 8 is taken as 16 here, and the format comparison below then decides
    // whether the record really fits.
    const int32_t bits = rec->bitsPerChannel == 8 ? 8 : 16;
    if (rawBitmapFormatFor(rec->channelCount, bits) != rec->format)
        throw Failure("the plug-in's result has RawBitmapFormat " + std::to_string(rec->format) +
                      ", not the source's");
    // The sign is tested before the cast, which would turn -1 into a huge stride that passes.
    // Padding is accepted: 100 pixels of 4 bytes need a stride of 400 or more.
    if (rec->rowBytes < 0 || static_cast<size_t>(rec->rowBytes) < static_cast<size_t>(rec->width) * rec->bytesPerPixel)
        throw Failure("the plug-in's result has rows of " + std::to_string(rec->rowBytes) + " bytes");
    PixelRows rows;
    rows.width = rec->width;
    rows.height = rec->height;
    rows.channels = rec->channelCount;
    rows.bits = bits;
    rows.first = rec->pixels;
    rows.stride = static_cast<size_t>(rec->rowBytes);
    return rows;
}

}  // namespace rawtransform
