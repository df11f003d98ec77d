// Preparing a rotation on the host's thread: what a rotation makes (its
// plan), the pure job builder, and the preparation that checks the records,
// makes the destination and picks the row worker with its weight.
#ifndef RAWTRANSFORM_ROTATE_ROTATE_PREPARE_H
#define RAWTRANSFORM_ROTATE_ROTATE_PREPARE_H

#include <stdint.h>

#include "bitmap/raw_bitmap_record.h"
#include "filterbase/filter_base_records.h"
#include "plugin/host_records.h"
#include "rotate/rotate_angle.h"
#include "rotate/rotate_geometry.h"
#include "rotate/rotate_job.h"

// Values of `method`: ROTATION_COLOR_WEIGHT samples with the colour weights,
// every other value takes the nearest sample.
constexpr int32_t kRotationNormal = 0;
constexpr int32_t kRotationColorWeight = 1;

// The largest pixel storage a destination may need: what a 32-bit process
// can hope to allocate in one piece, and what a signed 32-bit size holds.
constexpr uint64_t kLargestPixelStorage = 0x7fffffffu;

// What a rotation of a source makes, decided before any bitmap is asked for.
struct RotationPlan {
    Turn turn;
    double angle;               // the normalised angle
    RotationGeometry geometry;  // general angles; all zero for right angles
    int32_t width;              // the destination's size
    int32_t height;
};

// Plans turning `src` by a sorted normalised angle. Returns kErrorNone, or
// why no such rotation is made: kErrorAngleNotFinite, kErrorPixelLayout (a
// general angle and pixels the samplers cannot read), kErrorTooLarge. No
// turn (0 or 360) is sized as CalculateDestinationSize sizes it; the apply
// methods never ask for one.
int32_t planRotation(const RawBitmapRecord &src, const RotationAngle &angle, RotationPlan *plan);

// The pure job builder: fills a zero-filled `job` from the base's record,
// the two bitmap records and the plan; no host call, no check. A right-angle
// job leaves angle, geometry and background 0.
void buildRotateJob(RotateJob *job, const FilterBaseRecord &base, const RawBitmapRecord &src,
                    const RawBitmapRecord &dst, const RotationPlan &plan, uint32_t backColor);

// The background pixel of a general-angle job for a source of `src`'s
// layout: writes background8 and background16 only.
void fillJobBackground(RotateJob *job, const RawBitmapRecord &src, uint32_t backColor);

// Fills `job` (zero-filled by the caller) for a rotation of `source` by a
// sorted normalised angle that turns it (not 0 or 360), and creates the
// destination.
// Returns the new bitmap, with the reference it was created with, and sets
// *worker and *workWeight; returns nil, leaving both untouched, on failure.
// Sets base->errorCode to 0 first, then on failure to the reason:
//   kErrorRotateNoSource   source is nil
//   kErrorAngleNotFinite   the angle is not a number
//   kErrorNoBitmap         no record for the source, no storage for its pixels,
//                          or no usable new bitmap (released again)
//   kErrorPixelLayout      a general angle and pixels the samplers cannot read
//   kErrorTooLarge         the destination would not fit in 32 bits or in memory
HostObject prepareRotateJob(FilterBaseRecord *base, HostObject source, RotateJob *job, uint32_t backColor,
                            int32_t method, const RotationAngle &angle, RowWorker *worker, int32_t *workWeight);

#endif
