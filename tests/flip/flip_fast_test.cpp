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

#include "flip/flip_records.h"
#include "flip/flip_workers.h"
#include "host/filter_base_sibling.h"
#include "host/plugin_library.h"
#include "kernels/kernel_table.h"

namespace {

const size_t kGuard = 32;

// A picture in a buffer of its own: guard, rows with padding, guard.
struct Picture {
    int32_t width, height, bpp, pitch;
    std::vector<uint8_t> buffer;
    RawBitmapRecord record{};
    Picture(int32_t w, int32_t h, int32_t bytes, int32_t padding, uint8_t fill)
        : width(w), height(h), bpp(bytes), pitch(w * bytes + padding),
          buffer(kGuard * 2 + static_cast<size_t>(pitch) * h, fill) {
        record.width = w;
        record.height = h;
        record.bytesPerPixel = bytes;
        record.rowBytes = pitch;
        record.pixels = buffer.data() + kGuard;
    }
    void randomise(std::mt19937 &random) {
        for (int32_t y = 0; y < height; ++y) {
            for (int32_t i = 0; i < width * bpp; ++i) record.pixels[y * pitch + i] = static_cast<uint8_t>(random());
        }
    }
};

struct Region {
    int32_t left, top, width, height;
};

FlipJob jobFor(Picture &src, Picture &dst, const Region &r, int32_t type, bool inPlace) {
    FlipJob job{};
    job.srcBitmap = &src.record;
    job.dstBitmap = &dst.record;
    job.header.srcPixels = src.record.pixels + r.top * src.pitch;
    job.header.dstPixels = inPlace ? job.header.srcPixels : dst.record.pixels;
    job.header.srcRowBytes = src.pitch;
    job.header.dstRowBytes = inPlace ? src.pitch : dst.pitch;
    job.srcColumnStride = job.dstColumnStride = src.bpp;
    job.srcLeft = r.left;
    job.dstLeft = inPlace ? r.left : 0;
    job.header.width = r.width;
    job.halfWidth = r.width / 2 + r.width % 2;
    job.regionHeight = r.height;
    job.header.rowCount = type == 0 ? r.height : r.height / 2 + r.height % 2;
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
    const uint32_t sets = processorInstructionSets();
    std::vector<uint32_t> masks;
    for (uint32_t set : {kInstructionSetSse2, kInstructionSetSsse3, kInstructionSetAvx2}) {
        if (sets & set) masks.push_back(kInstructionSetPlain | set);
    }
    masks.push_back(kEveryInstructionSet);
    std::vector<WorkerPair> pairs;
    for (uint32_t mask : masks) {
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
        Picture srcPlain(width, height, bpp, padding, 0x11), srcFast(width, height, bpp, padding, 0x11);
        srcPlain.randomise(random);
        srcFast.buffer = srcPlain.buffer;
        const int32_t dstPadding = static_cast<int32_t>(random() % 5);
        Picture dstPlain(region.width, region.height, bpp, dstPadding, 0x22);
        Picture dstFast(region.width, region.height, bpp, dstPadding, 0x33);
        standin::FilterBaseSibling::instance().setRandomSlicing(seed % 4 == 0 ? 0 : seed);
        FlipJob plainJob = jobFor(srcPlain, dstPlain, region, pair.type, inPlace);
        FlipJob fastJob = jobFor(srcFast, dstFast, region, pair.type, inPlace);
        run(plainJob, pair.worker, kInstructionSetPlain);
        run(fastJob, pair.worker, pair.mask);
        EXPECT_EQ(srcFast.buffer, srcPlain.buffer);
        EXPECT_EQ(fastJob.header.rowsDone, plainJob.header.rowsDone);
        if (inPlace) return;
        // The destinations started different; compare their pixels, then the
        // bytes around them against each buffer's own fill.
        for (int32_t y = 0; y < region.height; ++y) {
            const uint8_t *a = dstPlain.record.pixels + y * dstPlain.pitch;
            const uint8_t *b = dstFast.record.pixels + y * dstFast.pitch;
            ASSERT_EQ(memcmp(a, b, static_cast<size_t>(region.width) * bpp), 0) << "row " << y;
        }
        for (size_t i = 0; i < dstFast.buffer.size(); ++i) {
            const size_t inRows = i - kGuard;
            const bool pixel = i >= kGuard && inRows < static_cast<size_t>(dstFast.pitch) * region.height &&
                               static_cast<int32_t>(inRows % dstFast.pitch) < region.width * bpp;
            if (!pixel) {
                ASSERT_EQ(dstFast.buffer[i], 0x33) << "byte " << i << " outside the pixels";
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

}  // namespace
