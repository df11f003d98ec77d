// The rotation row workers on jobs built by hand: the permutations, the
// nearest-sample mapping and the colour weighting, at both sample sizes.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <vector>

#include "rotate/rotate_job.h"
#include "rotate/rotate_workers.h"

namespace {

// A source and a destination of one-sample pixels of type Sample, and a
// job that describes them; the destination starts filled with `fill`.
template <typename Sample>
struct HandJob {
    // The job holds raw pointers into these two vectors. Resizing either one, or copying the whole
    // struct, would leave a job that points at other storage than its own vectors.
    std::vector<Sample> src;
    std::vector<Sample> dst;
    RotateJob job;
    int32_t samples;

    // `pixels` must hold srcWidth x srcHeight x samplesPerPixel samples, row after row. Rows have
    // no padding on either side, which lets the tests compare the whole destination with a flat
    // list.
    HandJob(int32_t srcWidth, int32_t srcHeight, const std::vector<Sample> &pixels, int32_t dstWidth,
            int32_t dstHeight, int32_t samplesPerPixel = 1, Sample fill = 0)
        : src(pixels), dst(static_cast<size_t>(dstWidth * dstHeight * samplesPerPixel), fill),
          samples(samplesPerPixel) {
        // Also clears the cancel flag, the count of finished rows and both backgrounds, so a test
        // sets only what it is about.
        memset(&job, 0, sizeof job);
        const int32_t pixelBytes = samplesPerPixel * static_cast<int32_t>(sizeof(Sample));
        job.header.width = dstWidth;
        job.header.rowCount = dstHeight;
        job.header.srcPixels = reinterpret_cast<uint8_t *>(src.data());
        job.header.srcRowBytes = srcWidth * pixelBytes;
        job.header.dstPixels = reinterpret_cast<uint8_t *>(dst.data());
        job.header.dstRowBytes = dstWidth * pixelBytes;
        job.srcWidth = srcWidth;
        job.srcHeight = srcHeight;
        job.pixelBytes = pixelBytes;
        // Cosine 1 and sine 0 with zero offsets map each destination pixel to the source pixel at
        // the same place until turn() is called.
        job.cosA = 1;
        job.sinA = 0;
    }
    // Sets the mapping the samplers follow: for destination pixel (x, y), with u = x + minX and v
    // = y + minY, the source column is u cos + v sin and the source row is v cos - u sin.
    void turn(float cosA, float sinA, double minX, double minY) {
        job.cosA = cosA;
        job.sinA = sinA;
        job.minX = minX;
        job.minY = minY;
    }
    // Runs the slice on the calling thread. The slice must be marked finished in every case, an
    // empty or cancelled one included.
    int32_t run(RowWorker worker, int32_t firstRow, int32_t endRow) {
        RowSlice slice = {};
        slice.firstRow = firstRow;
        slice.endRow = endRow;
        slice.job = &job;
        const int32_t result = worker(&slice);
        EXPECT_EQ(slice.finished, 1);
        return result;
    }
    // Use it once per job: rowsDone is never set back, so a second run would count past rowCount.
    // The result refers to this object's own buffer and is valid only as long as the object is.
    std::vector<Sample> &runAll(RowWorker worker) {
        EXPECT_EQ(run(worker, 0, job.header.rowCount), 0);
        EXPECT_EQ(job.header.rowsDone, job.header.rowCount);
        return dst;
    }
};

typedef HandJob<uint8_t> Job8;
typedef HandJob<uint16_t> Job16;

// A value tells where it came from: the tens are the row and the units the column plus one, so 12
// is row 1, column 1.
const std::vector<uint8_t> kThreeByTwo = {1, 2, 3, 11, 12, 13};

// --- right angles ---

TEST(RightAngleWorkers, HalfTurnOfThreeByTwo) {
    Job8 j(3, 2, kThreeByTwo, 3, 2);
    // With no row padding, a half turn is the whole list read backwards.
    EXPECT_EQ(j.runAll(&rotateRows180), (std::vector<uint8_t>{13, 12, 11, 3, 2, 1}));
}

TEST(RightAngleWorkers, QuarterTurnsOfThreeByTwo) {
    // Clockwise: the left column, read from the bottom up, becomes the top row.
    Job8 cw(3, 2, kThreeByTwo, 2, 3);
    EXPECT_EQ(cw.runAll(&rotateRows90), (std::vector<uint8_t>{11, 1, 12, 2, 13, 3}));
    // Counter-clockwise, the right column read from the top down becomes the top row: 3, 13.
    Job8 ccw(3, 2, kThreeByTwo, 2, 3);
    EXPECT_EQ(ccw.runAll(&rotateRows270), (std::vector<uint8_t>{3, 13, 2, 12, 1, 11}));
}

TEST(RightAngleWorkers, OneColumnBecomesOneRow) {
    // The result is a single row of four. Clockwise it starts with the bottom pixel,
    // counter-clockwise with the top one, which leaves the order in memory unchanged.
    const std::vector<uint8_t> column = {1, 2, 3, 4};
    Job8 cw(1, 4, column, 4, 1);
    EXPECT_EQ(cw.runAll(&rotateRows90), (std::vector<uint8_t>{4, 3, 2, 1}));
    Job8 ccw(1, 4, column, 4, 1);
    EXPECT_EQ(ccw.runAll(&rotateRows270), (std::vector<uint8_t>{1, 2, 3, 4}));
}

TEST(RightAngleWorkers, WidePixelsMoveWhole) {
    // Four 16-bit samples per pixel: each pixel's eight bytes arrive in order.
    const std::vector<uint16_t> pixels = {1, 2, 3, 4, 5, 6, 7, 8};
    Job16 j(2, 1, pixels, 2, 1, 4);
    // Reversing by sample instead of by pixel would give 8, 7, 6, 5 first.
    EXPECT_EQ(j.runAll(&rotateRows180), (std::vector<uint16_t>{5, 6, 7, 8, 1, 2, 3, 4}));
}

// --- nearest sample ---

TEST(NearestWorkers, HalfPixelShiftWidensTheFirstColumnAndRow) {
    Job8 j(3, 2, kThreeByTwo, 5, 4);
    j.job.background8[0] = 200;
    // Columns 0 to 4 map to -0.5, 0.5, 1.5, 2.5 and 3.5, which truncate towards zero to 0, 0, 1, 2
    // and 3. Column 0 is therefore met twice and 3 lies outside; the rows follow the same pattern.
    j.turn(1, 0, -0.5, -0.5);
    EXPECT_EQ(j.runAll(&rotateRowsNearest8), (std::vector<uint8_t>{
                                                 1, 1, 2, 3, 200,        //
                                                 1, 1, 2, 3, 200,        //
                                                 11, 11, 12, 13, 200,    //
                                                 200, 200, 200, 200, 200}));
}

TEST(NearestWorkers, PositiveAngleTurnsClockwise) {
    // cos 0, sin 1: a, b over c, d; source pixel (0, 0) lands top right.
    Job8 j(2, 2, {'a', 'b', 'c', 'd'}, 3, 3);
    j.job.background8[0] = '.';
    // Here the source column is y and the source row is 2 - x: destination (1, 0) reads column 0,
    // row 1, which is c, and (2, 0) reads a. At x = 0 the row is 2, just outside.
    j.turn(0, 1, -2, 0);
    EXPECT_EQ(j.runAll(&rotateRowsNearest8), (std::vector<uint8_t>{'.', 'c', 'a', '.', 'd', 'b', '.', '.', '.'}));
}

// With a single destination pixel, minX is the source column itself. Everything strictly between
// -1 and 3 hits the three columns, because -0.999 truncates to 0. The values of 1e12 do not fit in
// an int32, so they must be found outside before any such conversion.
TEST(NearestWorkers, ColumnEdgesTruncate) {
    const struct {
        double x;
        uint8_t expected;
    } cases[] = {{-1.0, 200}, {-0.999, 1}, {-0.0, 1}, {0.999, 1}, {1.0, 2}, {2.999, 3}, {3.0, 200}, {1e12, 200},
                 {-1e12, 200}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.x);
        Job8 j(3, 2, kThreeByTwo, 1, 1);
        j.job.background8[0] = 200;
        j.turn(1, 0, c.x, 0);
        EXPECT_EQ(j.runAll(&rotateRowsNearest8)[0], c.expected);
    }
}

