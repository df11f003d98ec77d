// Every flip and rotation worker on bitmaps of no area whose records have
// no pixel storage, under every mask: the rows are counted, nothing is read
// or written, and no address is formed from the nil pixels (the sanitizer
// builds report any such address).
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "flip/flip_records.h"
#include "flip/flip_workers.h"
#include "kernels/kernel_table.h"
#include "rotate/rotate_job.h"
#include "rotate/rotate_workers.h"
#include "tests/support/instruction_set_masks.h"

namespace {

int32_t runWholeJob(void *job, int32_t rowCount, RowWorker worker) {
    RowSlice slice = {};
    slice.firstRow = 0;
    slice.endRow = rowCount;
    slice.job = job;
    EXPECT_EQ(worker(&slice), 0);
    EXPECT_EQ(slice.finished, 1);
    return static_cast<RowJobHeader *>(job)->rowsDone;
}

std::vector<uint32_t> plainAndFastMasks() {
    std::vector<uint32_t> masks = {kInstructionSetPlain};
    for (uint32_t mask : rttest::fastMasksOfThisProcessor()) masks.push_back(mask);
    return masks;
}

class EmptyJobWorkers : public ::testing::TestWithParam<uint32_t> {
protected:
    void SetUp() override { setInstructionSetMask(GetParam()); }
    void TearDown() override { setInstructionSetMask(kEveryInstructionSet); }
};

// A region 0 pixels wide and 6 rows high, in place and into a new bitmap
// that has no storage either.
TEST_P(EmptyJobWorkers, FlipsOfNoWidthCountTheirRows) {
    for (int32_t type : {kFlipHorizontal, kFlipVertical, kFlipBoth}) {
        for (int32_t pixelBytes : {1, 3, 4, 8, 10}) {
            SCOPED_TRACE(testing::Message() << "type " << type << ", " << pixelBytes << "-byte pixels");
            RawBitmapRecord record{};
            record.height = 6;
            record.bytesPerPixel = pixelBytes;
            FlipJob job{};
            job.srcBitmap = job.dstBitmap = &record;
            job.srcColumnStride = job.dstColumnStride = pixelBytes;
            job.header.width = 0;
            job.header.srcRowBytes = job.header.dstRowBytes = 16;  // sized rows, no storage
            job.regionHeight = type == kFlipHorizontal ? 0 : 6;
            job.header.rowCount = type == kFlipHorizontal ? 6 : 3;
            EXPECT_EQ(runWholeJob(&job, job.header.rowCount, flipWorkerFor(type)), job.header.rowCount);
        }
    }
}

// Sources 0 x 5 and 5 x 0 without pixels, turned by every worker into a
// destination of no area without pixels.
TEST_P(EmptyJobWorkers, RotationsOfNoAreaCountTheirRows) {
    const RowWorker workers[] = {&rotateRows90,       &rotateRows180,        &rotateRows270,
                                 &rotateRowsNearest8, &rotateRowsNearest16,  &rotateRowsColorWeight8,
                                 &rotateRowsColorWeight16};
    for (RowWorker worker : workers) {
        for (bool wide : {false, true}) {
            RotateJob job;
            memset(&job, 0, sizeof job);
            job.srcWidth = wide ? 5 : 0;
            job.srcHeight = wide ? 0 : 5;
            job.pixelBytes = 4;
            job.header.srcRowBytes = job.header.dstRowBytes = 16;  // sized rows, no storage
            job.cosA = 1;
            // The destination: no width, five rows (or the other way round).
            job.header.width = wide ? 0 : 5;
            job.header.rowCount = wide ? 5 : 0;
            if (job.header.width != 0) job.header.rowCount = 0;
            EXPECT_EQ(runWholeJob(&job, job.header.rowCount, worker), job.header.rowCount);
            job.header.rowsDone = 0;
            job.header.width = 0;
            job.header.rowCount = 5;
            EXPECT_EQ(runWholeJob(&job, 5, worker), 5);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Masks, EmptyJobWorkers, ::testing::ValuesIn(plainAndFastMasks()));

}  // namespace
