// Preparing a rotation on the host's thread: the destination bitmap, the
// filled RotateJob, the background pixel, and the row worker with its weight.
#ifndef RAWTRANSFORM_ROTATE_ROTATE_PREPARE_H
#define RAWTRANSFORM_ROTATE_ROTATE_PREPARE_H

#include <stdint.h>

#include "bitmap/raw_bitmap_record.h"
#include "filterbase/filter_base_records.h"
#include "plugin/host_records.h"
#include "rotate/rotate_job.h"

// Values of `method`: ROTATION_COLOR_WEIGHT blends, every other value takes
// the nearest sample.
constexpr int32_t kRotationNormal = 0;
constexpr int32_t kRotationColorWeight = 1;

// The largest pixel storage a destination may need: what a 32-bit process
// can hope to allocate in one piece, and what a signed 32-bit size holds.
constexpr uint64_t kLargestPixelStorage = 0x7fffffffu;

// Fills `job` (zero-filled by the caller) for a rotation of `source` by a
// normalised angle that is not a zero angle, and creates the destination.
// Returns the new bitmap, with the reference it was created with, and sets
// *worker and *workWeight; returns nil, leaving both untouched, on failure.
// Sets base->errorCode to 0 first, then on failure to the reason:
//   kErrorRotateNoSource   source is nil
//   kErrorAngleNotFinite   the angle is not a number
//   kErrorNoBitmap         no record for the source, or no usable new bitmap
//   kErrorPixelLayout      a general angle and pixels the samplers cannot read
//   kErrorTooLarge         the destination would not fit in 32 bits or in memory
HostObject prepareRotateJob(FilterBaseRecord *base, HostObject source, RotateJob *job, uint32_t backColor,
                            int32_t method, double normalizedAngle, RowWorker *worker, int32_t *workWeight);

// The background pixel of a general-angle job for a source of `src`'s layout.
void fillBackgroundPixel(RotateJob *job, const RawBitmapRecord &src, uint32_t backColor);

#endif
