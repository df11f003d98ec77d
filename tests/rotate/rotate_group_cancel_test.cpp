// A cancel that arrives while a slice of a grouped worker runs: the slice
// finishes the group it is on and stops, so it writes at most one group
// (rowGroupLimit rows) past the rows done when the cancel was set, and
// exactly the rows it counted. Every grouped worker, under every mask.
#include <gtest/gtest.h>

#include <string.h>

#include <random>
#include <thread>
#include <vector>

#include "filterbase/row_worker_frame.h"
#include "kernels/kernel_table.h"
#include "rotate/rotate_geometry.h"
#include "rotate/rotate_job.h"
#include "rotate/rotate_workers.h"

namespace {

struct GroupedWorker {
    const char *name;
    RowWorker worker;
    int32_t pixelBytes;
    bool rightAngle;
};

const GroupedWorker kGroupedWorkers[] = {
    {"90", &rotateRows90, 4, true},
    {"270", &rotateRows270, 4, true},
    {"nearest8", &rotateRowsNearest8, 4, false},
    {"nearest16", &rotateRowsNearest16, 8, false},
    {"colorWeight8", &rotateRowsColorWeight8, 4, false},
    {"colorWeight16", &rotateRowsColorWeight16, 8, false},
};

const uint8_t kFill = 0xee;

struct CancelRun {
    int32_t rowsDoneWhenCancelled;
    int32_t rowsDone;
    int32_t rowsWritten;  // destination rows that changed
    int32_t groupLimit;
};

CancelRun runCancelledMidSlice(const GroupedWorker &w, uint32_t mask) {
    // A source of many short rows, so that the slice runs many groups.
    const int32_t srcWidth = w.rightAngle ? 3000 : 160;
    const int32_t srcHeight = w.rightAngle ? 160 : 3000;
    const int32_t srcPitch = srcWidth * w.pixelBytes;
    std::vector<uint8_t> source(static_cast<size_t>(srcPitch) * srcHeight);
    std::mt19937 random(7);
    for (uint8_t &b : source) b = static_cast<uint8_t>(random() | 1);  // never the fill byte's pixels

    RotateJob job;
    memset(&job, 0, sizeof job);
    if (w.rightAngle) {
        job.header.width = srcHeight;
        job.header.rowCount = srcWidth;
    } else {
        const RotationGeometry g = rotationGeometry(srcWidth, srcHeight, 30);
        job.header.width = g.width;
        job.header.rowCount = g.height;
        job.cosA = g.cosA;
        job.sinA = g.sinA;
        job.minX = g.minX;
        job.minY = g.minY;
    }
    memset(job.background8, 1, sizeof job.background8);
    memset(job.background16, 1, sizeof job.background16);
    const int32_t dstPitch = job.header.width * w.pixelBytes;
    std::vector<uint8_t> destination(static_cast<size_t>(dstPitch) * job.header.rowCount, kFill);
    job.header.srcPixels = source.data();
    job.header.srcRowBytes = srcPitch;
    job.header.dstPixels = destination.data();
    job.header.dstRowBytes = dstPitch;
    job.srcWidth = srcWidth;
    job.srcHeight = srcHeight;
    job.pixelBytes = w.pixelBytes;

    setInstructionSetMask(mask);
    RowSlice slice = {};
    slice.firstRow = 0;
    slice.endRow = job.header.rowCount;
    slice.job = &job;
    std::thread worker([&] { w.worker(&slice); });
    while (__atomic_load_n(&job.header.rowsDone, __ATOMIC_ACQUIRE) == 0 &&
           __atomic_load_n(&slice.finished, __ATOMIC_ACQUIRE) == 0) {
    }
    __atomic_store_n(&job.header.cancelRequested, 1, __ATOMIC_RELEASE);
    const int32_t doneWhenCancelled = __atomic_load_n(&job.header.rowsDone, __ATOMIC_ACQUIRE);
    worker.join();
    setInstructionSetMask(kEveryInstructionSet);

    int32_t written = 0;
    for (int32_t row = 0; row < job.header.rowCount; ++row) {
        const uint8_t *p = destination.data() + static_cast<size_t>(row) * dstPitch;
        bool changed = false;
        for (int32_t k = 0; k < dstPitch && !changed; ++k) changed = p[k] != kFill;
        if (changed) ++written;
    }
    return CancelRun{doneWhenCancelled, job.header.rowsDone, written,
                     rowGroupLimit(static_cast<int64_t>(dstPitch))};
}

TEST(RotateGroupCancel, ARunningSliceWritesAtMostOneGroupAfterTheCancel) {
    const uint32_t masks[] = {kInstructionSetPlain, kInstructionSetPlain | kInstructionSetSse2,
                              kInstructionSetPlain | kInstructionSetAvx2};
    for (uint32_t mask : masks) {
        for (const GroupedWorker &w : kGroupedWorkers) {
            SCOPED_TRACE(testing::Message() << w.name << " mask " << mask);
            const CancelRun run = runCancelledMidSlice(w, mask);
            EXPECT_LE(run.rowsDone, run.rowsDoneWhenCancelled + run.groupLimit);
            EXPECT_EQ(run.rowsWritten, run.rowsDone) << "rows written and rows counted differ";
        }
    }
}

// The bound itself: 16 rows at least, 4 MiB of destination otherwise, at
// most 1024.
TEST(RotateGroupCancel, TheGroupBoundFollowsTheDestinationRowSize) {
    EXPECT_EQ(rowGroupLimit(4), 1024);
    EXPECT_EQ(rowGroupLimit(4096), 1024);
    EXPECT_EQ(rowGroupLimit(8192), 512);
    EXPECT_EQ(rowGroupLimit(1 << 20), 16);
    EXPECT_EQ(rowGroupLimit(64 << 20), 16);
    EXPECT_EQ(rowGroupLimit(0), 1024);
}

}  // namespace
