// The frame every row worker runs in: take the slice, process its rows in
// order, count the finished rows (a batch of rows, or a group, at a time),
// stop between rows or groups when a cancel is asked for, and mark the slice
// finished as the last write.
//
// A cancel takes effect only after a row or group: a slice whose job was
// cancelled before it began still processes and counts its first row (and
// only that one, in the grouped frame too).
//
// Streaming stores: kernels may write a large new destination with
// non-temporal stores and do not fence them. A worker that lets them do so
// says so (`streamed`), and the frame then fences (sfence) before every
// rowsDone increment and before `finished`, so that whoever sees the count
// or the flag sees the pixels. Cached stores need no fence: the count is
// added with release and read with acquire, and `finished` is stored with
// release (job_progress.h).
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

// How many finished rows the one-row frame publishes at once. The fence and
// the locked add of a publication each wait until the streamed lines have
// left the write-combining buffers, about one trip to memory: after every
// 4 KiB row that halved a grey flip into a new bitmap. Rows are therefore
// published about every 256 KiB of destination (every row when the caller
// gives no row size). The cancel test stays after every row, and a worker
// that stops publishes what it has done first, so the rows a slice
// processes and the final count are those of a count after every row; only
// the count's intermediate steps are coarser.
const int64_t kPublicationBytes = 256 << 10;

inline int32_t rowsPerPublication(int64_t bytesPerRow) {
    if (bytesPerRow <= 0 || bytesPerRow >= kPublicationBytes) return 1;
    return static_cast<int32_t>(kPublicationBytes / bytesPerRow);
}

// Runs processRow(job, row) for each row of the slice. Job is the job record
// type, which starts with RowJobHeader; `bytesPerRow` is what one row writes
// (see rowsPerPublication).
template <typename Job, typename ProcessRow>
inline int32_t runRowWorkerFrame(RowSlice *slice, ProcessRow processRow, bool streamed = false,
                                 int64_t bytesPerRow = 0) {
    const int32_t firstRow = slice->firstRow;
    const int32_t endRow = slice->endRow;
    Job *job = static_cast<Job *>(slice->job);
    RowJobHeader *header = &job->header;
    const int32_t batch = rowsPerPublication(bytesPerRow);
    int32_t unpublished = 0;
    for (int32_t row = firstRow; row < endRow; ++row) {
        processRow(*job, row);
        ++unpublished;
        const bool stop = cancelIsRequested(header);
        if (stop || unpublished == batch) {
            publishRowsDone(header, unpublished, streamed);
            unpublished = 0;
        }
        if (stop) break;
    }
    if (unpublished > 0) publishRowsDone(header, unpublished, streamed);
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
