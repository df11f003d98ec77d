// The checks every preparation makes of the bitmap records the host hands
// it, written once so that both effects refuse the same records.
//
// Pure: they read the record and call nothing. A refused record makes the
// apply method fail with errorCode 18 (kErrorNoBitmap).
#ifndef RAWTRANSFORM_BITMAP_RECORD_CHECKS_H
#define RAWTRANSFORM_BITMAP_RECORD_CHECKS_H

#include <stdint.h>

#include "bitmap/raw_bitmap_record.h"

// True when the record has pixel storage for every pixel it claims: a
// width and height above 0 need pixels. A bitmap with no pixel at all
// (either side 0 or below) is usable without storage.
bool usableSource(const RawBitmapRecord &source);

// True when a bitmap made for a width x height result in the format of
// `like` came back as asked: that size, that format, the same bytes per
// pixel, and pixel storage unless it holds no pixel.
bool usableDestination(const RawBitmapRecord &made, int32_t width, int32_t height, const RawBitmapRecord &like);

#endif
