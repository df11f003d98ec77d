// The tiled samplers against a plain per-pixel sampler written from the
// rotation's arithmetic (and that sampler against the plug-in's own plain
// row workers): every sample count and size, pixels wider than their
// samples, angles near and far from the right angles, sources from empty to
// several tiles wide with odd pitches and bottom-up rows, row groups cut at
// odd places, and turns whose points are not numbers or lie far away. Every
// byte of the destination buffer is compared, guard blocks and row padding
// included, so a byte written where none should be shows as well as a wrong
// one.
#include <gtest/gtest.h>

#include <math.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "kernels/instruction_sets.h"
#include "kernels/kernel_table.h"
#include "tests/support/kernel_variant_list.h"
#include "rotate/rotate_geometry.h"
#include "rotate/rotate_job.h"
#include "rotate/rotate_workers.h"

namespace {

// --- the plain sampler ---

struct Point {
    // A position in source pixels, not yet rounded; each sampler turns it into whole pixels in its
    // own way.
    double x, y;
};

// Moves the destination pixel into the plane by minX and minY, then turns it: x = cos * planeX +
// sin * planeY, y = cos * planeY - sin * planeX. With cos 1, sin 0 and minX -0.5, column 3 gives x
// 2.5. Results are compared byte for byte, so a change in this arithmetic that rounds differently
// can push a point over a pixel border and show as a difference.
Point sourcePointOf(const SamplingPlane &plane, int32_t column, int32_t row) {
    const double planeX = static_cast<double>(column) + plane.minX;
    const double planeY = static_cast<double>(row) + plane.minY;
    const double c = plane.cosA, s = plane.sinA;
    const double sinY = s * planeY, cosX = c * planeX, cosY = c * planeY, sinX = s * planeX;
    return Point{sinY + cosX, cosY - sinX};
}

// The coordinates are 64-bit so that the right or lower neighbour of a point near the end of the
// 32-bit range can be asked about without overflow. A width or height of 0 makes this false for
// every point.
bool inside(const SourcePlane &src, int64_t x, int64_t y) {
    return x >= 0 && x < src.width && y >= 0 && y < src.height;
}

// Valid only for coordinates that passed inside(), since an empty source may come with a null
// pointer. The row offset is signed and computed in ptrdiff_t, so a negative pitch walks backwards
// through a bottom-up picture.
const uint8_t *pixelOf(const SourcePlane &src, int64_t x, int64_t y) {
    return src.pixels + static_cast<ptrdiff_t>(y) * src.rowBytes + static_cast<ptrdiff_t>(x) * src.pixelBytes;
}

// Here y counts from the first row of the picture, not of the row group, because dst.pixels stays
// at the picture's start whatever firstRow is.
uint8_t *pixelOf(const DestinationRows &dst, int32_t x, int32_t y) {
    return dst.pixels + static_cast<ptrdiff_t>(y) * dst.rowBytes + static_cast<ptrdiff_t>(x) * dst.pixelBytes;
}

// The nearest-pixel reference: each destination pixel starts out pointing at the background and is
// redirected to a source pixel only when its point lies within the source. copiedBytes is the size
// of the samples, which may be less than the pixel size.
void nearestPlainly(const SourcePlane &src, const DestinationRows &dst, const SamplingPlane &plane,
                    const void *background, int32_t copiedBytes) {
    for (int32_t row = dst.firstRow; row < dst.firstRow + dst.rows; ++row) {
        for (int32_t column = 0; column < dst.width; ++column) {
            const Point p = sourcePointOf(plane, column, row);
            const void *from = background;
            // A cast of a double outside the int32_t range is undefined, so such points keep the
            // background. A NaN fails every comparison and goes the same way. The lower bound is
            // one below the smallest integer because truncation still brings -2147483648.5 into
            // range.
            if (p.x > -2147483649.0 && p.x < 2147483648.0 && p.y > -2147483649.0 && p.y < 2147483648.0) {
                // The cast truncates toward zero rather than down, so a coordinate of -0.7 becomes
                // 0 and counts as inside. Points up to one pixel before the first column or row
                // therefore still take that column or row.
                const int32_t x = static_cast<int32_t>(p.x), y = static_cast<int32_t>(p.y);
                if (inside(src, x, y)) from = pixelOf(src, x, y);
            }
            // Bytes of a wider pixel beyond copiedBytes are left as prefilled, so a kernel that
            // writes them is caught by the comparison.
            memcpy(pixelOf(dst, column, row), from, static_cast<size_t>(copiedBytes));
        }
    }
}

// One coordinate split for blending: near is the lower of the two neighbouring pixels, near + 1
// the other. nearWeight runs from 0 to the scale, and the other pixel gets what is left of the
// scale.
struct Axis {
    int64_t near;
    uint32_t nearWeight;
};

// Splits a coordinate into its lower neighbour and weight, or returns false and leaves the axis
// untouched. With scale 256, 2.25 gives near 2 and weight 0.75 * 256 = 192, while -0.25 gives near
// -1 and weight 64.
bool axisOf(double coordinate, uint32_t scale, Axis *axis) {
    // Written as a negated range test so that NaN is refused too. The open lower bound leaves room
    // for the subtraction below: the smallest truncated value is -2147483647, and one less still
    // fits an int32_t.
    if (!(coordinate > -2147483648.0 && coordinate < 2147483647.0)) return false;
    const int32_t truncated = static_cast<int32_t>(coordinate);
    // Truncation rounds negative values up, so they are moved one down. A whole negative number
    // moves as well: -3.0 gives near -4 with weight 0, which puts all the weight on pixel -3, the
    // same result as an exact hit.
    axis->near = coordinate < 0 ? truncated - 1 : truncated;
    axis->nearWeight = static_cast<uint32_t>((static_cast<double>(axis->near + 1) - coordinate) * scale);
    return true;
}

// The blending reference: a bilinear mix of four neighbours in integer arithmetic, across first
// and then down. Sample must be a one- or two-byte type, and samples at most 4, the size of the
// local arrays.
template <typename Sample>
void colorWeightPlainly(const SourcePlane &src, const DestinationRows &dst, const SamplingPlane &plane,
                        const void *background, int32_t samples) {
    // The shift undoes the scale, 256 being 1 << 8 and 65536 being 1 << 16. Two weights add up to
    // the scale, so the largest 16-bit sum is 65535 * 65536, which still fits in 32 unsigned bits.
    const uint32_t scale = sizeof(Sample) == 1 ? 256 : 65536, shift = sizeof(Sample) == 1 ? 8 : 16;
    Sample bg[4] = {};
    memcpy(bg, background, samples * sizeof(Sample));
    for (int32_t row = dst.firstRow; row < dst.firstRow + dst.rows; ++row) {
        for (int32_t column = 0; column < dst.width; ++column) {
            const Point p = sourcePointOf(plane, column, row);
            Axis x = {}, y = {};
            Sample out[4] = {};
            // If either coordinate cannot be split, the whole pixel is background; there is no
            // blending with just the other axis.
            if (!axisOf(p.x, scale, &x) || !axisOf(p.y, scale, &y)) {
                memcpy(out, bg, sizeof out);
            } else {
                Sample n[4][4];
                // Bit 0 of k steps right and bit 1 steps down, so n[0] and n[1] are the upper pair
                // and n[2] and n[3] the lower pair.
                for (int k = 0; k < 4; ++k) {
                    const int64_t nx = x.near + (k & 1), ny = y.near + (k >> 1);
                    if (inside(src, nx, ny)) {
                        memcpy(n[k], pixelOf(src, nx, ny), samples * sizeof(Sample));
                    } else {
                        // A neighbour outside the source counts as a background pixel, so the
                        // edges of the picture fade into the background instead of repeating the
                        // border pixel.
                        memcpy(n[k], bg, sizeof bg);
                    }
                }
                const uint32_t wx0 = x.nearWeight, wx1 = scale - wx0, wy0 = y.nearWeight, wy1 = scale - wy0;
                for (int32_t s = 0; s < samples; ++s) {
                    // Each of the three mixes drops its fraction before the next one uses it, and
                    // a kernel has to lose the same fractions to match. For 8-bit samples 10 and
                    // 20 with wx0 192, the sum is 1920 + 1280 = 3200, and 3200 >> 8 gives 12, not
                    // 12.5.
                    const uint32_t top = (n[0][s] * wx0 + n[1][s] * wx1) >> shift;
                    const uint32_t bottom = (n[2][s] * wx0 + n[3][s] * wx1) >> shift;
                    out[s] = static_cast<Sample>((top * wy0 + bottom * wy1) >> shift);
                }
            }
            memcpy(pixelOf(dst, column, row), out, samples * sizeof(Sample));
        }
    }
}

// --- pictures ---

const size_t kGuard = 64;

// Rows between two guard blocks, every byte drawn from a seed; a bottom-up
// picture has its first row last in memory and a negative pitch.
struct Picture {
    std::vector<uint8_t> bytes;
    int32_t rowBytes = 0;
    // Points into the storage of bytes, so a copied Picture would still refer to the original's
    // rows.
    uint8_t *firstRow = nullptr;
    // The same sizes and seed give the same bytes, which is how two buffers can start out
    // identical. The padding follows every row, the last included, and a picture without rows
    // still has its two guard blocks.
    Picture(int32_t width, int32_t height, int32_t pixelBytes, int32_t padding, bool bottomUp, uint32_t seed) {
        const int32_t pitch = width * pixelBytes + padding;
        bytes.resize(kGuard * 2 + static_cast<size_t>(pitch) * static_cast<size_t>(height > 0 ? height : 0));
        std::mt19937 random(seed);
        for (uint8_t &b : bytes) b = static_cast<uint8_t>(random());
        firstRow = bytes.data() + kGuard;
        rowBytes = pitch;
        if (bottomUp && height > 0) {
            // With a pitch of 20 and 3 rows, the first row starts 40 bytes after the guard and
            // rowBytes is -20, so row 2 lies directly behind the front guard.
            firstRow += static_cast<size_t>(pitch) * static_cast<size_t>(height - 1);
            rowBytes = -pitch;
        }
    }
};

// --- the kernels ---

struct Kernel {
    const char *name;
    SampleRowsFn fn;
    int32_t sampleBytes;
    bool blend;
    uint32_t set;  // the instruction set it is written for
};

// The samplers of the one list of variants that this processor runs.
std::vector<Kernel> runnableKernels() {
    std::vector<Kernel> kernels;
    for (const KernelVariant &v : rttest::variantsOf({KernelFamily::Nearest, KernelFamily::ColorWeight})) {
        if (!rttest::processorRunsVariant(v)) continue;
        kernels.push_back({v.name, v.function.sample, v.size, v.family == KernelFamily::ColorWeight, v.set});
    }
    return kernels;
}

// Tests loop over this list and not over kAllKernels, since calling an AVX2 kernel on a processor
// without AVX2 would stop the program with an illegal instruction.
const std::vector<Kernel> kKernels = runnableKernels();

// Picks the reference by kind and sample size. The nearest sampler only copies, so it takes a byte
// count; the blending one computes with samples and takes their number.
void samplePlainly(const Kernel &kernel, const SourcePlane &src, const DestinationRows &dst,
                   const SamplingPlane &plane, const void *background, int32_t samples) {
    if (!kernel.blend) return nearestPlainly(src, dst, plane, background, samples * kernel.sampleBytes);
    if (kernel.sampleBytes == 1) return colorWeightPlainly<uint8_t>(src, dst, plane, background, samples);
    colorWeightPlainly<uint16_t>(src, dst, plane, background, samples);
}

// Everything that determines one comparison. The size of a pixel is not stored: it is samples
// times the kernel's sampleBytes plus extraBytes, so one case gives different pixel sizes for
// 8-bit and 16-bit kernels.
struct Case {
    int32_t srcWidth, srcHeight, samples, extraBytes;
    SamplingPlane plane;
    int32_t dstWidth, dstHeight;
    int32_t srcPadding, dstPadding;
    bool bottomUp;
    uint32_t seed;
};

// Gives enough to rebuild a failing case by hand: 17 significant digits are enough to read back
// the same double for minX and minY. The row cuts are not part of the text, but randomCuts repeats
// them from the row count and seed.
std::string describe(const Kernel &kernel, const Case &c) {
    char text[320];
    snprintf(text, sizeof text,
             "%s: source %dx%d, %d samples + %d bytes, cos %.9g sin %.9g, minX %.17g minY %.17g, destination %dx%d, "
             "paddings %d/%d, %s, seed %u",
             kernel.name, c.srcWidth, c.srcHeight, c.samples, c.extraBytes, c.plane.cosA, c.plane.sinA, c.plane.minX,
             c.plane.minY, c.dstWidth, c.dstHeight, c.srcPadding, c.dstPadding, c.bottomUp ? "bottom-up" : "top-down",
             c.seed);
    return text;
}

// Runs the kernel over the destination in row groups cut at the given rows
// and the plain sampler over it whole, from the same prefilled bytes, and
// compares every byte of the two buffers.
void expectSameBytes(const Kernel &kernel, const Case &c, const std::vector<int32_t> &cuts) {
    const int32_t pixelBytes = c.samples * kernel.sampleBytes + c.extraBytes;
    Picture source(c.srcWidth, c.srcHeight, pixelBytes, c.srcPadding, c.bottomUp, c.seed);
    // An empty source is passed as a null pointer, so a kernel that reads from it faults instead
    // of quietly reading guard bytes.
    const SourcePlane src = {c.srcWidth > 0 && c.srcHeight > 0 ? source.firstRow : nullptr, source.rowBytes,
                             c.srcWidth, c.srcHeight, pixelBytes};
    Picture expected(c.dstWidth, c.dstHeight, pixelBytes, c.dstPadding, false, c.seed + 1);
    // Uses the same seed as expected, so bytes that neither side writes compare equal, and a stray
    // write differs unless it happens to store the value already there.
    Picture actual(c.dstWidth, c.dstHeight, pixelBytes, c.dstPadding, false, c.seed + 1);
    // Eight bytes hold the largest background, four samples of two bytes.
    uint8_t background[8];
    std::mt19937 random(c.seed + 2);
    for (uint8_t &b : background) b = static_cast<uint8_t>(random());

    DestinationRows whole = {expected.firstRow, expected.rowBytes, c.dstWidth, 0, c.dstHeight, pixelBytes,
                             StoreMode::Cached};
    samplePlainly(kernel, src, whole, c.plane, background, c.samples);
    int32_t first = 0;
    // Runs one round more than there are cuts, the last one ending at dstHeight. Cuts {3, 4} on 7
    // rows give the groups 0 to 3, 3 to 4 and 4 to 7. Cuts past the end are clipped and give
    // groups of no rows, which the kernel must accept.
    for (size_t k = 0; k <= cuts.size(); ++k) {
        const int32_t end = k < cuts.size() && cuts[k] < c.dstHeight ? cuts[k] : c.dstHeight;
        // The cuts must ascend: one that steps back ends the loop, and the rows after it would
        // stay unsampled and be reported as differences.
        if (end < first) break;
        const DestinationRows rows = {actual.firstRow, actual.rowBytes, c.dstWidth, first, end - first, pixelBytes,
                                      k % 2 ? StoreMode::Streaming : StoreMode::Cached};
        kernel.fn(src, rows, c.plane, background, c.samples);
        first = end;
    }
    ASSERT_EQ(expected.bytes.size(), actual.bytes.size());
    size_t firstDifference = 0;
    while (firstDifference < actual.bytes.size() && actual.bytes[firstDifference] == expected.bytes[firstDifference]) {
        ++firstDifference;
    }
    if (firstDifference < actual.bytes.size()) {
        // Measured from the first row, so a negative value lies in the front guard and is reported
        // as row -1. Destinations are made top-down here, which keeps rowBytes positive for the
        // division. With a pitch of 24 and 4-byte pixels, offset 53 is row 2, byte 5, pixel 1.
        const ptrdiff_t at = static_cast<ptrdiff_t>(firstDifference) - static_cast<ptrdiff_t>(kGuard);
        const int32_t row = at >= 0 ? static_cast<int32_t>(at / actual.rowBytes) : -1;
        const int32_t byte = at >= 0 ? static_cast<int32_t>(at % actual.rowBytes) : static_cast<int32_t>(at);
        // A non-fatal failure that does not end the calling test, which is why the loops ask
        // HasFailure() and stop at the first bad case.
        ADD_FAILURE() << describe(kernel, c) << ": first difference in destination row " << row << ", byte " << byte
                      << " (pixel " << byte / pixelBytes << "): " << int(actual.bytes[firstDifference]) << " instead of "
                      << int(expected.bytes[firstDifference]);
    }
}

// The turn of a source by a normalised angle, as the preparation makes it.
Case turnedCase(int32_t w, int32_t h, double angle, int32_t samples, int32_t extraBytes, uint32_t seed) {
    // A side of 0 is given to the geometry as 1, while the case keeps the 0, so an empty source
    // still gets a plane and a destination size.
    const RotationGeometry g = rotationGeometry(w > 0 ? w : 1, h > 0 ? h : 1, angle);
    Case c = {};
    c.srcWidth = w;
    c.srcHeight = h;
    c.samples = samples;
    c.extraBytes = extraBytes;
    c.plane = SamplingPlane{g.minX, g.minY, g.cosA, g.sinA};
    c.dstWidth = g.width;
    c.dstHeight = g.height;
    // Paddings and row order follow from the seed, so callers that count it up vary them without
    // further loops. Seed 102 gives source padding 4, destination padding 6 and a bottom-up
    // source.
    c.srcPadding = static_cast<int32_t>(seed % 7);
    c.dstPadding = static_cast<int32_t>(seed % 5) * 3;
    c.bottomUp = seed % 3 == 0;
    c.seed = seed;
    return c;
}

// Row groups of random lengths, one-row groups among them.
std::vector<int32_t> randomCuts(int32_t rows, uint32_t seed) {
    std::vector<int32_t> cuts;
    std::mt19937 random(seed);
    for (int32_t row = 0;;) {
        // The inner draw picks the range of the step: modulo 2 gives groups of one or two rows,
        // modulo 40 gives one to 40.
        row += 1 + static_cast<int32_t>(random() % (random() % 2 ? 2 : 40));
        if (row >= rows) break;
        cuts.push_back(row);
    }
    return cuts;
}

// SizesZeroToSixtySeven indexes this array with size % 8, so it must keep at least eight entries.
const double kAngles[] = {0.001, 1, 30, 45, 89.999, 135, 200, 333};

TEST(SampleTilesTest, PlainSamplerMatchesThePluginsPlainWorkers) {
    // The reference of these tests against the oracle the plug-in keeps,
    // which takes all samples of a pixel of up to four.
    const int32_t sizes[][2] = {{7, 5}, {33, 20}, {1, 1}, {64, 3}};
    for (const Kernel &kernel : kKernels) {
        if (kernel.set != kInstructionSetSse2) continue;  // one sampler per kind is enough here
        for (const auto &size : sizes) {
            for (double angle : kAngles) {
                for (int32_t samples = 1; samples <= 4; ++samples) {
                    Case c = turnedCase(size[0], size[1], angle, samples, 0, 11u + static_cast<uint32_t>(samples));
                    c.bottomUp = false;
                    c.srcPadding = 0;
                    c.dstPadding = 0;
                    const int32_t pixelBytes = samples * kernel.sampleBytes;
                    Picture source(c.srcWidth, c.srcHeight, pixelBytes, 0, false, c.seed);
                    Picture ours(c.dstWidth, c.dstHeight, pixelBytes, 0, false, 1);
                    Picture theirs(c.dstWidth, c.dstHeight, pixelBytes, 0, false, 1);
                    RotateJob job = {};
                    job.header.width = c.dstWidth;
                    job.header.rowCount = c.dstHeight;
                    job.header.srcPixels = source.firstRow;
                    job.header.srcRowBytes = source.rowBytes;
                    job.header.dstPixels = theirs.firstRow;
                    job.header.dstRowBytes = theirs.rowBytes;
                    job.minX = c.plane.minX;
                    job.minY = c.plane.minY;
                    job.cosA = c.plane.cosA;
                    job.sinA = c.plane.sinA;
                    job.srcWidth = c.srcWidth;
                    job.srcHeight = c.srcHeight;
                    job.pixelBytes = pixelBytes;
                    const uint8_t bg8[4] = {10, 200, 30, 250};
                    const uint16_t bg16[4] = {1000, 65535, 3, 40000};
                    memcpy(job.background8, bg8, sizeof bg8);
                    memcpy(job.background16, bg16, sizeof bg16);
                    RowSlice slice = {};
                    slice.firstRow = 0;
                    slice.endRow = c.dstHeight;
                    slice.job = &job;
                    RowWorker worker = kernel.blend ? (kernel.sampleBytes == 1 ? &rotateRowsColorWeight8 : &rotateRowsColorWeight16)
                                                    : (kernel.sampleBytes == 1 ? &rotateRowsNearest8 : &rotateRowsNearest16);
                    setInstructionSetMask(kInstructionSetPlain);
                    worker(&slice);
                    setInstructionSetMask(kEveryInstructionSet);
                    const SourcePlane src = {source.firstRow, source.rowBytes, c.srcWidth, c.srcHeight, pixelBytes};
                    const DestinationRows dst = {ours.firstRow, ours.rowBytes, c.dstWidth, 0, c.dstHeight, pixelBytes,
                                                 StoreMode::Cached};
                    samplePlainly(kernel, src, dst, c.plane, kernel.sampleBytes == 1 ? static_cast<const void *>(bg8) : bg16,
                                  samples);
                    EXPECT_TRUE(ours.bytes == theirs.bytes) << describe(kernel, c);
                }
            }
        }
    }
}

TEST(SampleTilesTest, EverySampleCountAngleAndSmallSize) {
    const int32_t sizes[][2] = {{1, 1}, {2, 2}, {3, 1}, {1, 5}, {3, 2}, {5, 4}, {16, 16}, {17, 9},
                                {31, 33}, {64, 2}, {2, 64}, {67, 67}, {40, 13}, {66, 65}};
    uint32_t seed = 100;
    for (const Kernel &kernel : kKernels) {
        for (int32_t samples = 1; samples <= 4; ++samples) {
            // Extra bytes make pixels wider than their samples and shift 16-bit samples to odd
            // addresses: three of them plus one byte is a 7-byte pixel.
            for (int32_t extra : {0, 1, 3}) {
                for (double angle : kAngles) {
                    for (const auto &size : sizes) {
                        const Case c = turnedCase(size[0], size[1], angle, samples, extra, ++seed);
                        expectSameBytes(kernel, c, randomCuts(c.dstHeight, seed));
                        // Returns from the test itself, as a failure inside expectSameBytes leaves
                        // only that function.
                        if (HasFailure()) return;
                    }
                }
            }
        }
    }
}

TEST(SampleTilesTest, SizesZeroToSixtySeven) {
    uint32_t seed = 5000;
    for (const Kernel &kernel : kKernels) {
        // Width and height always add up to 67, so the sweep runs from an empty source through
        // thin and square shapes to an empty one again. The second turn swaps the sides, takes 5 -
        // samples samples and adds 7 to the angle, which at most makes 340.
        for (int32_t size = 0; size <= 67; ++size) {
            const int32_t samples = 1 + size % 4;
            const double angle = kAngles[size % 8];
            Case c = turnedCase(size, 67 - size, angle, samples, 0, ++seed);
            expectSameBytes(kernel, c, randomCuts(c.dstHeight, seed));
            c = turnedCase(67 - size, size, angle + 7, 5 - samples, size % 3, ++seed);
            expectSameBytes(kernel, c, randomCuts(c.dstHeight, seed));
            if (HasFailure()) return;
        }
    }
}

// Several tiles each way, so that inside, outside and mixed tiles all occur,
// with the formats the plug-in is mostly used with: the packed pixels of
// every sample count (2, 3 and 6 bytes among them) and three samples in
// four bytes.
TEST(SampleTilesTest, LargeTurnsOfTheCommonFormats) {
    const int32_t formats[][2] = {{4, 0}, {1, 0}, {3, 1}, {3, 0}, {2, 0}};  // samples, extra bytes
    uint32_t seed = 9000;
    for (const Kernel &kernel : kKernels) {
        for (const auto &format : formats) {
            for (double angle : {30.0, 45.0, 200.0, 0.001}) {
                const Case c = turnedCase(301, 263, angle, format[0], format[1], ++seed);
                expectSameBytes(kernel, c, {1, 2, 130, 131, 300});
                if (HasFailure()) return;
            }
        }
    }
}

// Sources of more than a second-level cache with rows that are not a whole
// number of pages, where the tile rows fetch source lines ahead (near the
// edges those fetches reach past the source, which must change nothing):
// top-down at an angle of the first quarter, bottom-up at one of the second.
TEST(SampleTilesTest, LargeSourcesWithPaddedRows) {
    const int32_t formats[][2] = {{4, 0}, {1, 0}, {3, 0}, {2, 0}};  // samples, extra bytes
    uint32_t seed = 9500;
    for (const Kernel &kernel : kKernels) {
        for (const auto &format : formats) {
            const int32_t pixelBytes = format[0] * kernel.sampleBytes + format[1];
            const int32_t height = 300;
            const int32_t width = (1 << 20) / (pixelBytes * height) + 17;
            const struct {
                double angle;
                bool bottomUp;
            } turns[] = {{30.0, false}, {135.0, true}};
            for (const auto &turn : turns) {
                Case c = turnedCase(width, height, turn.angle, format[0], format[1], ++seed);
                c.srcPadding = 12;
                c.bottomUp = turn.bottomUp;
                expectSameBytes(kernel, c, {1, 200, 201});
                if (HasFailure()) return;
            }
        }
    }
}

// Hand-made planes: whole and half-pixel shifts (exact whole source points,
// weights of all or nothing), points that are not numbers, lie far away or
// beyond the 32-bit range; on a source small enough for the blend's framed
// copy and on one too large for it.
TEST(SampleTilesTest, HandMadePlanes) {
    const float nan = NAN;
    const SamplingPlane planes[] = {
        {0.0, 0.0, 1.0f, 0.0f},       {-0.5, -0.5, 1.0f, 0.0f},     {-1.0, -3.0, 1.0f, 0.0f},
        {0.25, 0.75, 1.0f, 0.0f},     {-2.0, 0.0, 0.0f, 1.0f},      {-20.0, 10.0, -1.0f, 0.0f},
        {NAN, 0.0, 1.0f, 0.0f},       {0.0, NAN, 0.6f, 0.8f},       {0.0, 0.0, nan, 0.5f},
        {1e300, 1e300, 0.8f, 0.6f},   {-1e300, 5.0, 0.8f, 0.6f},    {3e9, -3e9, 1.0f, 0.0f},
        {-2147483648.0, 0.0, 1.0f, 0.0f}, {2147483646.5, 0.0, 1.0f, 0.0f}, {1e17, 1e17, 0.70710677f, 0.70710677f},
        {INFINITY, 0.0, 1.0f, 0.0f},  {-16.0, -16.0, 0.99999f, 0.0044f},
        {-0.5, 0.5, 1e30f, 0.0f},     {-3.0, 2.0, 2.5f, -0.5f},     {-40.0, 5.0, -0.25f, 0.125f},
    };
    const int32_t sizes[][2] = {{37, 29}, {300, 70}};
    uint32_t seed = 12000;
    for (const Kernel &kernel : kKernels) {
        for (const auto &size : sizes) {
            for (const SamplingPlane &plane : planes) {
                for (int32_t samples = 1; samples <= 4; ++samples) {
                    for (int32_t extra : {0, 1}) {
                        Case c = {};
                        c.srcWidth = size[0];
                        c.srcHeight = size[1];
                        c.samples = samples;
                        c.extraBytes = extra;
                        c.plane = plane;
                        c.dstWidth = 150;
                        c.dstHeight = 140;
                        c.srcPadding = 3;
                        c.dstPadding = 5;
                        c.bottomUp = samples == 2;
                        c.seed = ++seed;
                        expectSameBytes(kernel, c, randomCuts(c.dstHeight, seed));
                        if (HasFailure()) return;
                    }
                }
            }
        }
    }
}

TEST(SampleTilesTest, EmptySourcesGiveTheBackground) {
    uint32_t seed = 15000;
    for (const Kernel &kernel : kKernels) {
        for (const auto &size : {std::pair<int32_t, int32_t>{0, 0}, {0, 9}, {9, 0}}) {
            for (int32_t samples : {2, 3, 4}) {
                // Wide enough for whole streamed lines when the pixels are whole.
                Case c = turnedCase(size.first, size.second, 30, samples, 0, ++seed);
                c.dstWidth = 150;
                c.dstHeight = 7;
                expectSameBytes(kernel, c, {3, 4});
            }
        }
    }
}

TEST(SampleTilesTest, ZeroSizesWriteNothing) {
    for (const Kernel &kernel : kKernels) {
        Picture source(8, 8, 8, 0, false, 1);
        Picture dest(8, 8, 8, 0, false, 2);
        const std::vector<uint8_t> before = dest.bytes;
        const SourcePlane src = {source.firstRow, source.rowBytes, 8, 8, 8};
        const SamplingPlane plane = {-1.0, -1.0, 0.8f, 0.6f};
        const uint8_t background[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        // Each call is empty in a different way: here 8 rows of no columns, then no rows starting
        // at row 3, and last full rows with a sample count of 0, where all 8 bytes of a pixel
        // count as extra and must stay as they are.
        const DestinationRows noColumns = {dest.firstRow, dest.rowBytes, 0, 0, 8, 8, StoreMode::Cached};
        const DestinationRows noRows = {dest.firstRow, dest.rowBytes, 8, 3, 0, 8, StoreMode::Cached};
        kernel.fn(src, noColumns, plane, background, 4);
        kernel.fn(src, noRows, plane, background, 4);
        const DestinationRows someRows = {dest.firstRow, dest.rowBytes, 8, 0, 8, 8, StoreMode::Cached};
        kernel.fn(src, someRows, plane, background, 0);
        EXPECT_TRUE(dest.bytes == before) << kernel.name;
    }
}

}  // namespace
