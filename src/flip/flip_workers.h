// The three flip workers, and the choice among them. Each is a RowWorker:
// it reads the job, runs the row frame and moves the rows with the kernel
// the dispatch table holds for the source's pixel size.
#ifndef RAWTRANSFORM_FLIP_FLIP_WORKERS_H
#define RAWTRANSFORM_FLIP_FLIP_WORKERS_H

#include <stdint.h>

#include "filterbase/filter_base_records.h"
#include "flip/flip_records.h"

// Job row i is region row i, mirrored left to right.
int32_t RT_STDCALL RT_REALIGNS_STACK flipRowsHorizontal(RowSlice *slice);
// Job row i exchanges region rows i and regionHeight-1-i.
int32_t RT_STDCALL RT_REALIGNS_STACK flipRowsVertical(RowSlice *slice);
// Job row i exchanges rows i and regionHeight-1-i, each mirrored: a half-turn.
int32_t RT_STDCALL RT_REALIGNS_STACK flipRowsBoth(RowSlice *slice);

// The worker of a FlipType value (every value other than 0 and 1 flips both ways).
RowWorker flipWorkerFor(int32_t flipType);

// The region's left edge in source (destination) row `row` of the region.
// Formed only for a region at least one pixel wide.
uint8_t *flipSourceRow(const FlipJob &job, int32_t row);
uint8_t *flipDestinationRow(const FlipJob &job, int32_t row);

#endif
