// The row worker frame every worker runs in, on slices made by hand and on
// slices the base makes on several threads.
#include <gtest/gtest.h>

#include <vector>

#include "filterbase/row_worker_frame.h"
#include "host/filter_base_sibling.h"
#include "host/plugin_library.h"

namespace {

struct CountingJob {
    RowJobHeader header;
    int32_t *visits;  // one counter per row
};

int32_t RT_STDCALL countRows(RowSlice *slice) {
    return runRowWorkerFrame<CountingJob>(slice, [](CountingJob &job, int32_t row) { ++job.visits[row]; });
}

// The same, publishing its count every 8 rows.
int32_t RT_STDCALL countRowsInBatches(RowSlice *slice) {
    return runRowWorkerFrame<CountingJob>(slice, [](CountingJob &job, int32_t row) { ++job.visits[row]; }, false,
                                          kPublicationBytes / 8);
}

// Counts rows in groups of three, as a worker that writes several rows at once.
int32_t RT_STDCALL countRowGroups(RowSlice *slice) {
    return runRowGroupWorkerFrame<CountingJob>(slice, 3, 0, [](CountingJob &job, int32_t first, int32_t rows) {
        for (int32_t row = first; row < first + rows; ++row) ++job.visits[row];
    });
}

struct FrameCase {
    std::vector<int32_t> visits;
    CountingJob job{};
    RowSlice slice{};
    explicit FrameCase(int32_t rows) : visits(static_cast<size_t>(rows), 0) {
        job.header.rowCount = rows;
        job.visits = visits.data();
        slice.job = &job;
    }
    int32_t run(int32_t first, int32_t end, RowWorker worker = &countRows) {
        slice.firstRow = first;
        slice.endRow = end;
        slice.finished = 0;
        return worker(&slice);
    }
};

TEST(WorkerFrame, EmptySliceOnlyFinishes) {
    FrameCase c(4);
    EXPECT_EQ(c.run(2, 2), 0);
    EXPECT_EQ(c.slice.finished, 1);
    EXPECT_EQ(c.job.header.rowsDone, 0);
    EXPECT_EQ(c.run(3, 1), 0);
    EXPECT_EQ(c.slice.finished, 1);
    EXPECT_EQ(c.visits, std::vector<int32_t>(4, 0));
}

TEST(WorkerFrame, CancelledBeforeTheSliceProcessesExactlyItsFirstRow) {
    FrameCase c(6);
    c.job.header.cancelRequested = 1;
    EXPECT_EQ(c.run(2, 6), 0);
    EXPECT_EQ(c.slice.finished, 1);
    EXPECT_EQ(c.job.header.rowsDone, 1);
    EXPECT_EQ(c.visits, (std::vector<int32_t>{0, 0, 1, 0, 0, 0}));
}

TEST(WorkerFrame, WholeSliceCountsEveryRow) {
    FrameCase c(5);
    EXPECT_EQ(c.run(0, 5), 0);
    EXPECT_EQ(c.job.header.rowsDone, 5);
    EXPECT_EQ(c.visits, std::vector<int32_t>(5, 1));
}

TEST(WorkerFrame, RowGroupsAreCountedAndStopAtCancel) {
    FrameCase whole(8);
    EXPECT_EQ(whole.run(0, 8, &countRowGroups), 0);
    EXPECT_EQ(whole.job.header.rowsDone, 8);
    EXPECT_EQ(whole.visits, std::vector<int32_t>(8, 1));
    FrameCase cancelled(8);
    cancelled.job.header.cancelRequested = 1;
    EXPECT_EQ(cancelled.run(2, 8, &countRowGroups), 0);
    EXPECT_EQ(cancelled.slice.finished, 1);
    EXPECT_EQ(cancelled.job.header.rowsDone, 1);
    EXPECT_EQ(cancelled.visits, (std::vector<int32_t>{0, 0, 1, 0, 0, 0, 0, 0}));
    FrameCase empty(4);
    EXPECT_EQ(empty.run(3, 3, &countRowGroups), 0);
    EXPECT_EQ(empty.slice.finished, 1);
    EXPECT_EQ(empty.job.header.rowsDone, 0);
}

// Rows published in batches (by the bytes each row writes): the count never
// runs ahead of the rows processed, a cancel still stops the worker after
// the row in hand, and that row is counted before the worker stops.
struct BatchedJob {
    RowJobHeader header;
    int32_t firstRow;
    int32_t cancelAfterRow;          // -1: never
    std::vector<int32_t> seenCount;  // rowsDone as each row began
};

template <int64_t BytesPerRow>
int32_t RT_STDCALL countBatchedRows(RowSlice *slice) {
    return runRowWorkerFrame<BatchedJob>(slice, [](BatchedJob &job, int32_t row) {
        job.seenCount.push_back(job.header.rowsDone);
        if (row == job.cancelAfterRow) job.header.cancelRequested = 1;
    }, false, BytesPerRow);
}

TEST(WorkerFrame, BatchedCountsNeverRunAheadAndStopAtCancel) {
    const struct {
        RowWorker worker;
        int32_t batch;  // what rowsPerPublication gives for the worker's row size
        int32_t first, end, cancelAfterRow;
    } cases[] = {
        {&countBatchedRows<0>, 1, 0, 10, -1},
        {&countBatchedRows<kPublicationBytes / 4>, 4, 0, 10, -1},
        {&countBatchedRows<kPublicationBytes / 4>, 4, 3, 17, 9},   // cancel inside a batch
        {&countBatchedRows<kPublicationBytes / 4>, 4, 3, 17, 6},   // cancel on a batch's last row
        {&countBatchedRows<kPublicationBytes * 2>, 1, 2, 9, 4},    // rows larger than a publication
        {&countBatchedRows<1>, static_cast<int32_t>(kPublicationBytes), 0, 300, 250},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(testing::Message() << "batch " << k.batch << " slice " << k.first << ".." << k.end
                                        << " cancel after " << k.cancelAfterRow);
        BatchedJob job{};
        job.header.rowCount = k.end;
        job.cancelAfterRow = k.cancelAfterRow;
        RowSlice slice{k.first, k.end, 0, {0, 0, 0}, &job};
        EXPECT_EQ(k.worker(&slice), 0);
        EXPECT_EQ(slice.finished, 1);
        const int32_t last = k.cancelAfterRow >= 0 ? k.cancelAfterRow : k.end - 1;
        const int32_t processed = last - k.first + 1;
        EXPECT_EQ(job.header.rowsDone, processed);
        ASSERT_EQ(static_cast<int32_t>(job.seenCount.size()), processed);
        for (int32_t i = 0; i < processed; ++i) EXPECT_EQ(job.seenCount[i], i / k.batch * k.batch) << "row " << i;
    }
}

// Random slices on several threads: every row handed out once, no count lost.
TEST(WorkerFrame, ParallelSlicesLoseNoCount) {
    standin::resetPlatform();
    standin::FilterBaseSibling &base = standin::FilterBaseSibling::instance();
    base.setThreadCount(4);
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE(seed);
        base.setRandomSlicing(seed);
        for (RowWorker worker : {&countRows, &countRowsInBatches}) {
            FrameCase c(997);
            base.runJob(&c.job, worker, 2);
            EXPECT_EQ(c.job.header.rowsDone, 997);
            EXPECT_EQ(c.visits, std::vector<int32_t>(997, 1));
        }
    }
    base.setThreadCount(2);
    standin::resetPlatform();
}

}  // namespace
