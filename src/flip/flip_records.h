// The flip's two records: the settings of a FlipEffectRaw instance, and the
// job handed to the base and read by the flip workers.
#ifndef RAWTRANSFORM_FLIP_FLIP_RECORDS_H
#define RAWTRANSFORM_FLIP_FLIP_RECORDS_H

#include <stddef.h>
#include <stdint.h>

#include "bitmap/raw_bitmap_record.h"
#include "filterbase/filter_base_records.h"

enum : int32_t {
    kFlipHorizontal = 0,
    kFlipVertical = 1,
    kFlipBoth = 2,  // and every other value
};

// A FlipEffectRaw instance's own record. Written by the handlers, read by the
// preparations, all on the host's thread; holds no object reference.
struct FlipEffectData {
    int32_t flipType;      // the FlipType property, stored unchanged
    uint8_t hasSelection;
    uint32_t selLeft;      // x of SetSelection
    uint32_t selRight;     // x + width, modulo 2^32
    uint32_t selTop;       // y
    uint32_t selBottom;    // y + height, modulo 2^32
};

// One flip, as the workers see it. Filled by a preparation on the host's
// thread; while the job runs only rowsDone and cancelRequested change.
struct FlipJob {
    RowJobHeader header;         // width: region width; rowCount: job rows
    int32_t srcColumnStride;     // 0x28 source bytesPerPixel
    int32_t dstColumnStride;     // 0x2c destination bytesPerPixel
    RawBitmapRecord *srcBitmap;  // 0x30
    RawBitmapRecord *dstBitmap;  // 0x34 (in place: the source's)
    uint32_t reserved38;         // 0x38
    int32_t halfWidth;           // 0x3c pixels a horizontal mirror visits per row
    int32_t regionHeight;        // 0x40 vertical and both-ways flips
    int32_t srcLeft;             // 0x44 the region's left column in the source
    int32_t dstLeft;             // 0x48 0 into a new bitmap; srcLeft in place
};

static_assert(sizeof(FlipJob) == 76, "FlipJob is 76 bytes");
static_assert(offsetof(FlipJob, srcColumnStride) == 0x28, "srcColumnStride");
static_assert(offsetof(FlipJob, dstColumnStride) == 0x2c, "dstColumnStride");
static_assert(offsetof(FlipJob, srcBitmap) == 0x30, "srcBitmap");
static_assert(offsetof(FlipJob, dstBitmap) == 0x34, "dstBitmap");
static_assert(offsetof(FlipJob, halfWidth) == 0x3c, "halfWidth");
static_assert(offsetof(FlipJob, regionHeight) == 0x40, "regionHeight");
static_assert(offsetof(FlipJob, srcLeft) == 0x44, "srcLeft");
static_assert(offsetof(FlipJob, dstLeft) == 0x48, "dstLeft");

#endif
