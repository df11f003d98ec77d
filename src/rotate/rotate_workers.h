// The rotation row workers, and the choice among them. Each is a RowWorker:
// the base calls it once per slice of destination rows, possibly on several
// threads at once; it reads the job, runs the row frame and fills its rows
// with the kernel the dispatch table holds for the pixel (or sample) size.
// It writes only the destination rows of its slice and the job's `rowsDone`.
#ifndef RAWTRANSFORM_ROTATE_ROTATE_WORKERS_H
#define RAWTRANSFORM_ROTATE_ROTATE_WORKERS_H

#include <stdint.h>

#include "filterbase/filter_base_records.h"
#include "rotate/rotate_angle.h"

// Exact pixel permutations for 90, 180 and 270 degrees (any pixel size).
// The quarter turns fill groups of rows (see runRowGroupWorkerFrame); the
// half turn mirrors one source row into each destination row.
int32_t RT_STDCALL RT_REALIGNS_STACK rotateRows90(RowSlice *slice);
int32_t RT_STDCALL RT_REALIGNS_STACK rotateRows180(RowSlice *slice);
int32_t RT_STDCALL RT_REALIGNS_STACK rotateRows270(RowSlice *slice);

// Any other angle, in groups of rows: the source pixel the mapped point
// truncates to, or the background, for one-byte and two-byte samples.
int32_t RT_STDCALL RT_REALIGNS_STACK rotateRowsNearest8(RowSlice *slice);
int32_t RT_STDCALL RT_REALIGNS_STACK rotateRowsNearest16(RowSlice *slice);

// Any other angle, in groups of rows: a fixed-point weighing of the four
// source pixels around the mapped point, the background standing in for
// neighbours outside.
int32_t RT_STDCALL RT_REALIGNS_STACK rotateRowsColorWeight8(RowSlice *slice);
int32_t RT_STDCALL RT_REALIGNS_STACK rotateRowsColorWeight16(RowSlice *slice);

// The weight the base is told for each family of workers.
constexpr int32_t kRightAngleWorkWeight = 2;
constexpr int32_t kNearestWorkWeight = 4;
constexpr int32_t kColorWeightWorkWeight = 6;

struct ChosenWorker {
    RowWorker worker;
    int32_t workWeight;
};

// The worker of a right-angle turn (the pixel size does not matter), or of
// a general one by sample size and method (kRotationColorWeight or nearest).
// Host's thread: fills the dispatch table before the job reaches the base.
ChosenWorker rotateWorkerFor(Turn turn, bool oneByteSamples, int32_t method);

#endif
