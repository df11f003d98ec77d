// The fast quarter turns (tiles and line blocks) against a per-pixel turn
// written here from the definition: both directions, every kernel, its own pixel size and the
// other sizes it must still get right, widths and heights 0 to 67 and a few
// large enough to stream, odd pitches, row starts at every alignment, row
// groups cut at odd places. The destination starts with a fill byte and
// guard blocks around it; every byte of it is compared, so a write into the
// row padding, the guards or rows outside the group shows.
#include <gtest/gtest.h>

#include <stddef.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "tests/support/kernel_variant_list.h"

namespace {

const size_t kGuard = 64;
const uint8_t kFill = 0xA5;

// Every quarter turn of the one list of variants.
const std::vector<KernelVariant> kKernels = rttest::variantsOf({KernelFamily::QuarterTurn});

// Rows of `rowBytes` bytes `pitch` apart, the first starting `shift` bytes
// past a 64-byte boundary, between guard blocks.
struct Picture {
    int32_t pitch;
    int32_t rows;
    size_t shift;
    std::vector<uint8_t> bytes;
    Picture(int32_t pitchBytes, int32_t rowCount, size_t shiftBytes)
        : pitch(pitchBytes), rows(rowCount), shift(shiftBytes),
          bytes(kGuard * 2 + 128 + static_cast<size_t>(pitchBytes) * static_cast<size_t>(rowCount), kFill) {}
    uint8_t *pixels() {
        uint8_t *start = bytes.data() + kGuard;
        const size_t misalignment = reinterpret_cast<uintptr_t>(start) & 63;
        return start + ((64 - misalignment) & 63) + shift;
    }
};

struct Shape {
    int32_t width, height, pixelBytes;  // of the source
    int32_t srcPadding, dstPadding;
    size_t srcShift, dstShift;
};

// Destination pixel (x, y) from the definition of the turn.
void turnByDefinition(const SourcePlane &src, uint8_t *dst, int32_t dstPitch, bool clockwise, int32_t firstRow,
                      int32_t rows) {
    for (int32_t y = firstRow; y < firstRow + rows; ++y) {
        for (int32_t x = 0; x < src.height; ++x) {
            const int32_t sx = clockwise ? y : src.width - 1 - y;
            const int32_t sy = clockwise ? src.height - 1 - x : x;
            memcpy(dst + static_cast<ptrdiff_t>(y) * dstPitch + x * src.pixelBytes,
                   src.pixels + static_cast<ptrdiff_t>(sy) * src.rowBytes + sx * src.pixelBytes,
                   static_cast<size_t>(src.pixelBytes));
        }
    }
}

// Runs `kernel` over the rows cut into groups of the sizes in `groups`
// (repeated; 0 = all rows at once) and compares the whole destination
// buffer with the definition's. Returns a description of the first
// difference, empty when none.
std::string differenceFromDefinition(const KernelVariant &kernel, const Shape &shape, bool clockwise,
                                     const std::vector<int32_t> &groups, StoreMode store, uint32_t seed) {
    const int32_t srcPitch = shape.width * shape.pixelBytes + shape.srcPadding;
    Picture source(srcPitch, shape.height, shape.srcShift);
    std::mt19937 random(seed);
    for (uint8_t &b : source.bytes) b = static_cast<uint8_t>(random());
    const SourcePlane src{shape.width * shape.height > 0 ? source.pixels() : nullptr, srcPitch, shape.width,
                          shape.height, shape.pixelBytes};

    const int32_t dstPitch = shape.height * shape.pixelBytes + shape.dstPadding;
    Picture turned(dstPitch, shape.width, shape.dstShift);
    Picture expected(dstPitch, shape.width, shape.dstShift);
    turnByDefinition(src, expected.pixels(), dstPitch, clockwise, 0, shape.width);

    int32_t row = 0;
    size_t next = 0;
    while (row < shape.width) {
        const int32_t wanted = groups[next++ % groups.size()];
        const int32_t rows = wanted == 0 || wanted > shape.width - row ? shape.width - row : wanted;
        const DestinationRows dst{turned.pixels(), dstPitch, shape.height, row, rows, shape.pixelBytes, store};
        kernel.function.quarterTurn(src, dst, clockwise);
        row += rows;
    }
    // Zero rows at the end and at the start change nothing.
    kernel.function.quarterTurn(src, DestinationRows{turned.pixels(), dstPitch, shape.height, shape.width, 0, shape.pixelBytes, store},
                clockwise);
    kernel.function.quarterTurn(src, DestinationRows{turned.pixels(), dstPitch, shape.height, 0, 0, shape.pixelBytes, store},
                clockwise);

    const ptrdiff_t end = static_cast<ptrdiff_t>(dstPitch) * shape.width + static_cast<ptrdiff_t>(kGuard);
    for (ptrdiff_t offset = -static_cast<ptrdiff_t>(kGuard); offset < end; ++offset) {
        if (turned.pixels()[offset] != expected.pixels()[offset]) {
            return std::string(kernel.name) + (clockwise ? " clockwise" : " counter-clockwise") + " " +
                   std::to_string(shape.width) + "x" + std::to_string(shape.height) + "x" +
                   std::to_string(shape.pixelBytes) + " pitches " + std::to_string(srcPitch) + "/" +
                   std::to_string(dstPitch) + " shift " + std::to_string(shape.dstShift) +
                   ": first difference at destination offset " + std::to_string(offset) + " (row " +
                   std::to_string(offset >= 0 ? offset / dstPitch : -1) + ")";
        }
    }
    return std::string();
}

class QuarterTurnTiles : public ::testing::TestWithParam<KernelVariant> {
protected:
    void SetUp() override {
        if (!rttest::processorRunsVariant(GetParam())) {
            GTEST_SKIP() << GetParam().name << " skipped: this processor has no " << rttest::setNameOf(GetParam());
        }
    }
};

// Every width and height 0 to 67 at the kernel's own size, each in both
// directions, with padding and row starts changing from case to case.
TEST_P(QuarterTurnTiles, MatchesDefinitionOnSmallSizes) {
    const KernelVariant &kernel = GetParam();
    uint32_t seed = 1;
    for (int32_t width = 0; width <= 67; ++width) {
        for (int32_t height = 0; height <= 67; ++height) {
            const Shape shape{width, height, kernel.size, (width * 4 + height) % 21,
                              (width + height * 3) % 13 * 4 % 37, static_cast<size_t>(width * 7 % 64),
                              static_cast<size_t>((height * 5 + width) % 64)};
            for (bool clockwise : {true, false}) {
                const std::string fault = differenceFromDefinition(kernel, shape, clockwise, {0}, StoreMode::Cached,
                                                                   seed++);
                ASSERT_EQ(fault, "");
            }
        }
    }
}

// Row groups cut at odd places (single rows, groups shorter than a tile,
// groups crossing tiles), in both store modes.
TEST_P(QuarterTurnTiles, MatchesDefinitionWithRowGroupsCutAnywhere) {
    const KernelVariant &kernel = GetParam();
    const std::vector<std::vector<int32_t>> cuts = {{1}, {3, 17, 1, 40}, {7}, {16, 5, 64, 2}, {33, 100}};
    const int32_t sizes[][2] = {{67, 67}, {130, 97}, {200, 65}, {64, 300}, {97, 130}};
    uint32_t seed = 100;
    for (const auto &size : sizes) {
        for (const auto &groups : cuts) {
            for (StoreMode store : {StoreMode::Cached, StoreMode::Streaming}) {
                const Shape shape{size[0], size[1], kernel.size, static_cast<int32_t>(seed % 9), 
                                  static_cast<int32_t>(seed % 5 * 4), seed % 64, (seed * 13) % 64};
                for (bool clockwise : {true, false}) {
                    ASSERT_EQ(differenceFromDefinition(kernel, shape, clockwise, groups, store, seed++), "");
                }
            }
        }
    }
}

// Around the tile and block sizes (3- and 6-byte tile rows are 128 pixels,
// 6 and 12 lines, read in blocks of 8 or 4 pixels by 4, 16 or 8 source rows,
// 4 to 8 rows high; line blocks of the other sizes are a line of bytes wide
// and high, 8 to 64 pixels, and bands 256 rows high): one tile or block, one
// and a bit, a short last one, strips one row short, rows off the line grid
// by every phase the pitches give, in both store modes.
TEST_P(QuarterTurnTiles, MatchesDefinitionAroundTileSizes) {
    const KernelVariant &kernel = GetParam();
    const int32_t destinationWidths[] = {63,  64,  65,  127, 128, 129, 143, 191, 192,
                                         193, 255, 256, 257, 300, 385, 513, 700};
    const int32_t destinationRows[] = {3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 32, 33, 47, 49, 70};
    uint32_t seed = 700;
    for (int32_t dstWidth : destinationWidths) {
        for (int32_t dstRows : destinationRows) {
            const Shape shape{dstRows, dstWidth, kernel.size, static_cast<int32_t>(seed % 7),
                              static_cast<int32_t>(seed % 3 * 4 + seed % 2), seed % 64, seed * 29 % 64};
            for (bool clockwise : {true, false}) {
                const StoreMode store = seed % 2 ? StoreMode::Streaming : StoreMode::Cached;
                ASSERT_EQ(differenceFromDefinition(kernel, shape, clockwise, {seed % 3 ? 0 : 7}, store, seed++), "");
            }
        }
    }
}

// Pixel sizes the kernel is not made for are still turned right.
TEST_P(QuarterTurnTiles, MatchesDefinitionForOtherPixelSizes) {
    const KernelVariant &kernel = GetParam();
    uint32_t seed = 500;
    for (int32_t pixelBytes = 1; pixelBytes <= 10; ++pixelBytes) {
        for (const auto &size : {std::make_pair(70, 66), std::make_pair(3, 90), std::make_pair(65, 1)}) {
            const Shape shape{size.first, size.second, pixelBytes, 3, 1, 5, 9};
            for (bool clockwise : {true, false}) {
                ASSERT_EQ(differenceFromDefinition(kernel, shape, clockwise, {5, 64}, StoreMode::Streaming, seed++),
                          "");
            }
        }
    }
}

// Destinations of 4 MiB and more, streamed, in the frame's group sizes,
// with row starts on and off the line boundaries.
TEST_P(QuarterTurnTiles, MatchesDefinitionOnLargeStreamedPictures) {
    const KernelVariant &kernel = GetParam();
    const int32_t sides[] = {0, 2100, 1500, 1200, 1030, 0, 840, 0, 730};
    const int32_t side = sides[kernel.size];
    const Shape shapes[] = {
        {side, side + 3, kernel.size, 0, 0, 0, 0},
        {side + 5, side, kernel.size, 7, 12, 3, 20},
    };
    const int32_t groupRows = 4 * 1024 * 1024 / (side * kernel.size);
    uint32_t seed = 900;
    for (const Shape &shape : shapes) {
        for (bool clockwise : {true, false}) {
            ASSERT_EQ(differenceFromDefinition(kernel, shape, clockwise, {groupRows < 1024 ? groupRows : 1024},
                                               StoreMode::Streaming, seed++),
                      "");
        }
    }
}

std::string kernelName(const ::testing::TestParamInfo<KernelVariant> &info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Kernels, QuarterTurnTiles, ::testing::ValuesIn(kKernels), kernelName);

}  // namespace
