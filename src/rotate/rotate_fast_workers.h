// The fast rotation workers. Each writes exactly what its plain counterpart
// in rotate_workers.h writes (the tests compare every byte) and follows the
// same row frame; the plain workers stay the oracle.
//
// The preparation chooses among them on the host's thread; the AVX2 ones only
// where the processor has AVX2.
#ifndef RAWTRANSFORM_ROTATE_ROTATE_FAST_WORKERS_H
#define RAWTRANSFORM_ROTATE_ROTATE_FAST_WORKERS_H

#include <stdint.h>

#include "filterbase/filter_base_records.h"

// Right angles: cache-blocked quarter turns in small row groups, a reversed
// row copy for the half turn; SSE2.
int32_t RT_STDCALL rotateRows90Fast(RowSlice *slice);
int32_t RT_STDCALL rotateRows180Fast(RowSlice *slice);
int32_t RT_STDCALL rotateRows270Fast(RowSlice *slice);

// General angles: source points of several pixels at once, SSE2 doubles.
int32_t RT_STDCALL rotateRowsNearest8Sse2(RowSlice *slice);
int32_t RT_STDCALL rotateRowsNearest16Sse2(RowSlice *slice);
int32_t RT_STDCALL rotateRowsColorWeight8Sse2(RowSlice *slice);
int32_t RT_STDCALL rotateRowsColorWeight16Sse2(RowSlice *slice);

// The same with four points per AVX2 register. Call only where
// processorHasAvx2() is true.
int32_t RT_STDCALL rotateRowsNearest8Avx2(RowSlice *slice);
int32_t RT_STDCALL rotateRowsNearest16Avx2(RowSlice *slice);
int32_t RT_STDCALL rotateRowsColorWeight8Avx2(RowSlice *slice);
int32_t RT_STDCALL rotateRowsColorWeight16Avx2(RowSlice *slice);

#endif