TEST(NearestWorkers, NotANumberGivesTheBackgroundEverywhere) {
    for (RowWorker worker : {&rotateRowsNearest8, &rotateRowsColorWeight8}) {
        Job8 j(3, 2, kThreeByTwo, 4, 3);
        j.job.background8[0] = 200;
        // A NaN factor spoils both source coordinates, even where it is multiplied by 0, so no
        // pixel has a valid position. Comparisons with NaN are false, so a range test has to be
        // written so that false means outside.
        j.turn(NAN, 0, 0, 0);
        EXPECT_EQ(j.runAll(worker), std::vector<uint8_t>(12, 200));
        Job8 k(3, 2, kThreeByTwo, 4, 3);
        k.job.background8[0] = 200;
        k.turn(1, NAN, 0, 0);
        EXPECT_EQ(k.runAll(worker), std::vector<uint8_t>(12, 200));
    }
}

TEST(NearestWorkers, SixteenBitBackgroundSampleBySample) {
    const std::vector<uint16_t> pixels = {100, 200, 300, 400};
    Job16 j(1, 1, pixels, 2, 1, 4);
    // Four different samples, so a background that repeats its first sample or mixes up their
    // order is caught.
    const uint16_t background[4] = {65535, 32896, 16448, 257};
    memcpy(j.job.background16, background, sizeof background);
    j.turn(1, 0, 0, 0);
    EXPECT_EQ(j.runAll(&rotateRowsNearest16), (std::vector<uint16_t>{100, 200, 300, 400, 65535, 32896, 16448, 257}));
}

