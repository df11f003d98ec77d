// The frame every row worker runs in: take the slice, process its rows in
// order, count each finished row (or group of rows), stop between them when
// a cancel is asked for, and mark the slice finished as the last write.
//
// A cancel takes effect only after a row or group: a slice whose job was
// cancelled before it began still processes and counts its first row (and
// only that one, in the grouped frame too).
//
// Streaming stores: kernels may write a large new destination with
// non-temporal stores and do not fence them. A worker that lets them do so
// says so (`streamed`), and the frame then fences (sfence) before every
// rowsDone increment and before `finished`, so that whoever sees the count
// or the flag sees the pixels. Cached stores need no fence: the atomic
// accesses of job_progress.h order them.
#ifndef RAWTRANSFORM_FILTERBASE_ROW_WORKER_FRAME_H
#define RAWTRANSFORM_FILTERBASE_ROW_WORKER_FRAME_H

#include <stdint.h>
#include <xmmintrin.h>

#include "filterbase/filter_base_records.h"
#include "filterbase/job_progress.h"

// Rows written, streamed ones included, are published with the count.
inline void publishRowsDone(RowJobHeader *header, int32_t rows, bool streamed) {
    if (streamed) _mm_sfence();
    countRowsDone(header, rows);
}

inline void publishSliceFinished(RowSlice *slice, bool streamed) {
    if (streamed) _mm_sfence();
    markSliceFinished(slice);
}

// Runs processRow(job, row) for each row of the slice. Job is the job record
// type, which starts with RowJobHeader.
template <typename Job, typename ProcessRow>
inline int32_t runRowWorkerFrame(RowSlice *slice, ProcessRow processRow, bool streamed = false) {
    const int32_t firstRow = slice->firstRow;
    const int32_t endRow = slice->endRow;
    Job *job = static_cast<Job *>(slice->job);
    RowJobHeader *header = &job->header;
    for (int32_t row = firstRow; row < endRow; ++row) {
        processRow(*job, row);
        publishRowsDone(header, 1, streamed);
        if (cancelIsRequested(header)) break;
    }
    publishSliceFinished(slice, streamed);
    return 0;
}

// The bound on a group of rows, the one place it is kept: at least 16 rows,
// otherwise the rows that make 4 MiB of destination, at most 1024. A cancel
// lets a running slice finish the group it is on, so this is also the most
// rows a slice writes after a cancel arrives.
const int32_t kMinRowGroup = 16;
const int32_t kMaxRowGroup = 1024;
const int64_t kRowGroupBytes = 4 << 20;

inline int32_t rowGroupLimit(int64_t destinationRowBytes) {
    int64_t rows = destinationRowBytes > 0 ? kRowGroupBytes / destinationRowBytes : kMaxRowGroup;
    if (rows > kMaxRowGroup) rows = kMaxRowGroup;
    if (rows < kMinRowGroup) rows = kMinRowGroup;
    return static_cast<int32_t>(rows);
}

// The frame for workers that produce a group of rows together (at most
// rowGroupLimit of the destination's row bytes). processRows(job, firstRow,
// rowCount) writes rowCount rows from firstRow; each group is counted in
// rowsDone and followed by the cancel test. A slice whose job is already
// cancelled when it begins still processes and counts exactly its first
// row, as in the one-row frame.
template <typename Job, typename ProcessRows>
inline int32_t runRowGroupWorkerFrame(RowSlice *slice, int32_t groupRows, int64_t destinationRowBytes,
                                      ProcessRows processRows, bool streamed = false) {
    const int32_t firstRow = slice->firstRow;
    const int32_t endRow = slice->endRow;
    Job *job = static_cast<Job *>(slice->job);
    RowJobHeader *header = &job->header;
    const int32_t limit = rowGroupLimit(destinationRowBytes);
    if (groupRows < 1) groupRows = 1;
    if (groupRows > limit) groupRows = limit;
    const bool cancelledBefore = cancelIsRequested(header);
    for (int32_t row = firstRow; row < endRow;) {
        const int32_t left = endRow - row;
        const int32_t rows = cancelledBefore ? 1 : (left < groupRows ? left : groupRows);
        processRows(*job, row, rows);
        publishRowsDone(header, rows, streamed);
        row += rows;
        if (cancelIsRequested(header)) break;
    }
    publishSliceFinished(slice, streamed);
    return 0;
}

#endif
