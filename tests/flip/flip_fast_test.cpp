// The flip workers under every instruction-set mask against the plain
// kernels: random pictures of every
// pixel size, widths 0 to 67 and a few large ones, odd row pitches, in place
// and into another buffer, sliced at random on several threads. Both run on
// buffers pre-filled differently, and every byte is compared, row padding
// and the guard blocks around the rows included.
#include <gtest/gtest.h>

#include <string.h>

#include <random>
#include <vector>

#include "flip/flip_prepare.h"
#include "flip/flip_records.h"
#include "flip/flip_workers.h"
#include "host/filter_base_sibling.h"
#include "host/plugin_library.h"
#include "host/raw_bitmap_sibling.h"
#include "host/standin_host.h"
#include "plugin/host_entry_table.h"
#include "kernels/kernel_table.h"
#include "tests/support/guarded_picture.h"
#include "tests/support/heap_layouts.h"
#include "tests/support/instruction_set_masks.h"
#include "tests/support/region.h"

namespace {

using rttest::GuardedPicture;
using rttest::Region;

// The job the preparation builds for region `r` of `src`, flipped into `dst`
// (a picture of the region's size) or in place.
FlipJob jobFor(GuardedPicture &src, GuardedPicture &dst, const Region &r, int32_t type, bool inPlace) {
    const FlipEffectData settings{type, 1, static_cast<uint32_t>(r.left), static_cast<uint32_t>(r.left + r.width),
                                  static_cast<uint32_t>(r.top), static_cast<uint32_t>(r.top + r.height)};
    const FilterBaseRecord base{};
    FlipJob job{};
    if (inPlace) {
        buildFlipJobInPlace(&job, settings, base, &src.record);
    } else {
        buildFlipJob(&job, settings, base, &src.record, &dst.record);
    }
    return job;
}

void run(FlipJob &job, RowWorker worker, uint32_t mask) {
    setInstructionSetMask(mask);
    standin::FilterBaseSibling::instance().runJob(&job, worker, 2);
    setInstructionSetMask(kEveryInstructionSet);
    ASSERT_LE(job.header.rowsDone, job.header.rowCount);
}

// A worker run under a fast mask and under the plain one.
struct WorkerPair {
    RowWorker worker;
    uint32_t mask;
    int32_t type;
};

// Every instruction set this processor can run, one at a time beside the
// plain kernels and all together, for each flip.
std::vector<WorkerPair> workerPairs() {
    std::vector<WorkerPair> pairs;
    for (uint32_t mask : rttest::fastMasksOfThisProcessor()) {
        pairs.push_back({&flipRowsHorizontal, mask, 0});
        pairs.push_back({&flipRowsVertical, mask, 1});
        pairs.push_back({&flipRowsBoth, mask, 2});
    }
    return pairs;
}

class FlipFastTest : public ::testing::Test {
protected:
    void SetUp() override {
        standin::resetPlatform();
        standin::FilterBaseSibling::instance().setThreadCount(4);
    }
    void TearDown() override {
        standin::FilterBaseSibling::instance().setThreadCount(2);
        standin::resetPlatform();
    }
    // One comparison: the same picture flipped by both workers.
    void compare(const WorkerPair &pair, int32_t width, int32_t height, int32_t bpp, bool inPlace, Region region,
                 uint32_t seed) {
        SCOPED_TRACE(testing::Message() << "mask " << pair.mask << " type " << pair.type << " " << width << "x" << height << " bpp " << bpp
                                        << (inPlace ? " in place" : " new") << " region " << region.left << ","
                                        << region.top << " " << region.width << "x" << region.height);
        std::mt19937 random(seed);
        const int32_t padding = static_cast<int32_t>(random() % 7);
        GuardedPicture srcPlain(width, height, bpp, padding, 0x11), srcFast(width, height, bpp, padding, 0x11);
        srcPlain.randomise(random);
        srcFast.bytes = srcPlain.bytes;
        const int32_t dstPadding = static_cast<int32_t>(random() % 5);
        GuardedPicture dstPlain(region.width, region.height, bpp, dstPadding, 0x22);
        GuardedPicture dstFast(region.width, region.height, bpp, dstPadding, 0x33);
        standin::FilterBaseSibling::instance().setRandomSlicing(seed % 4 == 0 ? 0 : seed);
        FlipJob plainJob = jobFor(srcPlain, dstPlain, region, pair.type, inPlace);
        FlipJob fastJob = jobFor(srcFast, dstFast, region, pair.type, inPlace);
        run(plainJob, pair.worker, kInstructionSetPlain);
        run(fastJob, pair.worker, pair.mask);
        EXPECT_EQ(srcFast.bytes, srcPlain.bytes);
        EXPECT_EQ(fastJob.header.rowsDone, plainJob.header.rowsDone);
        if (inPlace) return;
        // The destinations started different; compare their pixels, then the
        // bytes around them against each buffer's own fill.
        for (int32_t y = 0; y < region.height; ++y) {
            const uint8_t *a = dstPlain.record.pixels + y * dstPlain.pitch;
            const uint8_t *b = dstFast.record.pixels + y * dstFast.pitch;
            ASSERT_EQ(memcmp(a, b, static_cast<size_t>(region.width) * bpp), 0) << "row " << y;
        }
        for (size_t i = 0; i < dstFast.bytes.size(); ++i) {
            if (!dstFast.holdsPixel(i)) {
                ASSERT_EQ(dstFast.bytes[i], 0x33) << "byte " << i << " outside the pixels";
            }
        }
    }
};

TEST_F(FlipFastTest, EveryPixelSizeAndWidthMatchesThePlainWorkers) {
    uint32_t seed = 1;
    for (int32_t bpp : {1, 2, 3, 4, 5, 6, 7, 8, 12, 16}) {
        for (int32_t width = 0; width <= 67; ++width) {
            for (const WorkerPair &pair : workerPairs()) {
                const int32_t height = 1 + static_cast<int32_t>(seed % 6);
                const Region whole{0, 0, width, height};
                compare(pair, width, height, bpp, seed % 2 == 0, whole, seed);
                ++seed;
            }
        }
    }
}

TEST_F(FlipFastTest, RegionsAndLargePicturesMatchThePlainWorkers) {
    std::mt19937 random(7);
    uint32_t seed = 1000;
    for (int32_t bpp : {1, 2, 3, 4, 6, 8}) {
        for (const WorkerPair &pair : workerPairs()) {
            for (int round = 0; round < 6; ++round) {
                const int32_t width = 1 + static_cast<int32_t>(random() % 300);
                const int32_t height = 1 + static_cast<int32_t>(random() % 40);
                Region r;
                r.left = static_cast<int32_t>(random() % width);
                r.top = static_cast<int32_t>(random() % height);
                r.width = static_cast<int32_t>(random() % (width - r.left + 1));
                r.height = static_cast<int32_t>(random() % (height - r.top + 1));
                compare(pair, width, height, bpp, round % 2 == 0, r, seed++);
            }
            compare(pair, 1531, 97, bpp, false, Region{0, 0, 1531, 97}, seed++);
            compare(pair, 1531, 97, bpp, true, Region{3, 1, 1527, 95}, seed++);
        }
    }
}

// One whole flip of a stand-in bitmap, prepared and run as a call does:
// the pixels it leaves (the source's for a flip in place) and the stray
// bytes it wrote into either bitmap's guards.
struct WholeFlip {
    std::vector<uint8_t> pixels;
    size_t guardViolations;
};

WholeFlip flipWholeBitmap(int32_t format, int32_t width, int32_t height, int32_t type, bool inPlace, uint32_t mask,
                          uint32_t seed) {
    standin::RawBitmapSibling &bitmaps = standin::RawBitmapSibling::instance();
    HostObject source = bitmaps.create(width, height, format);
    bitmaps.fillPattern(source, seed);
    const FlipEffectData whole{type, 0, 0, 0, 0, 0};
    FilterBaseRecord base{};
    FlipJob job{};
    RowWorker worker = nullptr;
    setInstructionSetMask(mask);
    HostObject made = nullptr;
    if (inPlace) {
        EXPECT_TRUE(prepareFlipJobInPlace(whole, &base, source, &job, &worker));
    } else {
        made = prepareFlipJob(whole, &base, source, &job, &worker);
        EXPECT_NE(made, nullptr);
    }
    rttest::runJobUnderMask(&job, worker, mask, seed);
    EXPECT_EQ(job.header.rowsDone, job.header.rowCount);
    const HostObject result = inPlace ? source : made;
    WholeFlip outcome{bitmaps.pixelBytes(result), bitmaps.guardViolations(source)};
    if (made != nullptr) {
        outcome.guardViolations += bitmaps.guardViolations(made);
        standin::Host::instance().unlock(made);
    }
    standin::Host::instance().unlock(source);
    return outcome;
}

// Every flip, in place and into a new bitmap, on the stand-in's bitmaps at
// the placements and pitches a heap gives them, through the preparation and
// the base as a call runs them.
TEST_F(FlipFastTest, HeapLaidOutBitmapsFlipAsWithThePlainWorkers) {
    keepHostResolver(&standin::Host::resolve);
    const struct {
        int32_t width, height;
    } sizes[] = {{67, 5}, {531, 9}};
    uint32_t seed = 1;
    for (const rttest::PixelLayout &layout : rttest::heapLayouts()) {
        standin::RawBitmapSibling::instance().setPixelLayout(layout);
        for (int32_t format : rttest::kFormatsOfEveryKernelSize) {
            for (const auto &size : sizes) {
                for (int32_t type : {0, 1, 2}) {
                    for (bool inPlace : {false, true}) {
                        const WholeFlip plain =
                            flipWholeBitmap(format, size.width, size.height, type, inPlace, kInstructionSetPlain, seed);
                        for (uint32_t mask : rttest::fastMasksOfThisProcessor()) {
                            SCOPED_TRACE(testing::Message() << rttest::describe(layout) << ", format " << format << ", " << size.width
                                                            << "x" << size.height << ", type " << type
                                                            << (inPlace ? " in place" : " new") << ", mask " << mask);
                            const WholeFlip fast =
                                flipWholeBitmap(format, size.width, size.height, type, inPlace, mask, seed);
                            ASSERT_EQ(fast.pixels, plain.pixels);
                            ASSERT_EQ(fast.guardViolations, 0u);
                        }
                        ++seed;
                    }
                }
            }
        }
    }
    EXPECT_EQ(standin::RawBitmapSibling::instance().guardViolationsOfDestroyed(), 0u);
}

}  // namespace