// --- colour weight ---

TEST(ColorWeightWorkers, ShiftsAlongTheRow) {
    // At -0.5 the first pixel is half background and half 1: 100.5, stored as 100. At 0.25 the
    // third pixel is three quarters of 3 and a quarter of 200: 52.25, stored as 52; below it, 13
    // gives 59.75, stored as 59. The fraction is dropped, not rounded.
    const struct {
        double minX;
        std::vector<uint8_t> expected;
    } cases[] = {
        {-1.0, {200, 1, 2, 3, 200, 200, 11, 12, 13, 200}},
        {-0.5, {100, 1, 2, 101, 200, 105, 11, 12, 106, 200}},
        {0.0, {1, 2, 3, 200, 200, 11, 12, 13, 200, 200}},
        {0.25, {1, 2, 52, 200, 200, 11, 12, 59, 200, 200}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.minX);
        Job8 j(3, 2, kThreeByTwo, 5, 2);
        j.job.background8[0] = 200;
        j.turn(1, 0, c.minX, 0);
        EXPECT_EQ(j.runAll(&rotateRowsColorWeight8), c.expected);
    }
}

TEST(ColorWeightWorkers, WeighsBetweenRows) {
    // Half a row down: each pixel is half its own row and half the next (or
    // the background below the last row), each step rounding down.
    Job8 j(3, 2, kThreeByTwo, 3, 2);
    j.job.background8[0] = 200;
    j.turn(1, 0, 0, 0.5);
    // 1 and 11 give 6; in the last row 11 and 200 give 105.5, stored as 105.
    EXPECT_EQ(j.runAll(&rotateRowsColorWeight8), (std::vector<uint8_t>{6, 7, 8, 105, 106, 106}));
}

TEST(ColorWeightWorkers, SixteenBitBlendsDoNotWrap) {
    const struct {
        uint16_t left, right, expected;
    } cases[] = {{65535, 65535, 65535}, {65535, 0, 32767}, {0, 65535, 32767}, {1, 2, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.left);
        Job16 j(2, 1, {c.left, c.right}, 1, 1);
        // The row below the source is background at full value but has weight 0 here; the case of
        // 1 and 2 giving 1 shows that none of it leaks in.
        j.job.background16[0] = 65535;
        j.turn(1, 0, 0.5, 0);
        EXPECT_EQ(j.runAll(&rotateRowsColorWeight16)[0], c.expected);
    }
}

