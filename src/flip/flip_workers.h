// The three flip workers. These plain versions move one byte at a time and
// are the reference every faster flip is checked against.
#ifndef RAWTRANSFORM_FLIP_FLIP_WORKERS_H
#define RAWTRANSFORM_FLIP_FLIP_WORKERS_H

#include "filterbase/filter_base_records.h"

// Job row i is region row i, mirrored left to right.
int32_t RT_STDCALL flipRowsHorizontal(RowSlice *slice);
// Job row i exchanges region rows i and regionHeight-1-i.
int32_t RT_STDCALL flipRowsVertical(RowSlice *slice);
// Job row i exchanges rows i and regionHeight-1-i, each mirrored: a half-turn.
int32_t RT_STDCALL flipRowsBoth(RowSlice *slice);

// The same three flips with whole pixels in 16-byte registers; byte for byte
// what the plain workers write.
int32_t RT_STDCALL flipRowsHorizontalFast(RowSlice *slice);
int32_t RT_STDCALL flipRowsVerticalFast(RowSlice *slice);
int32_t RT_STDCALL flipRowsBothFast(RowSlice *slice);

#endif
