// The plug-in's three operations on RawBitmap objects. Host's thread only.
#ifndef RAWTRANSFORM_BITMAP_RAW_BITMAP_H
#define RAWTRANSFORM_BITMAP_RAW_BITMAP_H

#include <stdint.h>

#include "bitmap/raw_bitmap_record.h"
#include "plugin/host_records.h"

// The RawBitmapRecord of a bitmap; nil for a nil bitmap, while the host does
// not know "RawBitmap", or when the host has no record for it.
RawBitmapRecord *rawBitmapRecordOf(HostObject bitmap);

// A new bitmap that allocates its own pixels, or nil. The caller owns the
// reference the host created it with.
HostObject createRawBitmap(int32_t width, int32_t height, int32_t format);

// Copies the attributes a bitmap made from `src` carries over into `dst`.
void carryAttributes(const RawBitmapRecord *src, RawBitmapRecord *dst);

#endif
