// The rotation workers under every instruction-set mask against the plain
// kernels, which stay the oracle:
// random pictures of every pixel size, widths and heights 0 to 67 and a few
// large ones, odd row pitches, angles near and far from the right angles and
// hand-made turns whose points are not numbers or lie beyond the 32-bit
// range, sliced at random on several threads. Each worker runs twice on
// destinations pre-filled differently, so that every byte it writes, and
// every byte it leaves (row padding, pixel bytes past the samples, the guard
// blocks), is compared with the plain worker's.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <random>
#include <vector>

#include "host/filter_base_sibling.h"
#include "host/plugin_library.h"
#include "host/raw_bitmap_sibling.h"
#include "host/standin_host.h"
#include "plugin/host_entry_table.h"
#include "kernels/kernel_table.h"
#include "rotate/rotate_geometry.h"
#include "rotate/rotate_job.h"
#include "rotate/rotate_prepare.h"
#include "rotate/rotate_workers.h"
#include "tests/support/guarded_picture.h"
#include "tests/support/heap_layouts.h"
#include "tests/support/instruction_set_masks.h"

namespace {

using rttest::GuardedPicture;

// The geometry of a job: its turn and its destination size.
struct Turn {
    float cosA, sinA;
    double minX, minY;
    int32_t width, height;
};

struct Case {
    int32_t srcWidth, srcHeight, pixelBytes;
    Turn turn;
    uint32_t seed;
};

// A worker run under a fast mask, and the plain kernels it must match.
struct Variant {
    const char *name;
    RowWorker worker;
    uint32_t mask;
};

std::vector<Variant> variantsOf(const char *name, RowWorker worker) {
    std::vector<Variant> v;
    for (uint32_t mask : rttest::fastMasksOfThisProcessor()) v.push_back({name, worker, mask});
    return v;
}

std::vector<Variant> samplingVariants(bool oneByteSamples, bool colorWeight) {
    if (oneByteSamples && !colorWeight) return variantsOf("nearest8", &rotateRowsNearest8);
    if (!colorWeight) return variantsOf("nearest16", &rotateRowsNearest16);
    if (oneByteSamples) return variantsOf("colorWeight8", &rotateRowsColorWeight8);
    return variantsOf("colorWeight16", &rotateRowsColorWeight16);
}

std::vector<Variant> rightAngleVariants() {
    std::vector<Variant> v;
    for (const Variant &each : variantsOf("90", &rotateRows90)) v.push_back(each);
    for (const Variant &each : variantsOf("180", &rotateRows180)) v.push_back(each);
    for (const Variant &each : variantsOf("270", &rotateRows270)) v.push_back(each);
    return v;
}

const std::vector<Variant> kRightAngles = rightAngleVariants();

Turn rightAngleTurn(const char *name, int32_t w, int32_t h) {
    if (strcmp(name, "180") == 0) return Turn{0, 0, 0, 0, w, h};
    return Turn{0, 0, 0, 0, h, w};
}

Turn generalTurn(double angle, int32_t w, int32_t h) {
    const RotationGeometry g = rotationGeometry(w, h, angle);
    return Turn{g.cosA, g.sinA, g.minX, g.minY, g.width, g.height};
}

// Runs `worker` on a destination filled with `fill`; how the job is run:
// through the base on random slices, or as one slice that finds the job
// already cancelled.
struct Outcome {
    std::vector<uint8_t> bytes;
    int32_t rowsDone;
};

Outcome runOnce(const Case &c, const std::vector<uint8_t> &source, int32_t srcPitch, const uint8_t background[8],
                RowWorker worker, uint32_t mask, uint8_t fill, bool cancelledSlice) {
    setInstructionSetMask(mask);
    const Turn &t = c.turn;
    GuardedPicture dst(t.width, t.height, c.pixelBytes, static_cast<int32_t>(c.seed % 5), fill);
    RotateJob job;
    memset(&job, 0, sizeof job);
    job.header.width = t.width;
    job.header.rowCount = t.height;
    job.header.srcPixels = const_cast<uint8_t *>(source.data()) + GuardedPicture::kGuardBytes;
    job.header.srcRowBytes = srcPitch;
    job.header.dstPixels = dst.pixels();
    job.header.dstRowBytes = dst.pitch;
    job.cosA = t.cosA;
    job.sinA = t.sinA;
    job.minX = t.minX;
    job.minY = t.minY;
    job.srcWidth = c.srcWidth;
    job.srcHeight = c.srcHeight;
    job.pixelBytes = c.pixelBytes;
    memcpy(job.background8, background, 4);
    memcpy(job.background16, background, 8);
    if (cancelledSlice) {
        job.header.cancelRequested = 1;
        RowSlice slice = {};
        slice.firstRow = t.height / 3;
        slice.endRow = t.height;
        slice.job = &job;
        EXPECT_EQ(worker(&slice), 0);
        EXPECT_EQ(slice.finished, 1);
    } else {
        standin::FilterBaseSibling::instance().setRandomSlicing(c.seed % 5 == 0 ? 0 : c.seed);
        standin::FilterBaseSibling::instance().runJob(&job, worker, 2);
    }
    setInstructionSetMask(kEveryInstructionSet);
    return Outcome{dst.bytes, job.header.rowsDone};
}

// Both workers, each on two fills: a byte the plain worker writes has the
// same value after both of its runs, and the fast worker must write it
// too; every other byte must keep each fill.
void compare(const Variant &v, const Case &c, bool cancelledSlice = false) {
    SCOPED_TRACE(testing::Message() << v.name << " mask " << v.mask << " src " << c.srcWidth << "x" << c.srcHeight << " bpp "
                                    << c.pixelBytes << " dst " << c.turn.width << "x" << c.turn.height << " cos "
                                    << c.turn.cosA << " sin " << c.turn.sinA << " min " << c.turn.minX << ","
                                    << c.turn.minY << " seed " << c.seed << (cancelledSlice ? " cancelled" : ""));
    std::mt19937 random(c.seed);
    const int32_t srcPitch = c.srcWidth * c.pixelBytes + static_cast<int32_t>(random() % 7);
    std::vector<uint8_t> source(GuardedPicture::kGuardBytes * 2 +
                                static_cast<size_t>(srcPitch) * static_cast<size_t>(c.srcHeight));
    for (uint8_t &b : source) b = static_cast<uint8_t>(random());
    uint8_t background[8];
    for (uint8_t &b : background) b = static_cast<uint8_t>(random());

    const Outcome plainA = runOnce(c, source, srcPitch, background, v.worker, kInstructionSetPlain, 0x22, cancelledSlice);
    const Outcome plainB = runOnce(c, source, srcPitch, background, v.worker, kInstructionSetPlain, 0xdd, cancelledSlice);
    const Outcome fastA = runOnce(c, source, srcPitch, background, v.worker, v.mask, 0x33, cancelledSlice);
    const Outcome fastB = runOnce(c, source, srcPitch, background, v.worker, v.mask, 0xcc, cancelledSlice);
    EXPECT_EQ(fastA.rowsDone, plainA.rowsDone);
    EXPECT_EQ(fastB.rowsDone, plainA.rowsDone);
    for (size_t i = 0; i < plainA.bytes.size(); ++i) {
        if (plainA.bytes[i] == plainB.bytes[i]) {
            ASSERT_EQ(fastA.bytes[i], plainA.bytes[i]) << "byte " << i << " differs";
            ASSERT_EQ(fastB.bytes[i], plainA.bytes[i]) << "byte " << i << " differs";
        } else {
            ASSERT_EQ(fastA.bytes[i], 0x33) << "byte " << i << " written, the plain worker leaves it";
            ASSERT_EQ(fastB.bytes[i], 0xcc) << "byte " << i << " written, the plain worker leaves it";
        }
    }
}

class RotateFastTest : public ::testing::Test {
protected:
    void SetUp() override {
        standin::resetPlatform();
        standin::FilterBaseSibling::instance().setThreadCount(4);
    }
    void TearDown() override {
        standin::FilterBaseSibling::instance().setRandomSlicing(0);
        standin::FilterBaseSibling::instance().setThreadCount(2);
        standin::resetPlatform();
    }
};

const int32_t kAnyPixelSize[] = {1, 2, 3, 4, 5, 6, 7, 8, 12, 16};

TEST_F(RotateFastTest, RightAnglesMatchThePlainWorkers) {
    uint32_t seed = 1;
    for (int32_t bpp : kAnyPixelSize) {
        for (int32_t w = 0; w <= 67; ++w) {
            for (const Variant &v : kRightAngles) {
                const int32_t h = static_cast<int32_t>((w * 37 + seed) % 68);
                compare(v, Case{w, h, bpp, rightAngleTurn(v.name, w, h), seed++});
            }
        }
    }
    for (const Variant &v : kRightAngles) {
        for (int32_t bpp : {1, 2, 3, 4, 6, 8}) {
            compare(v, Case{1531, 97, bpp, rightAngleTurn(v.name, 1531, 97), seed++});
            compare(v, Case{83, 1029, bpp, rightAngleTurn(v.name, 83, 1029), seed++});
        }
    }
}

// Angles a hair off the right angles (whose points fall close to pixel
// edges) and far from them.
const double kAngles[] = {0.001, 29.99, 30, 45, 89.9999, 90.00000000000001, 135, 200, 359.9};
// Pixel sizes the preparation hands the samplers (up to four samples), and
// some it never does, which must still match.
const int32_t kOneByteSizes[] = {1, 2, 3, 4, 5};
const int32_t kTwoByteSizes[] = {2, 4, 6, 8, 3};

TEST_F(RotateFastTest, GeneralAnglesMatchThePlainWorkers) {
    uint32_t seed = 100000;
    for (double angle : kAngles) {
        for (int32_t w = 0; w <= 67; ++w) {
            const int32_t h = static_cast<int32_t>((w * 29 + seed) % 68);
            for (bool oneByte : {true, false}) {
                const int32_t bpp = oneByte ? kOneByteSizes[seed % 5] : kTwoByteSizes[seed % 5];
                for (bool colorWeight : {false, true}) {
                    for (const Variant &v : samplingVariants(oneByte, colorWeight)) {
                        compare(v, Case{w, h, bpp, generalTurn(angle, w, h), seed});
                    }
                }
                ++seed;
            }
        }
    }
}

// Every pixel class of the samplers, several tiles each way.
TEST_F(RotateFastTest, LargePicturesMatchThePlainWorkers) {
    const struct {
        Case c;
        bool oneByteSamples;
    } cases[] = {{{700, 300, 4, generalTurn(30, 700, 300), 7}, true},
                 {{301, 517, 8, generalTurn(200, 301, 517), 8}, false},
                 {{1000, 7, 1, generalTurn(45, 1000, 7), 9}, true},
                 {{5, 900, 6, generalTurn(89.9999, 5, 900), 10}, false},
                 {{613, 281, 3, generalTurn(30, 613, 281), 11}, true},
                 {{290, 333, 2, generalTurn(135, 290, 333), 12}, true},
                 {{333, 290, 4, generalTurn(45, 333, 290), 13}, false},
                 {{407, 260, 6, generalTurn(330, 407, 260), 14}, false},
                 {{260, 407, 2, generalTurn(60, 260, 407), 15}, false}};
    for (const auto &each : cases) {
        for (bool colorWeight : {false, true}) {
            for (const Variant &v : samplingVariants(each.oneByteSamples, colorWeight)) compare(v, each.c);
        }
    }
}

// Turns the preparation never makes but a job may hold: points that are not
// numbers, that cross the ends of the 32-bit range (where the plain workers
// refuse to convert), exact integers and negative integers (whole weight on
// one side), and exact half turns.
const float kNaN = NAN;
const Turn kHandTurns[] = {
    {kNaN, 0.5f, -3, 0, 23, 17},
    {0.5f, kNaN, -3, 0, 23, 17},
    {1, 0, 2147483000.0, 0, 700, 3},
    {1, 0, -2147483650.5, 0, 9, 3},
    {1, 0, -2147483649.0, 0, 9, 3},
    {0, 1, -2147483647.25, 2147483646.5, 5, 3},
    {1, 0, 0, -2147483648.0, 5, 5},
    {1, 0, 1e300, -1e300, 4, 4},
    {1, 0, -1.0, -1.0, 17, 13},
    {1, 0, -0.5, -0.5, 17, 13},
    {1, 0, 0.25, 0, 17, 13},
    {0, 1, -12, 0, 14, 16},
    {-1, 0, -12, -10, 14, 12},
};

TEST_F(RotateFastTest, HandMadeTurnsMatchThePlainWorkers) {
    uint32_t seed = 500;
    for (const Turn &t : kHandTurns) {
        for (bool oneByte : {true, false}) {
            for (bool colorWeight : {false, true}) {
                for (const Variant &v : samplingVariants(oneByte, colorWeight)) {
                    compare(v, Case{12, 9, oneByte ? 4 : 8, t, seed});
                    compare(v, Case{12, 9, oneByte ? 1 : 6, t, seed + 1});
                }
            }
        }
        seed += 2;
    }
}

// A slice that finds its job already cancelled does exactly its first row,
// even where a fast worker would otherwise produce several rows together.
TEST_F(RotateFastTest, ACancelledSliceDoesExactlyItsFirstRow) {
    uint32_t seed = 900;
    for (const Variant &v : kRightAngles) compare(v, Case{40, 37, 4, rightAngleTurn(v.name, 40, 37), seed++}, true);
    for (bool oneByte : {true, false}) {
        for (bool colorWeight : {false, true}) {
            for (const Variant &v : samplingVariants(oneByte, colorWeight)) {
                compare(v, Case{40, 37, oneByte ? 4 : 8, generalTurn(30, 40, 37), seed++}, true);
            }
        }
    }
}

// One whole turn of a stand-in bitmap into a new one, prepared and run as
// a call does: the new bitmap's pixels and the stray bytes written into
// either bitmap's guards.
struct WholeTurn {
    std::vector<uint8_t> pixels;
    size_t guardViolations;
};

WholeTurn turnWholeBitmap(int32_t format, int32_t width, int32_t height, double angle, int32_t method, uint32_t mask,
                          uint32_t seed) {
    standin::RawBitmapSibling &bitmaps = standin::RawBitmapSibling::instance();
    HostObject source = bitmaps.create(width, height, format);
    bitmaps.fillPattern(source, seed);
    FilterBaseRecord base{};
    RotateJob job;
    memset(&job, 0, sizeof job);
    RowWorker worker = nullptr;
    int32_t weight = 0;
    setInstructionSetMask(mask);
    HostObject made = prepareRotateJob(&base, source, &job, 0x00336699u, method, angle, &worker, &weight);
    EXPECT_NE(made, nullptr);
    rttest::runJobUnderMask(&job, worker, mask, seed);
    EXPECT_EQ(job.header.rowsDone, job.header.rowCount);
    WholeTurn outcome{bitmaps.pixelBytes(made), bitmaps.guardViolations(source) + bitmaps.guardViolations(made)};
    standin::Host::instance().unlock(made);
    standin::Host::instance().unlock(source);
    return outcome;
}

// The stand-in formats of every pixel size and of every sample count and
// size: GRAY8, GRAYALPHA8, GRAY16, RGB8, RGBA8, GRAYALPHA16, RGB16, RGBA16.
const int32_t kFormatsOfEveryPixelClass[] = {0, 1, 8, 2, 5, 9, 10, 11};

// The right angles and both samplers on the stand-in's bitmaps at the
// placements and pitches a heap gives them, through the preparation and the
// base as a call runs them.
TEST_F(RotateFastTest, HeapLaidOutBitmapsTurnAsWithThePlainWorkers) {
    keepHostResolver(&standin::Host::resolve);
    const struct {
        double angle;
        int32_t method;
    } turns[] = {{90, 0}, {180, 0}, {270, 0}, {30, 0}, {30, 1}};
    const struct {
        int32_t width, height;
    } sizes[] = {{67, 45}, {301, 70}, {70, 301}};
    uint32_t seed = 1;
    for (const rttest::PixelLayout &layout : rttest::heapLayouts()) {
        standin::RawBitmapSibling::instance().setPixelLayout(layout);
        for (int32_t format : kFormatsOfEveryPixelClass) {
            for (const auto &size : sizes) {
                for (const auto &turn : turns) {
                    const WholeTurn plain = turnWholeBitmap(format, size.width, size.height, turn.angle, turn.method,
                                                            kInstructionSetPlain, seed);
                    for (uint32_t mask : rttest::fastMasksOfThisProcessor()) {
                        SCOPED_TRACE(testing::Message() << rttest::describe(layout) << ", format " << format << ", " << size.width << "x"
                                                        << size.height << ", angle " << turn.angle << " method "
                                                        << turn.method << ", mask " << mask);
                        const WholeTurn fast =
                            turnWholeBitmap(format, size.width, size.height, turn.angle, turn.method, mask, seed);
                        ASSERT_EQ(fast.pixels, plain.pixels);
                        ASSERT_EQ(fast.guardViolations, 0u);
                    }
                    ++seed;
                }
            }
        }
    }
    EXPECT_EQ(standin::RawBitmapSibling::instance().guardViolationsOfDestroyed(), 0u);
}

}  // namespace
