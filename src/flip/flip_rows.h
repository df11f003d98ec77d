// The rows a flip job names, and the plain workers' moves of one job row.
// The fast workers use the same moves for pixel sizes they have no blocks
// for, so that those sizes are written by one piece of code only.
#ifndef RAWTRANSFORM_FLIP_FLIP_ROWS_H
#define RAWTRANSFORM_FLIP_FLIP_ROWS_H

#include <stdint.h>

#include "flip/flip_records.h"

// The region's left edge in source (destination) row `row` of the region.
uint8_t *flipSourceRow(const FlipJob &job, int32_t row);
uint8_t *flipDestinationRow(const FlipJob &job, int32_t row);

// Job row `row` of each flip, byte by byte.
void mirrorRowPlainly(const FlipJob &job, int32_t row);
void exchangeRowsPlainly(const FlipJob &job, int32_t row);
void turnRowPairPlainly(const FlipJob &job, int32_t row);

#endif
