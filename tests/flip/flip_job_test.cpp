// The flip preparation and workers on jobs built by hand, with the plug-in's
// code linked in and the stand-in answering its host calls.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "flip/flip_prepare.h"
#include "flip/flip_workers.h"
#include "host/plugin_library.h"
#include "kernels/kernel_table.h"
#include "kernels/plain_kernels.h"
#include "host/raw_bitmap_sibling.h"
#include "host/standin_host.h"
#include "plugin/host_entry_table.h"

namespace {

// Builds flip jobs, checks their fields and runs workers directly on slices, without a background
// job. A selection or whole-bitmap setting goes to a preparation, which fills the job and picks
// the worker, or to a builder, which fills the job alone from bitmap records. The fixture forces
// the plain kernels and collects bitmaps in a shared list; teardown releases them and then expects
// no live object, so a bitmap a test obtains must be put on that list.
class FlipJobTest : public ::testing::Test {
protected:
    void SetUp() override {
        standin::resetPlatform();
        keepHostResolver(&standin::Host::resolve);
        forceReferenceWorkers(true);
        // Two different values, so that a job which swapped or repeated them would be noticed.
        base.settingA = 0x1a;
        base.settingB = 0x1b;
    }
    void TearDown() override {
        // Releasing comes before the count below, which therefore shows any bitmap a preparation
        // made and did not hand over.
        for (HostObject b : made) standin::Host::instance().unlock(b);
        EXPECT_EQ(standin::Host::instance().liveObjectCount(), 0u);
        standin::resetPlatform(true);
        forceReferenceWorkers(false);
    }
    HostObject bitmap(int32_t width, int32_t height, int32_t format) {
        made.push_back(standin::RawBitmapSibling::instance().create(width, height, format));
        return made.back();
    }
    RawBitmapRecord *recordOf(HostObject b) { return standin::RawBitmapSibling::instance().record(b); }
    // Turns a corner and a size into the edges the settings hold, in the order left, right, top,
    // bottom, with the right and bottom edges exclusive. For x 2, y 1, w 5, h 3 they are 2, 7, 1,
    // 4. The 1 marks a selection as set; whole-bitmap settings have 0 there.
    FlipEffectData selection(int32_t type, uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
        return FlipEffectData{type, 1, x, x + w, y, y + h};
    }
    FilterBaseRecord base{};
    std::vector<HostObject> made;
};

TEST_F(FlipJobTest, SelectionFillsTheJobAsTheWorkersRead) {
    standin::RawBitmapSibling::instance().setRowPadding(0);  // 10 x 4 bytes: rowBytes 40 + minimum padding
    HostObject source = bitmap(10, 8, 5);
    RawBitmapRecord *src = recordOf(source);
    for (int32_t type : {0, 1, 2}) {
        SCOPED_TRACE(type);
        FlipJob job{};
        RowWorker worker = nullptr;
        HostObject made1 = prepareFlipJob(selection(type, 2, 1, 5, 3), &base, source, &job, &worker);
        ASSERT_NE(made1, nullptr);
        // Listed only after the nil check, so teardown never unlocks a nil object.
        made.push_back(made1);
        RawBitmapRecord *dst = recordOf(made1);
        EXPECT_EQ(dst->width, 5);
        EXPECT_EQ(dst->height, 3);
        // The pointer moves down by the one row above the selection but not across: the left
        // column is kept apart in srcLeft, and a worker has to add it.
        EXPECT_EQ(job.header.srcPixels, src->pixels + src->rowBytes);
        EXPECT_EQ(job.header.dstPixels, dst->pixels);
        EXPECT_EQ(job.srcLeft, 2);
        EXPECT_EQ(job.dstLeft, 0);
        EXPECT_EQ(job.srcColumnStride, 4);
        // Half of 5 columns rounded up: two mirrored pairs and the middle column.
        EXPECT_EQ(job.halfWidth, 3);
        EXPECT_EQ(job.header.width, 5);
        // A horizontal flip has one job row for each of the 3 region rows. The other two handle a
        // row with its mirror, so 3 rows make 2 job rows, the second being the middle row alone.
        EXPECT_EQ(job.header.rowCount, type == 0 ? 3 : 2);
        // The full height is needed to find the mirrored row, so it is filled only for the flips
        // that move rows and stays 0 for the horizontal one.
        EXPECT_EQ(job.regionHeight, type == 0 ? 0 : 3);
        EXPECT_EQ(job.header.settingA, 0x1a);
        EXPECT_EQ(job.header.settingB, 0x1b);
        EXPECT_EQ(job.srcBitmap, src);
        EXPECT_EQ(job.dstBitmap, dst);
        EXPECT_EQ(worker, type == 0 ? &flipRowsHorizontal : type == 1 ? &flipRowsVertical : &flipRowsBoth);
    }
}

// One worker per flip type under every mask; the fast kernels sit in the
// table unless the plain ones are forced.
TEST_F(FlipJobTest, FastKernelsAreChosenUnlessTheReferenceIsForced) {
    // Undoes what the fixture's setup forced, so the table can hold the fast kernels for the first
    // half of the test.
    forceReferenceWorkers(false);
    EXPECT_EQ(flipWorkerFor(0), &flipRowsHorizontal);
    EXPECT_EQ(flipWorkerFor(1), &flipRowsVertical);
    // Values other than 0 and 1 select the worker for both directions; 5 here and -1 below stand
    // outside the declared types.
    EXPECT_EQ(flipWorkerFor(5), &flipRowsBoth);
    if (instructionSetMask() & kInstructionSetSse2) {  // not in a build that forces the plain kernels
        EXPECT_NE(kernelTable().mirrorRows[4], &mirrorRows_Plain);
        EXPECT_NE(kernelTable().exchangeRows, &exchangeRows_Plain);
    }
    // Forcing again after the table has been used must put the plain kernels back, while the
    // chosen workers stay the same.
    forceReferenceWorkers(true);
    EXPECT_EQ(flipWorkerFor(0), &flipRowsHorizontal);
    EXPECT_EQ(flipWorkerFor(1), &flipRowsVertical);
    EXPECT_EQ(flipWorkerFor(-1), &flipRowsBoth);
    EXPECT_EQ(kernelTable().mirrorRows[4], &mirrorRows_Plain);
    EXPECT_EQ(kernelTable().exchangeRows, &exchangeRows_Plain);
}

TEST_F(FlipJobTest, InPlaceJobNamesTheSameBytesOnBothSides) {
    HostObject source = bitmap(7, 5, 11);
    FlipJob job{};
    RowWorker worker = nullptr;
    const FlipEffectData whole{1, 0, 0, 0, 0, 0};
    ASSERT_TRUE(prepareFlipJobInPlace(whole, &base, source, &job, &worker));
    // Source and destination are one buffer here, so the pointers, left columns, pitches and
    // strides of the two sides must agree; otherwise the flip would write over pixels it has yet
    // to read.
    EXPECT_EQ(job.header.srcPixels, job.header.dstPixels);
    EXPECT_EQ(job.srcLeft, job.dstLeft);
    EXPECT_EQ(job.header.srcRowBytes, job.header.dstRowBytes);
    EXPECT_EQ(job.srcColumnStride, 8);
    EXPECT_EQ(job.dstColumnStride, 8);
    EXPECT_EQ(job.srcBitmap, job.dstBitmap);
    EXPECT_EQ(job.header.width, 7);
    // 7 columns give 4, the middle one included, and the 5 rows below give 3 in the same way.
    EXPECT_EQ(job.halfWidth, 4);
    EXPECT_EQ(job.header.rowCount, 3);
    // A selection starting at column 3 of 8-byte pixels begins 24 bytes in.
    FlipJob offset{};
    ASSERT_TRUE(prepareFlipJobInPlace(selection(0, 3, 0, 2, 2), &base, source, &offset, &worker));
    EXPECT_EQ(offset.srcLeft * offset.srcColumnStride, 24);
    // The type is 0, so both selected rows count as job rows; a vertical flip of the same
    // selection would have one.
    EXPECT_EQ(offset.header.rowCount, 2);
}

TEST_F(FlipJobTest, EmptyRegionStillCountsRowsAndMovesNothing) {
    HostObject source = bitmap(4, 3, 0);
    standin::RawBitmapSibling::instance().fillPattern(source, 5);
    const std::vector<uint8_t> before = standin::RawBitmapSibling::instance().pixelBytes(source);
    FlipJob job{};
    RowWorker worker = nullptr;
    // Column 9 is past the 4 columns of the bitmap, so the width shrinks to 0 while the 3 rows
    // remain.
    ASSERT_TRUE(prepareFlipJobInPlace(selection(0, 9, 0, 1, 3), &base, source, &job, &worker));
    EXPECT_EQ(job.header.width, 0);
    EXPECT_EQ(job.halfWidth, 0);
    RowSlice slice{0, job.header.rowCount, 0, {0, 0, 0}, &job};
    EXPECT_EQ(worker(&slice), 0);
    // The rows are counted as done although they hold no pixels, so the run still ends with
    // rowsDone equal to rowCount.
    EXPECT_EQ(job.header.rowsDone, 3);
    EXPECT_EQ(standin::RawBitmapSibling::instance().pixelBytes(source), before);
}

// Every worker stops after the first row of a slice that begins cancelled,
// and leaves the rest of its rows as they were.
TEST_F(FlipJobTest, CancelledSliceFlipsExactlyItsFirstJobRow) {
    for (RowWorker worker : {&flipRowsHorizontal, &flipRowsVertical, &flipRowsBoth}) {
        HostObject source = bitmap(5, 8, 0);
        standin::RawBitmapSibling::instance().fillPattern(source, 9);
        const std::vector<uint8_t> before = standin::RawBitmapSibling::instance().pixelBytes(source);
        // The type is derived from the worker under test, so the preparation must choose that same
        // worker; the assertion below confirms it.
        const int32_t type = worker == &flipRowsHorizontal ? 0 : worker == &flipRowsVertical ? 1 : 2;
        FlipJob job{};
        RowWorker chosen = nullptr;
        const FlipEffectData whole{type, 0, 0, 0, 0, 0};
        ASSERT_TRUE(prepareFlipJobInPlace(whole, &base, source, &job, &chosen));
        ASSERT_EQ(chosen, worker);
        // Set before the worker starts, so the request is already there when the slice begins, and
        // one row must be flipped all the same.
        job.header.cancelRequested = 1;
        // Begins at job row 1 and not 0, which shows that the worker counts from the start of its
        // slice.
        RowSlice slice{1, job.header.rowCount, 0, {0, 0, 0}, &job};
        EXPECT_EQ(worker(&slice), 0);
        EXPECT_EQ(slice.finished, 1);
        EXPECT_EQ(job.header.rowsDone, 1);
        const std::vector<uint8_t> after = standin::RawBitmapSibling::instance().pixelBytes(source);
        // Job row 1 touches row 1 (and row 6 for the two-row flips); nothing else moved.
        for (int32_t y = 0; y < 8; ++y) {
            // Of 8 rows, row 1 mirrors to 8 - 1 - 1 = 6. A horizontal flip stays within row 1.
            const bool touched = y == 1 || (type != 0 && y == 6);
            // The bitmap is 5 pixels of one byte wide, so row y occupies the 5 bytes from y x 5 in
            // the copied pixels.
            const bool same = std::equal(after.begin() + y * 5, after.begin() + y * 5 + 5, before.begin() + y * 5);
            EXPECT_EQ(same, !touched) << "type " << type << " row " << y;
        }
    }
}

// The builders alone, with no host call, fill every byte of the job as the
// preparations do.
TEST_F(FlipJobTest, BuildersGiveThePreparedJobWithoutTheHost) {
    HostObject source = bitmap(9, 7, 5);
    RawBitmapRecord *src = recordOf(source);
    for (int32_t type : {0, 1, 2}) {
        SCOPED_TRACE(type);
        const FlipEffectData settings = selection(type, 2, 1, 5, 4);
        // Jobs start zeroed because the comparison below covers whole records: a byte that neither
        // path writes must be equal on both sides.
        FlipJob prepared{};
        RowWorker worker = nullptr;
        HostObject created = prepareFlipJob(settings, &base, source, &prepared, &worker);
        ASSERT_NE(created, nullptr);
        made.push_back(created);
        FlipJob built{};
        // Gets the bitmap the preparation created, since the job stores the destination's record
        // and pixel pointer and another bitmap would make the bytes differ.
        buildFlipJob(&built, settings, base, src, recordOf(created));
        EXPECT_EQ(memcmp(&built, &prepared, sizeof built), 0);

        FlipJob inPlace{};
        ASSERT_TRUE(prepareFlipJobInPlace(settings, &base, source, &inPlace, &worker));
        FlipJob builtInPlace{};
        buildFlipJobInPlace(&builtInPlace, settings, base, src);
        EXPECT_EQ(memcmp(&builtInPlace, &inPlace, sizeof builtInPlace), 0);
    }
}

// An empty region still gives a job that names its top row, column 0, as
// every other region does: the base sees the record whatever the workers
// read. Read back field by field from both builders, on records made by
// hand, a bitmap without storage among them.
TEST_F(FlipJobTest, EmptyRegionJobNamesItsTopRow) {
    // Gives the jobs an address to name. The lowest top row in the cases, 15 x 132 = 1980 bytes
    // in, stays within its 21 x 132 = 2772 bytes.
    static uint8_t storage[21 * 132];
    const struct {
        const char *what;
        int32_t width, height, rowBytes, bytesPerPixel;
        bool storage;
        FlipEffectData settings;
        // The region expected after clamping to the bitmap. In the first case columns 23 to 31 of
        // a 21-column bitmap become left 21 and width 0, while rows 6 to 11 keep top 6 and height
        // 5. In the third, rows 20 to 23 of 15 become top 15 and height 0, with columns 4 to 9
        // intact.
        int32_t top, left, regionWidth, regionHeight;
    } cases[] = {
        {"past the right edge", 21, 15, 132, 6, true, {0, 1, 23, 31, 6, 11}, 6, 21, 0, 5},
        {"past the bottom", 3, 1, 12, 4, true, {1, 1, 3, 3, 2, 2}, 1, 3, 0, 0},
        {"below the last row", 21, 15, 132, 6, true, {2, 1, 4, 9, 20, 23}, 15, 4, 5, 0},
        {"zero width", 21, 15, 132, 6, true, {0, 1, 5, 5, 3, 10}, 3, 5, 0, 7},
        {"zero height", 21, 15, 132, 6, true, {1, 1, 5, 12, 9, 9}, 9, 5, 7, 0},
        {"no storage, no columns", 0, 7, 0, 4, false, {1, 1, 0, 2, 4, 6}, 4, 0, 0, 2},
        {"no storage, no rows", 5, 0, 20, 4, false, {0, 0, 0, 0, 0, 0}, 0, 0, 5, 0},
        {"no storage, rows below", 0, 3, 16, 4, false, {2, 1, 0, 0, 2, 3}, 2, 0, 0, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        RawBitmapRecord src{};
        src.width = c.width;
        src.height = c.height;
        src.rowBytes = c.rowBytes;
        src.bytesPerPixel = c.bytesPerPixel;
        src.pixels = c.storage ? storage : nullptr;
        // Copying the source gives the destination the same pitch and pixel size; only its size
        // and its missing storage differ.
        RawBitmapRecord dst = src;
        dst.width = c.regionWidth;
        dst.height = c.regionHeight;
        dst.pixels = nullptr;
        // Worked out in integers because some cases have no storage, and C++ does not define
        // adding an offset to a null pointer. In the last case the expected address is 0 + 2 x 16
        // = 32.
        const uintptr_t top =
            reinterpret_cast<uintptr_t>(src.pixels) + static_cast<uintptr_t>(c.top) * static_cast<uintptr_t>(c.rowBytes);
        const int32_t type = c.settings.flipType;
        // Rounds up without adding 1 first: 5 gives 2 + 1 = 3 and 0 stays 0.
        const int32_t half = c.regionWidth / 2 + c.regionWidth % 2;
        const int32_t rows = type == 0 ? c.regionHeight : c.regionHeight / 2 + c.regionHeight % 2;

        FlipJob inPlace{};
        buildFlipJobInPlace(&inPlace, c.settings, base, &src);
        FlipJob into{};
        buildFlipJob(&into, c.settings, base, &src, &dst);
        for (const FlipJob *job : {&inPlace, &into}) {
            const bool isInPlace = job == &inPlace;
            SCOPED_TRACE(isInPlace ? "in place" : "into a new bitmap");
            EXPECT_EQ(job->header.width, c.regionWidth);
            EXPECT_EQ(job->header.rowCount, rows);
            EXPECT_EQ(job->header.rowsDone, 0);
            EXPECT_EQ(job->header.settingA, 0x1a);
            EXPECT_EQ(job->header.settingB, 0x1b);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(job->header.srcPixels), top);
            // The new bitmap has no storage and its region starts at its own first row, so its
            // pointer stays null whatever the top row of the source region.
            EXPECT_EQ(job->header.dstPixels, isInPlace ? job->header.srcPixels : nullptr);
            EXPECT_EQ(job->header.cancelRequested, 0);
            EXPECT_EQ(job->header.srcRowBytes, c.rowBytes);
            EXPECT_EQ(job->header.dstRowBytes, c.rowBytes);
            EXPECT_EQ(job->srcColumnStride, c.bytesPerPixel);
            EXPECT_EQ(job->dstColumnStride, c.bytesPerPixel);
            EXPECT_EQ(job->srcBitmap, &src);
            EXPECT_EQ(job->dstBitmap, isInPlace ? &src : &dst);
            EXPECT_EQ(job->reserved38, 0u);
            EXPECT_EQ(job->halfWidth, half);
            EXPECT_EQ(job->regionHeight, type == 0 ? 0 : c.regionHeight);
            EXPECT_EQ(job->srcLeft, c.left);
            // In place the two sides share the left column. A new bitmap is exactly as large as
            // the region, so its columns start at 0.
            EXPECT_EQ(job->dstLeft, isInPlace ? c.left : 0);
        }
        // The workers return at once on such a job, whatever it names.
        RowSlice slice{0, inPlace.header.rowCount, 0, {0, 0, 0}, &inPlace};
        EXPECT_EQ(flipWorkerFor(type)(&slice), 0);
    }
}

// The same through the preparation on the stand-in's bitmap: 21 x 15 pixels
// of 6 bytes, rows of 132 bytes, a selection that starts past the right edge.
TEST_F(FlipJobTest, PreparedEmptyRegionInPlaceStartsAtItsTopRow) {
    // 21 pixels of 6 bytes take 126 bytes, and 6 of padding make the pitch of 132 that the
    // assertions below confirm before the offsets rely on it.
    standin::RawBitmapSibling::instance().setRowPadding(6);
    HostObject source = bitmap(21, 15, 10);
    RawBitmapRecord *src = recordOf(source);
    ASSERT_EQ(src->bytesPerPixel, 6);
    ASSERT_EQ(src->rowBytes, 132);
    FlipJob job{};
    RowWorker worker = nullptr;
    ASSERT_TRUE(prepareFlipJobInPlace(selection(0, 23, 6, 8, 5), &base, source, &job, &worker));
    // Row 6 begins 6 x 132 = 792 bytes in, and the left column, clamped from 23 to 21, appears
    // only in srcLeft.
    EXPECT_EQ(job.header.srcPixels, src->pixels + 792);
    EXPECT_EQ(job.header.dstPixels, src->pixels + 792);
    EXPECT_EQ(job.header.width, 0);
    EXPECT_EQ(job.srcLeft, 21);
    EXPECT_EQ(job.header.rowCount, 5);
    FlipJob none{};
    // The same selection into a new bitmap makes nothing: the answer is nil, and since no object
    // was created there is none to add to the list for teardown.
    EXPECT_EQ(prepareFlipJob(selection(0, 23, 6, 8, 5), &base, source, &none, &worker), nullptr);
}

}  // namespace
