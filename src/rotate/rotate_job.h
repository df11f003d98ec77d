// The records of a rotation: the class's own instance record and the job
// record handed to the filter base and read by the rotation row workers.
//
// A RotateJob is filled by prepareRotateJob on the host's thread and only
// read by the workers afterwards, apart from the header's shared `rowsDone`
// and `cancelRequested`. Offsets are part of the interface with the base.
#ifndef RAWTRANSFORM_ROTATE_ROTATE_JOB_H
#define RAWTRANSFORM_ROTATE_ROTATE_JOB_H

#include <stddef.h>
#include <stdint.h>

#include "filterbase/filter_base_records.h"
#include "kernels/kernels.h"

// The class keeps no settings: angle, colour and method come with each call.
struct RotateEffectData {
    uint8_t unused;  // set to 0 by the constructor, never read
};

// The background fields hold kMaxSamplesPerPixel samples (kernels.h): the
// most a sampled (general-angle) pixel may have.

struct RotateJob {
    RowJobHeader header;      // 0x00 width x rowCount is the destination
    double angle;             // 0x28 normalised angle in degrees (general angles)
    double minX;              // 0x30 plane x of destination column 0
    double minY;              // 0x38 plane y of destination row 0
    double maxX;              // 0x40
    double maxY;              // 0x48
    float cosA;               // 0x50 the values the corners were turned with
    float sinA;               // 0x54
    int32_t srcWidth;         // 0x58
    int32_t srcHeight;        // 0x5c
    uint8_t background8[kMaxSamplesPerPixel];    // 0x60 entry k is byte k of a pixel
    uint16_t background16[kMaxSamplesPerPixel];  // 0x64 entry k is sample k of a pixel
    uint8_t unused6c[16];     // 0x6c stays 0
    int32_t pixelBytes;       // 0x7c bytes per pixel of source and destination
};

static_assert(sizeof(RotateEffectData) == 1, "the class's record is one byte");
static_assert(sizeof(RotateJob) == 128, "RotateJob is 128 bytes");
static_assert(offsetof(RotateJob, header) == 0x00, "header");
static_assert(offsetof(RotateJob, angle) == 0x28, "angle");
static_assert(offsetof(RotateJob, minX) == 0x30, "minX");
static_assert(offsetof(RotateJob, minY) == 0x38, "minY");
static_assert(offsetof(RotateJob, maxX) == 0x40, "maxX");
static_assert(offsetof(RotateJob, maxY) == 0x48, "maxY");
static_assert(offsetof(RotateJob, cosA) == 0x50, "cosA");
static_assert(offsetof(RotateJob, sinA) == 0x54, "sinA");
static_assert(offsetof(RotateJob, srcWidth) == 0x58, "srcWidth");
static_assert(offsetof(RotateJob, srcHeight) == 0x5c, "srcHeight");
static_assert(offsetof(RotateJob, background8) == 0x60, "background8");
static_assert(offsetof(RotateJob, background16) == 0x64, "background16");
static_assert(offsetof(RotateJob, unused6c) == 0x6c, "unused tail");
static_assert(offsetof(RotateJob, pixelBytes) == 0x7c, "pixelBytes is the last word");

#endif
