// The fast row mirrors and exchanges against their definitions written
// here: every case the kernels serve (two rows into two others, two rows in
// place, one row into another, one row in place), pixel sizes 1 to 10 with
// each mirror, widths 0 to 67 and a few long enough for the line paths, rows
// starting at every offset within a line and off the pixel grid, row A
// above row B and below it, both store modes. The rows lie in one random
// buffer; the whole buffer is compared, so a write outside the destination
// pixels shows.
#include <gtest/gtest.h>

#include <stddef.h>
#include <string.h>

#include <random>
#include <utility>
#include <string>
#include <vector>

#include "tests/support/kernel_variant_list.h"

namespace {

using rttest::processorRunsVariant;
using rttest::setNameOf;

// Every mirror and half-turn mirror, each at the pixel size it is written
// for; every exchange.
const std::vector<KernelVariant> kMirrors = rttest::variantsOf({KernelFamily::Mirror, KernelFamily::HalfTurn});
const std::vector<KernelVariant> kExchanges = rttest::variantsOf({KernelFamily::Exchange});

// Which rows a call names: offsets into one buffer.
enum class Rows { TwoIntoTwo, TwoInPlace, OneIntoAnother, OneInPlace };
const Rows kAllRows[] = {Rows::TwoIntoTwo, Rows::TwoInPlace, Rows::OneIntoAnother, Rows::OneInPlace};

const char *rowsName(Rows rows) {
    switch (rows) {
        case Rows::TwoIntoTwo: return "two rows into two others";
        case Rows::TwoInPlace: return "two rows in place";
        case Rows::OneIntoAnother: return "one row into another";
        case Rows::OneInPlace: return "one row in place";
    }
    return "";
}

struct Layout {
    size_t srcA, srcB, dstA, dstB;
    size_t size;
};

// Four slots of `bytes` far enough apart, each at its own offset in its line.
// Row A lies after row B for every other pair of seeds (the callers step
// the seed once per store mode, so each mode gets both orders): the kernels
// choose how to walk a pair by which row is the lower. The seed / 2 term
// gives each mode odd and even offsets alike (a 6-byte pixel's lines
// depend on the parity).
Layout layoutFor(Rows rows, int32_t bytes, uint32_t seed) {
    const size_t slot = static_cast<size_t>(bytes) + 256;
    const size_t base = 64;
    size_t offsets[4];
    for (int i = 0; i < 4; ++i) offsets[i] = base + static_cast<size_t>(i) * slot + (seed * (7 + 13 * i) + seed / 2) % 64;
    if (seed / 2 % 2 == 1) {
        std::swap(offsets[0], offsets[1]);
        std::swap(offsets[2], offsets[3]);
    }
    Layout l{offsets[0], offsets[1], offsets[2], offsets[3], base + 4 * slot + 128};
    switch (rows) {
        case Rows::TwoIntoTwo: break;
        case Rows::TwoInPlace: l.dstA = l.srcA; l.dstB = l.srcB; break;
        case Rows::OneIntoAnother: l.srcB = l.srcA; l.dstB = l.dstA; break;
        case Rows::OneInPlace: l.srcB = l.dstA = l.dstB = l.srcA; break;
    }
    return l;
}

std::vector<uint8_t> randomBytes(size_t size, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(size);
    for (uint8_t &b : bytes) b = static_cast<uint8_t>(random());
    return bytes;
}

std::vector<uint8_t> rowBytes(const std::vector<uint8_t> &buffer, size_t at, int32_t bytes) {
    return std::vector<uint8_t>(buffer.begin() + static_cast<ptrdiff_t>(at),
                                buffer.begin() + static_cast<ptrdiff_t>(at) + bytes);
}

std::string firstDifference(const std::vector<uint8_t> &got, const std::vector<uint8_t> &expected) {
    for (size_t i = 0; i < got.size(); ++i) {
        if (got[i] != expected[i]) return "first difference at buffer offset " + std::to_string(i);
    }
    return "";
}

std::string mirrorDifference(const KernelVariant &kernel, Rows rows, int32_t width, int32_t pixelBytes,
                             StoreMode store, uint32_t seed) {
    const int32_t bytes = width * pixelBytes;
    const Layout l = layoutFor(rows, bytes, seed);
    std::vector<uint8_t> got = randomBytes(l.size, seed);
    std::vector<uint8_t> expected = got;
    const std::vector<uint8_t> a = rowBytes(got, l.srcA, bytes);
    const std::vector<uint8_t> b = rowBytes(got, l.srcB, bytes);
    for (int32_t j = 0; j < width; ++j) {
        const size_t p = static_cast<size_t>(pixelBytes);
        memcpy(&expected[l.dstA + j * p], &b[(width - 1 - j) * p], p);
        memcpy(&expected[l.dstB + (width - 1 - j) * p], &a[j * p], p);
    }
    kernel.function.mirror(&got[l.srcA], &got[l.srcB], &got[l.dstA], &got[l.dstB], width, pixelBytes, store);
    const std::string fault = firstDifference(got, expected);
    if (fault.empty()) return fault;
    return std::string(kernel.name) + ", " + rowsName(rows) + ", width " + std::to_string(width) + " x " +
           std::to_string(pixelBytes) + " bytes, seed " + std::to_string(seed) + ": " + fault;
}

std::string exchangeDifference(const KernelVariant &kernel, Rows rows, int32_t bytes, StoreMode store,
                               uint32_t seed) {
    const Layout l = layoutFor(rows, bytes, seed);
    std::vector<uint8_t> got = randomBytes(l.size, seed);
    std::vector<uint8_t> expected = got;
    const std::vector<uint8_t> a = rowBytes(got, l.srcA, bytes);
    const std::vector<uint8_t> b = rowBytes(got, l.srcB, bytes);
    std::copy(b.begin(), b.end(), expected.begin() + static_cast<ptrdiff_t>(l.dstA));
    std::copy(a.begin(), a.end(), expected.begin() + static_cast<ptrdiff_t>(l.dstB));
    kernel.function.exchange(&got[l.srcA], &got[l.srcB], &got[l.dstA], &got[l.dstB], bytes, store);
    const std::string fault = firstDifference(got, expected);
    if (fault.empty()) return fault;
    return std::string(kernel.name) + ", " + rowsName(rows) + ", " + std::to_string(bytes) + " bytes, seed " +
           std::to_string(seed) + ": " + fault;
}

const int32_t kLongWidths[] = {100, 129, 1000, 4097, 9001};
const int32_t kShortRowLimitBytes = 1024;

class MirrorRowsFast : public ::testing::TestWithParam<KernelVariant> {
protected:
    void SetUp() override {
        if (!processorRunsVariant(GetParam())) GTEST_SKIP() << GetParam().name << " skipped: no " << setNameOf(GetParam());
    }
};

TEST_P(MirrorRowsFast, MatchesDefinitionAtItsPixelSize) {
    const KernelVariant &kernel = GetParam();
    uint32_t seed = 1;
    std::vector<int32_t> widths;
    for (int32_t w = 0; w <= 67; ++w) widths.push_back(w);
    widths.insert(widths.end(), std::begin(kLongWidths), std::end(kLongWidths));
    // Rows of 16 lines go the short way into a cached row, one pixel more
    // the way of whole lines.
    widths.push_back(kShortRowLimitBytes / kernel.size);
    widths.push_back(kShortRowLimitBytes / kernel.size + 1);
    // Around the blocks pixels of 3 and 6 bytes go in (48 bytes, 192: three
    // lines) and the buffered half of a short row in place (256 bytes),
    // then a run of long rows whose seeds put the destination at many
    // offsets against a line with the row's length at every remainder.
    for (int32_t blockBytes : {96, 192, 384, 512}) {
        for (int32_t w = blockBytes / kernel.size - 2; w <= blockBytes / kernel.size + 2; ++w) widths.push_back(w);
    }
    for (int32_t w = 1200; w < 1248; ++w) widths.push_back(w);
    for (Rows rows : kAllRows) {
        for (int32_t width : widths) {
            for (StoreMode store : {StoreMode::Cached, StoreMode::Streaming}) {
                ASSERT_EQ(mirrorDifference(kernel, rows, width, kernel.size, store, seed++), "");
            }
        }
    }
}

// Other pixel sizes go pixel by pixel, every case still right.
TEST_P(MirrorRowsFast, MatchesDefinitionAtOtherPixelSizes) {
    const KernelVariant &kernel = GetParam();
    uint32_t seed = 5000;
    for (int32_t pixelBytes = 1; pixelBytes <= 10; ++pixelBytes) {
        for (Rows rows : kAllRows) {
            for (int32_t width : {0, 1, 2, 3, 17, 64, 129}) {
                ASSERT_EQ(mirrorDifference(kernel, rows, width, pixelBytes, StoreMode::Streaming, seed++), "");
            }
        }
    }
}

std::string variantName(const ::testing::TestParamInfo<KernelVariant> &info) { return rttest::testNameOf(info.param); }
INSTANTIATE_TEST_SUITE_P(Kernels, MirrorRowsFast, ::testing::ValuesIn(kMirrors), variantName);

class ExchangeRowsFast : public ::testing::TestWithParam<KernelVariant> {
protected:
    void SetUp() override {
        if (!processorRunsVariant(GetParam())) GTEST_SKIP() << GetParam().name << " skipped: no " << setNameOf(GetParam());
    }
};

TEST_P(ExchangeRowsFast, MatchesDefinition) {
    const KernelVariant &kernel = GetParam();
    uint32_t seed = 9000;
    std::vector<int32_t> sizes;
    for (int32_t bytes = 0; bytes <= 200; ++bytes) sizes.push_back(bytes);
    for (int32_t w : kLongWidths) sizes.push_back(w * 3);
    sizes.push_back(16384 + 20);
    for (Rows rows : kAllRows) {
        for (int32_t bytes : sizes) {
            for (StoreMode store : {StoreMode::Cached, StoreMode::Streaming}) {
                ASSERT_EQ(exchangeDifference(kernel, rows, bytes, store, seed++), "");
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels, ExchangeRowsFast, ::testing::ValuesIn(kExchanges), variantName);

}  // namespace
