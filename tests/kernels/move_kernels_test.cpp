// The mirror and exchange kernels of each instruction set against the plain
// ones: pixels of 1 to 10 bytes, widths 0 to 67 and rows of more than 4 MiB,
// one row and row pairs, in place and into other rows, cached and streaming,
// destinations at every alignment against a 16-byte line and odd pitches.
// Every byte of both buffers is compared, guards and padding included.
#include <gtest/gtest.h>

#include "tests/kernels/kernel_test_support.h"

namespace {

using kerneltest::GuardedRows;
using kerneltest::KernelVariantTest;

struct MoveCase {
    int32_t pixelBytes;
    int32_t width;
    bool pair;     // rows A and B differ (a vertical or both-ways flip)
    bool inPlace;  // the destination rows are the source rows
    StoreMode store;
    uint32_t seed;
};

std::ostream &operator<<(std::ostream &out, const MoveCase &c) {
    return out << c.pixelBytes << "-byte pixels, width " << c.width << (c.pair ? ", row pair" : ", one row")
               << (c.inPlace ? ", in place" : ", into other rows")
               << (c.store == StoreMode::Streaming ? ", streaming" : ", cached") << ", seed " << c.seed;
}

// The rows a case reads and writes: source rows, and destination rows
// (the same buffer in place).
struct MoveBuffers {
    GuardedRows src;
    GuardedRows dst;
    explicit MoveBuffers(const MoveCase &c)
        : src(c.width * c.pixelBytes, 2, static_cast<int32_t>(c.seed % 7), c.seed % 16, c.seed),
          dst(c.width * c.pixelBytes, 2, static_cast<int32_t>(c.seed % 5), (c.seed / 16) % 16, c.seed + 1) {}
    uint8_t *srcRow(int32_t r) { return src.row(r); }
    uint8_t *dstRow(const MoveCase &c, int32_t r) { return c.inPlace ? src.row(r) : dst.row(r); }
};

void mirror(MirrorRowsFn fn, const MoveCase &c, MoveBuffers &b) {
    const int32_t second = c.pair ? 1 : 0;
    fn(b.srcRow(0), b.srcRow(second), b.dstRow(c, 0), b.dstRow(c, second), c.width, c.pixelBytes, c.store);
}

void exchange(ExchangeRowsFn fn, const MoveCase &c, MoveBuffers &b) {
    const int32_t second = c.pair ? 1 : 0;
    fn(b.srcRow(0), b.srcRow(second), b.dstRow(c, 0), b.dstRow(c, second), c.width * c.pixelBytes, c.store);
}

// Cases of every pixel size, width 0 to 67 and shape.
std::vector<MoveCase> smallCases() {
    std::vector<MoveCase> cases;
    uint32_t seed = 1;
    for (int32_t pixelBytes = 1; pixelBytes <= 10; ++pixelBytes) {
        for (int32_t width = 0; width <= 67; ++width) {
            for (bool pair : {false, true}) {
                for (bool inPlace : {false, true}) {
                    cases.push_back({pixelBytes, width, pair, inPlace, StoreMode::Cached, seed++});
                    if (!inPlace) cases.push_back({pixelBytes, width, pair, false, StoreMode::Streaming, seed++});
                }
            }
        }
    }
    return cases;
}

// Rows of 4 MiB and more, the size a flip streams.
const MoveCase kLargeCases[] = {
    {4, (1 << 20) + 3, false, false, StoreMode::Streaming, 11},
    {1, (4 << 20) + 5, true, false, StoreMode::Streaming, 12},
    {8, (1 << 19) + 1, true, false, StoreMode::Streaming, 13},
    {2, (2 << 20) + 7, false, true, StoreMode::Cached, 14},
    {3, (1 << 20) + 11, true, false, StoreMode::Streaming, 15},
};

template <typename RunPlain, typename RunVariant>
void compareMoves(const MoveCase &c, RunPlain runPlain, RunVariant runVariant) {
    SCOPED_TRACE(testing::Message() << c);
    MoveBuffers expected(c), actual(c);
    runPlain(c, expected);
    runVariant(c, actual);
    ASSERT_TRUE(expected.src.bytes == actual.src.bytes) << "source rows (or rows in place) differ";
    ASSERT_TRUE(expected.dst.bytes == actual.dst.bytes) << "destination rows differ";
}

class MoveKernelTest : public KernelVariantTest {};

// The flips' mirrors and the half turn's, which read their rows another way.
TEST_P(MoveKernelTest, MirrorsMatchThePlainMirror) {
    auto cases = smallCases();
    cases.insert(cases.end(), std::begin(kLargeCases), std::end(kLargeCases));
    using MirrorSlots = MirrorRowsFn(KernelTable::*)[kMoveSlots];
    for (MirrorSlots slots : {&KernelTable::mirrorRows, &KernelTable::halfTurnRows}) {
        SCOPED_TRACE(slots == &KernelTable::mirrorRows ? "mirrorRows" : "halfTurnRows");
        for (const MoveCase &c : cases) {
            const MirrorRowsFn plainFn = (plain.*slots)[moveSlotOf(c.pixelBytes)];
            const MirrorRowsFn variantFn = (variant.*slots)[moveSlotOf(c.pixelBytes)];
            compareMoves(c, [&](const MoveCase &k, MoveBuffers &b) { mirror(plainFn, k, b); },
                         [&](const MoveCase &k, MoveBuffers &b) { mirror(variantFn, k, b); });
        }
    }
}

TEST_P(MoveKernelTest, ExchangesMatchThePlainExchange) {
    auto cases = smallCases();
    cases.insert(cases.end(), std::begin(kLargeCases), std::end(kLargeCases));
    for (const MoveCase &c : cases) {
        compareMoves(c, [&](const MoveCase &k, MoveBuffers &b) { exchange(plain.exchangeRows, k, b); },
                     [&](const MoveCase &k, MoveBuffers &b) { exchange(variant.exchangeRows, k, b); });
    }
}

// The plain mirror itself: a one-row mirror visits each pair once (in
// place it must not undo its own work) and a pair mirror crosses the rows.
TEST(PlainMoveKernels, MirrorAndExchangeMoveThePixelsNamed) {
    KernelTable plain{};
    fillKernelTable(&plain, kInstructionSetPlain);
    uint8_t row[] = {1, 2, 3, 4, 5, 6, 7};
    plain.mirrorRows[0](row, row, row, row, 3, 2, StoreMode::Cached);
    EXPECT_EQ(std::vector<uint8_t>(row, row + 7), (std::vector<uint8_t>{5, 6, 3, 4, 1, 2, 7}));
    uint8_t a[] = {1, 2, 3}, b[] = {4, 5, 6};
    plain.mirrorRows[0](a, b, a, b, 3, 1, StoreMode::Cached);
    EXPECT_EQ(std::vector<uint8_t>(a, a + 3), (std::vector<uint8_t>{6, 5, 4}));
    EXPECT_EQ(std::vector<uint8_t>(b, b + 3), (std::vector<uint8_t>{3, 2, 1}));
    plain.exchangeRows(a, b, a, b, 2, StoreMode::Cached);
    EXPECT_EQ(std::vector<uint8_t>(a, a + 3), (std::vector<uint8_t>{3, 2, 4}));
    EXPECT_EQ(std::vector<uint8_t>(b, b + 3), (std::vector<uint8_t>{6, 5, 1}));
}

// Rows of no pixels in bitmaps without storage: nothing is read, written or
// addressed (the sanitizer builds see any of it).
TEST_P(MoveKernelTest, EmptyRowsWithoutStorageAreLeftAlone) {
    for (int32_t pixelBytes = 1; pixelBytes <= 10; ++pixelBytes) {
        for (StoreMode store : {StoreMode::Cached, StoreMode::Streaming}) {
            variant.mirrorRows[moveSlotOf(pixelBytes)](nullptr, nullptr, nullptr, nullptr, 0, pixelBytes, store);
        }
    }
    variant.exchangeRows(nullptr, nullptr, nullptr, nullptr, 0, StoreMode::Cached);
    variant.exchangeRows(nullptr, nullptr, nullptr, nullptr, 0, StoreMode::Streaming);
}

INSTANTIATE_TEST_SUITE_P(InstructionSets, MoveKernelTest, ::testing::ValuesIn(kerneltest::kFastSets),
                         kerneltest::nameOfSet);

}  // namespace
