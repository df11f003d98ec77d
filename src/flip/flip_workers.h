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

// The same flips with whole pixels in 16-byte registers, byte for byte what
// the plain workers write: SSE2 (every target), and SSSE3 for the mirrors
// where the processor has it.
int32_t RT_STDCALL flipRowsHorizontalSse2(RowSlice *slice);
int32_t RT_STDCALL flipRowsVerticalSse2(RowSlice *slice);
int32_t RT_STDCALL flipRowsBothSse2(RowSlice *slice);
int32_t RT_STDCALL flipRowsHorizontalSsse3(RowSlice *slice);
int32_t RT_STDCALL flipRowsBothSsse3(RowSlice *slice);

#endif
