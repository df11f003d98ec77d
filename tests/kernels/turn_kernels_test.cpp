// The quarter-turn and sampler kernels of each instruction set against the
// plain ones: sources of 0 to 67 pixels each way and a few large ones, pixel
// sizes 1 to 10 for the turns, 1 to 4 samples of 8 and 16 bits (and pixels
// wider than their samples) for the samplers, any band of destination rows,
// odd pitches. Every byte of the destination buffer is compared, guards,
// padding and pixel bytes past the samples included.
#include <gtest/gtest.h>

#include <emmintrin.h>
#include <math.h>
#include <string.h>

#include "tests/kernels/kernel_test_support.h"

namespace {

using kerneltest::GuardedRows;
using kerneltest::KernelVariantTest;

struct TurnCase {
    int32_t srcWidth, srcHeight, pixelBytes;
    int32_t dstWidth, dstHeight;
    int32_t firstRow, rows;  // the band of destination rows the kernel fills
    uint32_t seed;
};

std::ostream &operator<<(std::ostream &out, const TurnCase &c) {
    return out << "source " << c.srcWidth << "x" << c.srcHeight << ", " << c.pixelBytes << "-byte pixels, destination "
               << c.dstWidth << "x" << c.dstHeight << ", rows " << c.firstRow << " + " << c.rows << ", seed " << c.seed;
}

SourcePlane planeOf(GuardedRows &rows, const TurnCase &c) {
    return SourcePlane{rows.pixels(), rows.pitch, c.srcWidth, c.srcHeight, c.pixelBytes};
}

DestinationRows destinationOf(GuardedRows &rows, const TurnCase &c) {
    return DestinationRows{rows.pixels(), rows.pitch, c.dstWidth, c.firstRow, c.rows, c.pixelBytes, StoreMode::Cached};
}

GuardedRows sourceOf(const TurnCase &c) {
    return GuardedRows(c.srcWidth * c.pixelBytes, c.srcHeight, static_cast<int32_t>(c.seed % 7), c.seed % 16, c.seed);
}

GuardedRows destinationBufferOf(const TurnCase &c) {
    return GuardedRows(c.dstWidth * c.pixelBytes, c.dstHeight, static_cast<int32_t>(c.seed % 5), (c.seed / 7) % 16,
                       c.seed * 3 + 1);
}

// A band within the destination's rows, from the seed: the whole height,
// or a part of it.
void chooseBand(TurnCase *c) {
    if (c->seed % 3 == 0 || c->dstHeight == 0) {
        c->firstRow = 0;
        c->rows = c->dstHeight;
        return;
    }
    c->firstRow = static_cast<int32_t>(c->seed % static_cast<uint32_t>(c->dstHeight));
    c->rows = 1 + static_cast<int32_t>((c->seed / 3) % static_cast<uint32_t>(c->dstHeight - c->firstRow));
}

class TurnKernelTest : public KernelVariantTest {};

TEST_P(TurnKernelTest, QuarterTurnsMatchThePlainTurn) {
    std::vector<TurnCase> cases;
    uint32_t seed = 1;
    for (int32_t pixelBytes = 1; pixelBytes <= 10; ++pixelBytes) {
        for (int32_t w = 0; w <= 67; ++w) {
            const int32_t h = static_cast<int32_t>((w * 37 + seed) % 68);
            cases.push_back({w, h, pixelBytes, h, w, 0, 0, seed++});
        }
    }
    for (int32_t pixelBytes : {1, 2, 3, 4, 6, 8}) {
        cases.push_back({1531, 97, pixelBytes, 97, 1531, 0, 0, seed++});
        cases.push_back({83, 1029, pixelBytes, 1029, 83, 0, 0, seed++});
    }
    for (TurnCase &c : cases) {
        chooseBand(&c);
        for (bool clockwise : {true, false}) {
            SCOPED_TRACE(testing::Message() << c << (clockwise ? ", clockwise" : ", counter-clockwise"));
            GuardedRows src = sourceOf(c);
            GuardedRows expected = destinationBufferOf(c), actual = destinationBufferOf(c);
            const QuarterTurnFn plainFn = plain.quarterTurn[moveSlotOf(c.pixelBytes)];
            const QuarterTurnFn variantFn = variant.quarterTurn[moveSlotOf(c.pixelBytes)];
            plainFn(planeOf(src, c), destinationOf(expected, c), clockwise);
            variantFn(planeOf(src, c), destinationOf(actual, c), clockwise);
            ASSERT_TRUE(expected.bytes == actual.bytes);
        }
    }
}

// Rows laid out as a heap block and a bitmap's pitch place them: the first
// pixel `offset` bytes past a cache line, rows padded by `padding` bytes or
// rounded up to a multiple of 4, between guard blocks; filled at random.
struct LaidOutRows {
    int32_t pitch;
    size_t length;  // of the rows and their guards
    std::vector<uint8_t> bytes;
    size_t start;  // of row 0 in `bytes`
    LaidOutRows(int32_t rowBytes, int32_t rows, int32_t offset, int32_t padding, bool roundTo4, uint32_t seed)
        : pitch(roundTo4 ? (rowBytes + 3) / 4 * 4 : rowBytes + padding),
          length(static_cast<size_t>(pitch) * static_cast<size_t>(rows) + 2 * kerneltest::kGuard),
          bytes(length + 64 + static_cast<size_t>(offset)) {
        const uintptr_t guarded = reinterpret_cast<uintptr_t>(bytes.data()) + kerneltest::kGuard;
        start = kerneltest::kGuard + ((64 - guarded % 64) % 64) + static_cast<size_t>(offset);
        std::mt19937 random(seed);
        for (size_t i = 0; i < length; ++i) bytes[start - kerneltest::kGuard + i] = static_cast<uint8_t>(random());
    }
    uint8_t *pixels() { return bytes.data() + start; }
    // The rows and their guards: two buffers of one layout compare alike.
    std::vector<uint8_t> guarded() const {
        const auto first = bytes.begin() + static_cast<ptrdiff_t>(start - kerneltest::kGuard);
        return std::vector<uint8_t>(first, first + static_cast<ptrdiff_t>(length));
    }
};

// Every layout a user's bitmap may have (the first pixel on a line or 8 to
// 48 bytes past one, rows tight, padded or rounded to 4), source and
// destination alike, large enough for several tiles, super-tiles and bands
// each way, the rows turned at once and in the worker frame's groups.
TEST_P(TurnKernelTest, QuarterTurnsMatchThePlainTurnOnEveryLayout) {
    struct Layout {
        int32_t offset, padding;
        bool roundTo4;
    };
    const Layout layouts[] = {{0, 0, false},  {8, 4, false},  {16, 0, true},  {16, 12, false},
                              {32, 0, false}, {32, 12, false}, {48, 0, true}, {48, 4, false}};
    const int32_t width = 263, height = 601;  // of the source
    uint32_t seed = 3000;
    for (int32_t pixelBytes : {1, 2, 3, 4, 6, 8}) {
        const QuarterTurnFn plainFn = plain.quarterTurn[moveSlotOf(pixelBytes)];
        const QuarterTurnFn variantFn = variant.quarterTurn[moveSlotOf(pixelBytes)];
        for (const Layout &layout : layouts) {
            for (bool clockwise : {true, false}) {
                for (int32_t group : {width, 100}) {
                    SCOPED_TRACE(testing::Message() << pixelBytes << "-byte pixels, offset " << layout.offset
                                                    << ", padding " << layout.padding
                                                    << (layout.roundTo4 ? ", rounded to 4" : "") << ", groups of "
                                                    << group << (clockwise ? ", clockwise" : ", counter-clockwise"));
                    LaidOutRows src(width * pixelBytes, height, layout.offset, layout.padding, layout.roundTo4, seed);
                    LaidOutRows expected(height * pixelBytes, width, layout.offset, layout.padding, layout.roundTo4,
                                         seed + 1);
                    LaidOutRows actual(height * pixelBytes, width, layout.offset, layout.padding, layout.roundTo4,
                                       seed + 1);
                    ++seed;
                    const SourcePlane plane{src.pixels(), src.pitch, width, height, pixelBytes};
                    for (int32_t row = 0; row < width; row += group) {
                        const int32_t rows = group < width - row ? group : width - row;
                        plainFn(plane, DestinationRows{expected.pixels(), expected.pitch, height, row, rows,
                                                       pixelBytes, StoreMode::Cached},
                                clockwise);
                        variantFn(plane, DestinationRows{actual.pixels(), actual.pitch, height, row, rows, pixelBytes,
                                                         StoreMode::Streaming},
                                  clockwise);
                    }
                    _mm_sfence();
                    ASSERT_TRUE(expected.guarded() == actual.guarded());
                }
            }
        }
    }
}

// The sampler families, each with its sample size.
struct SamplerFamily {
    const char *name;
    int32_t sampleBytes;
};

SampleRowsFn slotOf(const KernelTable &table, const SamplerFamily &family) {
    if (family.sampleBytes == 1) return strcmp(family.name, "nearest8") == 0 ? table.nearest8 : table.colorWeight8;
    return strcmp(family.name, "nearest16") == 0 ? table.nearest16 : table.colorWeight16;
}

const SamplerFamily kFamilies[] = {
    {"nearest8", 1}, {"nearest16", 2}, {"colorWeight8", 1}, {"colorWeight16", 2}};

struct SampleCase {
    TurnCase turn;
    int32_t samples;
    SamplingPlane plane;
};

// A turn by `angle` degrees of a w x h source: the destination holds the
// turned corners, so its edges show source pixels, background and the
// cells between them.
SampleCase sampleCaseOf(int32_t w, int32_t h, int32_t samples, int32_t extraBytes, int32_t sampleBytes, double angle,
                        uint32_t seed) {
    const double radians = angle * 3.14159265358979323846 / 180.0;
    const float cosA = static_cast<float>(cos(radians)), sinA = static_cast<float>(sin(radians));
    double minX = 0, maxX = 0, minY = 0, maxY = 0;
    for (double x : {0.0, static_cast<double>(w)}) {
        for (double y : {0.0, static_cast<double>(h)}) {
            const double tx = cosA * x - sinA * y, ty = sinA * x + cosA * y;
            minX = fmin(minX, tx), maxX = fmax(maxX, tx), minY = fmin(minY, ty), maxY = fmax(maxY, ty);
        }
    }
    const int32_t dstWidth = static_cast<int32_t>(ceil(maxX - minX)), dstHeight = static_cast<int32_t>(ceil(maxY - minY));
    SampleCase c{{w, h, samples * sampleBytes + extraBytes, dstWidth, dstHeight, 0, 0, seed}, samples,
                 SamplingPlane{minX, minY, cosA, sinA}};
    chooseBand(&c.turn);
    return c;
}

void compareSamplers(const KernelTable &plainTable, const KernelTable &variantTable, const SamplerFamily &family,
                     const SampleCase &c) {
    SCOPED_TRACE(testing::Message() << family.name << ", " << c.samples << " samples, " << c.turn << ", cos "
                                    << c.plane.cosA << " sin " << c.plane.sinA << " min " << c.plane.minX << ","
                                    << c.plane.minY);
    GuardedRows src = sourceOf(c.turn);
    GuardedRows expected = destinationBufferOf(c.turn), actual = destinationBufferOf(c.turn);
    uint8_t background[8];
    std::mt19937 random(c.turn.seed);
    for (uint8_t &b : background) b = static_cast<uint8_t>(random());
    slotOf(plainTable, family)(planeOf(src, c.turn), destinationOf(expected, c.turn), c.plane, background,
                                          c.samples);
    slotOf(variantTable, family)(planeOf(src, c.turn), destinationOf(actual, c.turn), c.plane, background,
                                            c.samples);
    ASSERT_TRUE(expected.bytes == actual.bytes);
}

const double kAngles[] = {0.001, 29.99, 30, 45, 89.9999, 90.00000000000001, 135, 200, 359.9};

TEST_P(TurnKernelTest, SamplersMatchThePlainSamplers) {
    uint32_t seed = 1000;
    for (const SamplerFamily &family : kFamilies) {
        for (int32_t samples = 1; samples <= 4; ++samples) {
            for (int32_t w = 0; w <= 67; w += 1 + static_cast<int32_t>(seed % 3)) {
                const int32_t h = static_cast<int32_t>((w * 29 + seed) % 68);
                const double angle = kAngles[seed % 9];
                const int32_t extra = seed % 4 == 0 ? 1 : 0;  // pixel bytes past the samples
                compareSamplers(plain, variant, family,
                                sampleCaseOf(w, h, samples, extra, family.sampleBytes, angle, seed));
                ++seed;
            }
        }
    }
    for (const SamplerFamily &family : kFamilies) {
        compareSamplers(plain, variant, family, sampleCaseOf(700, 300, 4 / family.sampleBytes, 0, family.sampleBytes,
                                                             30, seed++));
        compareSamplers(plain, variant, family, sampleCaseOf(5, 900, 3, 0, family.sampleBytes, 89.9999, seed++));
    }
}

// Turns no preparation makes but a kernel may be given: points that are
// not numbers, beyond the 32-bit range, exact integers and negative ones.
TEST_P(TurnKernelTest, SamplersMatchOnHandMadeTurns) {
    const float nan = NAN;
    const SamplingPlane planes[] = {{-3, 0, nan, 0.5f},   {-3, 0, 0.5f, nan},          {2147483000.0, 0, 1, 0},
                                    {-2147483650.5, 0, 1, 0}, {-2147483647.25, 2147483646.5, 0, 1},
                                    {0, -2147483648.0, 1, 0}, {1e300, -1e300, 1, 0}, {-1.0, -1.0, 1, 0},
                                    {-0.5, -0.5, 1, 0},   {-12, -10, -1, 0}};
    uint32_t seed = 5000;
    for (const SamplerFamily &family : kFamilies) {
        for (const SamplingPlane &plane : planes) {
            for (int32_t samples = 1; samples <= 4; ++samples) {
                SampleCase c{{12, 9, samples * family.sampleBytes, 23, 17, 0, 17, seed++}, samples, plane};
                compareSamplers(plain, variant, family, c);
            }
        }
    }
}

// Bitmaps of no area without pixel storage: a source of no pixels gives
// the background everywhere, a destination of no pixels is left alone; no
// address is formed from the nil pixels (the sanitizer builds see it).
TEST_P(TurnKernelTest, EmptyBitmapsWithoutStorageAreSafe) {
    for (int32_t pixelBytes = 1; pixelBytes <= 10; ++pixelBytes) {
        for (bool clockwise : {true, false}) {
            // 0 x 5 and 5 x 0 sources turn to 5 x 0 and 0 x 5 destinations.
            variant.quarterTurn[moveSlotOf(pixelBytes)](SourcePlane{nullptr, 0, 0, 5, pixelBytes},
                                                        DestinationRows{nullptr, 0, 5, 0, 0, pixelBytes, StoreMode::Cached},
                                                        clockwise);
            variant.quarterTurn[moveSlotOf(pixelBytes)](SourcePlane{nullptr, 0, 5, 0, pixelBytes},
                                                        DestinationRows{nullptr, 0, 0, 0, 5, pixelBytes, StoreMode::Cached},
                                                        clockwise);
        }
    }
    const uint8_t background[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    for (const SamplerFamily &family : kFamilies) {
        for (int32_t samples = 1; samples <= 4; ++samples) {
            const int32_t pixelBytes = samples * family.sampleBytes;
            const SamplingPlane plane{-2.5, -1.5, 0.866f, 0.5f};
            slotOf(variant, family)(SourcePlane{nullptr, 0, 0, 0, pixelBytes},
                                             DestinationRows{nullptr, 0, 0, 0, 3, pixelBytes, StoreMode::Cached},
                                             plane, background, samples);
            GuardedRows dst(5 * pixelBytes, 3, 1, 3, 77);
            slotOf(variant, family)(SourcePlane{nullptr, 0, 0, 7, pixelBytes},
                                             DestinationRows{dst.pixels(), dst.pitch, 5, 0, 3, pixelBytes, StoreMode::Cached},
                                             plane, background, samples);
            for (int32_t r = 0; r < 3; ++r) {
                for (int32_t j = 0; j < 5; ++j) {
                    ASSERT_EQ(memcmp(dst.row(r) + j * pixelBytes, background, static_cast<size_t>(pixelBytes)), 0)
                        << family.name << " row " << r << " pixel " << j;
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(InstructionSets, TurnKernelTest, ::testing::ValuesIn(kerneltest::kFastSets),
                         kerneltest::nameOfSet);

}  // namespace
