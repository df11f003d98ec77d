// The record the RawBitmap sibling keeps inside every RawBitmap instance.
//
// Included by the plug-in and by the stand-in sibling alike. The sibling owns
// the record and its pixel storage and fills every field in its constructor;
// the plug-in reads it on the host's thread during a preparation, and its row
// workers read only `bytesPerPixel` (flip) while a job runs. The plug-in
// writes only the carried fields of a bitmap it has just created
// (carryAttributes). Bytes named `unused*` are the sibling's own.
#ifndef RAWTRANSFORM_BITMAP_RAW_BITMAP_RECORD_H
#define RAWTRANSFORM_BITMAP_RAW_BITMAP_RECORD_H

#include <stddef.h>
#include <stdint.h>

#include "base/callconv.h"

struct RawBitmapRecord;

// The declaration under which the sibling registers its constructor, and
// under which the plug-in loads it.
static const char kRawBitmapConstructorDeclaration[] =
    "Constructor(srcBlock as MemoryBlock, width as Integer,height as Integer,rowBytes as "
    "Integer,imageFormat as RawBitmap.RawBitmapFormat)";

// Fourth entry of the record's function table. Called by the plug-in on the
// host's thread with the new bitmap's record and three words of the source.
typedef void(RT_CDECL *SetAttachmentFn)(RawBitmapRecord *dst, int32_t word1, int32_t attachment,
                                        int32_t word2);

// The bitmap's table of functions; the plug-in calls only `setAttachment`.
struct RawBitmapFunctions {
    void *entry0;
    void *entry1;
    void *entry2;
    SetAttachmentFn setAttachment;
};

struct RawBitmapRecord {
    int32_t width;               // 0x00 pixels per row
    int32_t height;              // 0x04 rows
    uint8_t *pixels;             // 0x08 first byte of row 0
    int32_t rowBytes;            // 0x0c start of one row to the start of the next
    int32_t channelCount;        // 0x10 1 grey, 2 grey+alpha, 3 RGB, 4 RGBA
    int32_t carriedA;            // 0x14 copied to every bitmap made from this one
    int32_t carriedB;            // 0x18 likewise
    int32_t bytesPerPixel;       // 0x1c
    uint8_t unused20[4];         // 0x20
    uint8_t redOffset;           // 0x24 byte offset in a pixel (grey for 1 or 2 channels)
    uint8_t greenOffset;         // 0x25
    uint8_t blueOffset;          // 0x26
    uint8_t alphaOffset;         // 0x27
    uint8_t unused28[4];         // 0x28
    int32_t format;              // 0x2c RawBitmapFormat value
    RawBitmapFunctions *functions;  // 0x30
    uint8_t carriedFlag;         // 0x34 copied together with an attachment
    uint8_t unused35[3];         // 0x35
    int32_t carriedValue;        // 0x38 copied together with an attachment
    int32_t attachmentWord1;     // 0x3c
    int32_t attachmentWord2;     // 0x40
    int32_t attachment;          // 0x44 nonzero when attached; never dereferenced
    uint8_t unused48;            // 0x48
    uint8_t bitsPerChannel;      // 0x49 8 for one-byte samples; else two-byte samples
    uint8_t unused4a[2];         // 0x4a
};

static_assert(offsetof(RawBitmapRecord, width) == 0x00, "width");
static_assert(offsetof(RawBitmapRecord, height) == 0x04, "height");
static_assert(offsetof(RawBitmapRecord, pixels) == 0x08, "pixels");
static_assert(offsetof(RawBitmapRecord, rowBytes) == 0x0c, "rowBytes");
static_assert(offsetof(RawBitmapRecord, channelCount) == 0x10, "channelCount");
static_assert(offsetof(RawBitmapRecord, carriedA) == 0x14, "carriedA");
static_assert(offsetof(RawBitmapRecord, carriedB) == 0x18, "carriedB");
static_assert(offsetof(RawBitmapRecord, bytesPerPixel) == 0x1c, "bytesPerPixel");
static_assert(offsetof(RawBitmapRecord, redOffset) == 0x24, "redOffset");
static_assert(offsetof(RawBitmapRecord, greenOffset) == 0x25, "greenOffset");
static_assert(offsetof(RawBitmapRecord, blueOffset) == 0x26, "blueOffset");
static_assert(offsetof(RawBitmapRecord, alphaOffset) == 0x27, "alphaOffset");
static_assert(offsetof(RawBitmapRecord, format) == 0x2c, "format");
static_assert(offsetof(RawBitmapRecord, functions) == 0x30, "functions");
static_assert(offsetof(RawBitmapRecord, carriedFlag) == 0x34, "carriedFlag");
static_assert(offsetof(RawBitmapRecord, carriedValue) == 0x38, "carriedValue");
static_assert(offsetof(RawBitmapRecord, attachmentWord1) == 0x3c, "attachmentWord1");
static_assert(offsetof(RawBitmapRecord, attachmentWord2) == 0x40, "attachmentWord2");
static_assert(offsetof(RawBitmapRecord, attachment) == 0x44, "attachment");
static_assert(offsetof(RawBitmapRecord, bitsPerChannel) == 0x49, "bitsPerChannel");
static_assert(sizeof(RawBitmapRecord) == 0x4c, "record size as the stand-in lays it out");
static_assert(offsetof(RawBitmapFunctions, setAttachment) == 12, "setAttachment is the fourth entry");

#endif
