// The rotation row workers. Each is a RowWorker: the base calls it once per
// slice of destination rows, possibly on several threads at once; it writes
// only the destination rows of its slice and the job's `rowsDone`.
#ifndef RAWTRANSFORM_ROTATE_ROTATE_WORKERS_H
#define RAWTRANSFORM_ROTATE_ROTATE_WORKERS_H

#include <stdint.h>

#include "filterbase/filter_base_records.h"

// Exact pixel permutations for 90, 180 and 270 degrees (any pixel size).
int32_t RT_STDCALL rotateRows90(RowSlice *slice);
int32_t RT_STDCALL rotateRows180(RowSlice *slice);
int32_t RT_STDCALL rotateRows270(RowSlice *slice);

// Any other angle: the source pixel the mapped point truncates to, or the
// background, for one-byte and two-byte samples.
int32_t RT_STDCALL rotateRowsNearest8(RowSlice *slice);
int32_t RT_STDCALL rotateRowsNearest16(RowSlice *slice);

// Any other angle: a fixed-point blend of the four source pixels around the
// mapped point, the background standing in for neighbours outside.
int32_t RT_STDCALL rotateRowsColorWeight8(RowSlice *slice);
int32_t RT_STDCALL rotateRowsColorWeight16(RowSlice *slice);

// The weight the base is told for each family of workers.
constexpr int32_t kRightAngleWorkWeight = 2;
constexpr int32_t kNearestWorkWeight = 4;
constexpr int32_t kColorWeightWorkWeight = 6;

#endif
