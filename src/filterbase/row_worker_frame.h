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
#include "filterbase/job_progress.h"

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
        countRowsDone(header, 1);
        if (cancelIsRequested(header)) break;
    }
    markSliceFinished(slice);
    return 0;
}

// The frame for workers that produce a small group of rows together (at most
// kMaxRowGroup). processRows(job, firstRow, rowCount) writes rowCount rows
// from firstRow; each group is counted in rowsDone and followed by the cancel
// test. A slice whose job is already cancelled when it begins still
// processes and counts exactly its first row, as in the one-row frame.
const int32_t kMaxRowGroup = 16;

template <typename Job, typename ProcessRows>
inline int32_t runRowGroupWorkerFrame(RowSlice *slice, int32_t groupRows, ProcessRows processRows) {
    const int32_t firstRow = slice->firstRow;
    const int32_t endRow = slice->endRow;
    Job *job = static_cast<Job *>(slice->job);
    RowJobHeader *header = &job->header;
    if (groupRows < 1) groupRows = 1;
    if (groupRows > kMaxRowGroup) groupRows = kMaxRowGroup;
    const bool cancelledBefore = cancelIsRequested(header);
    for (int32_t row = firstRow; row < endRow;) {
        const int32_t left = endRow - row;
        const int32_t rows = cancelledBefore ? 1 : (left < groupRows ? left : groupRows);
        processRows(*job, row, rows);
        countRowsDone(header, rows);
        row += rows;
        if (cancelIsRequested(header)) break;
    }
    markSliceFinished(slice);
    return 0;
}

#endif