TEST(ColorWeightWorkers, AllFourNeighboursOutsideGiveTheBackgroundExactly) {
    const std::vector<uint16_t> pixels = {1, 2, 3, 4};
    Job16 j(1, 1, pixels, 3, 1, 4);
    const uint16_t background[4] = {65535, 1, 65534, 12345};
    memcpy(j.job.background16, background, sizeof background);
    // The fractions are uneven on purpose: weighing four equal samples with steps that round down
    // could lose a unit, and the background must come out unchanged.
    j.turn(1, 0, 5.3, 7.7);
    EXPECT_EQ(j.runAll(&rotateRowsColorWeight16),
              (std::vector<uint16_t>{65535, 1, 65534, 12345, 65535, 1, 65534, 12345, 65535, 1, 65534, 12345}));
}

TEST(ColorWeightWorkers, ExactPointCopiesThePixelWhateverLiesBeyond) {
    // The first pixel is 10, 20, 30. Its neighbours to the right and below hold very different
    // values, so even a small weight given to them would show.
    const std::vector<uint16_t> pixels = {10, 20, 30, 40, 50, 60, 65535, 0, 65535, 0, 65535, 0};
    Job16 j(2, 2, pixels, 1, 1, 3);
    j.turn(1, 0, 0, 0);
    EXPECT_EQ(j.runAll(&rotateRowsColorWeight16), (std::vector<uint16_t>{10, 20, 30}));
}

// --- the frame, for every rotation worker ---

const RowWorker kAllWorkers[] = {&rotateRows90,         &rotateRows180,         &rotateRows270,
                                 &rotateRowsNearest8,   &rotateRowsNearest16,   &rotateRowsColorWeight8,
                                 &rotateRowsColorWeight16};

TEST(RotationWorkers, EmptySliceWritesNothing) {
    for (RowWorker worker : kAllWorkers) {
        // Two bytes per pixel suit every worker in the list: two samples to the 8-bit ones and one
        // sample to the 16-bit ones.
        Job8 j(2, 2, {1, 2, 3, 4, 5, 6, 7, 8}, 2, 2, 2, 0xee);
        EXPECT_EQ(j.run(worker, 1, 1), 0);
        EXPECT_EQ(j.job.header.rowsDone, 0);
        EXPECT_EQ(j.dst, std::vector<uint8_t>(8, 0xee));
    }
}

// The flag is set before the slice starts, so the first row is still written and counted, and the
// cancel takes effect only after it. A lone row therefore always makes progress.
TEST(RotationWorkers, CancelledSliceWritesExactlyItsFirstRow) {
    for (RowWorker worker : kAllWorkers) {
        Job8 j(2, 2, {1, 2, 3, 4, 5, 6, 7, 8}, 2, 2, 2, 0xee);
        j.job.header.cancelRequested = 1;
        EXPECT_EQ(j.run(worker, 0, 2), 0);
        EXPECT_EQ(j.job.header.rowsDone, 1);
        // No source byte equals the fill, so a change here proves the row was written; its
        // contents are checked by the tests above.
        EXPECT_NE(std::vector<uint8_t>(j.dst.begin(), j.dst.begin() + 4), std::vector<uint8_t>(4, 0xee));
        EXPECT_EQ(std::vector<uint8_t>(j.dst.begin() + 4, j.dst.end()), std::vector<uint8_t>(4, 0xee));
    }
}

// A job whose pixels are wider than four samples (the preparation never
// makes one) still keeps the samplers inside their buffers.
TEST(RotationWorkers, SamplersStayInsideTheirBuffersForWidePixels) {
    for (RowWorker worker : {&rotateRowsNearest8, &rotateRowsColorWeight8}) {
        // The destination has two pixels of six bytes. The first maps onto the single source
        // pixel, the second lies outside it.
        Job8 j(1, 1, {1, 2, 3, 4, 5, 6}, 2, 1, 6, 0xee);
        j.job.background8[0] = 9;
        j.turn(1, 0, 0, 0);
        const std::vector<uint8_t> &out = j.runAll(worker);
        // Only the first four samples have a defined value; bytes 4 and 5 of the pixel are
        // deliberately not compared.
        EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 4), (std::vector<uint8_t>{1, 2, 3, 4}));
        // The second pixel begins at byte 6: the step between pixels stays the full pixel size
        // even though no more than four samples are sampled.
        EXPECT_EQ(out[6], 9);
    }
}

}  // namespace
