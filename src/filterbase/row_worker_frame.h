// The frame every row worker runs in: take the slice, process its rows in
// order, count each finished row, stop between rows when a cancel is asked
// for, and mark the slice finished as the last write.
//
// A cancel takes effect only after a row: a slice whose job was cancelled
// before it began still processes and counts its first row.
#ifndef RAWTRANSFORM_FILTERBASE_ROW_WORKER_FRAME_H
#define RAWTRANSFORM_FILTERBASE_ROW_WORKER_FRAME_H

#include <stdint.h>

#include "filterbase/filter_base_records.h"

// Runs processRow(job, row) for each row of the slice. Job is the job record
// type, which starts with RowJobHeader.
template <typename Job, typename ProcessRow>
inline int32_t runRowWorkerFrame(RowSlice *slice, ProcessRow processRow) {
    const int32_t firstRow = slice->firstRow;
    const int32_t endRow = slice->endRow;
    Job *job = static_cast<Job *>(slice->job);
    RowJobHeader *header = &job->header;
    for (int32_t row = firstRow; row < endRow; ++row) {
        processRow(*job, row);
        __atomic_fetch_add(&header->rowsDone, 1, __ATOMIC_RELAXED);
        if (__atomic_load_n(&header->cancelRequested, __ATOMIC_ACQUIRE) != 0) break;
    }
    // Last write of the slice: publishes its pixels and counts to the base.
    __atomic_store_n(&slice->finished, 1, __ATOMIC_RELEASE);
    return 0;
}

#endif
