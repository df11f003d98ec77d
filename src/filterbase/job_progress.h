// Every access to the fields a job shares between threads, in one place:
// `rowsDone` (workers add, the base reads), `cancelRequested` (the base
// writes, workers and the host's thread read), a slice's `finished` (the
// worker's last write) and the base's `busy` word. Worker frames and the method flows use only these.
#ifndef RAWTRANSFORM_FILTERBASE_JOB_PROGRESS_H
#define RAWTRANSFORM_FILTERBASE_JOB_PROGRESS_H

#include <stdint.h>

#include "filterbase/filter_base_records.h"

// Rows finished and written: the base may read them at any time.
inline void countRowsDone(RowJobHeader *header, int32_t rows) {
    __atomic_fetch_add(&header->rowsDone, rows, __ATOMIC_RELAXED);
}

inline bool cancelIsRequested(const RowJobHeader *header) {
    return __atomic_load_n(&header->cancelRequested, __ATOMIC_ACQUIRE) != 0;
}

inline uint8_t cancelRequestedByte(const RowJobHeader *header) {
    return __atomic_load_n(&header->cancelRequested, __ATOMIC_ACQUIRE);
}

// Nonzero while an asynchronous job of the filter runs; the base writes it.
inline bool baseIsBusy(const FilterBaseRecord *base) { return __atomic_load_n(&base->busy, __ATOMIC_ACQUIRE) != 0; }

// Last write of a slice: publishes its pixels and counts to the base.
inline void markSliceFinished(RowSlice *slice) { __atomic_store_n(&slice->finished, 1, __ATOMIC_RELEASE); }

#endif
