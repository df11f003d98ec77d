// JPEG to JPEG flips and right angles move IN's blocks and lose nothing:
// turned back, OUT decodes to IN's pixels exactly; the EXIF orientation and
// the operation make one move, close to what the plug-in's pixels give; a
// move that would carry partial edge blocks elsewhere says so and
// re-encodes, or with --trim drops them; so does a picture whose blocks
// TurboJPEG cannot move.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>

#include "tests/tool/metadata_fixture.h"
#include "tests/tool/tool_fixture.h"

namespace {

using tooltest::Samples;
using tooltest::ScratchDirectory;
using tooltest::ToolRun;
using tooltest::operator+;

typedef std::vector<std::string> Words;

Samples decodedJpeg(const std::string &path) { return tooltest::decodeJpegFile(path).samples; }

// The largest difference of one sample; -1 when the shapes differ.
int largestDifference(const Samples &a, const Samples &b) {
    if (a.width != b.width || a.height != b.height || a.channels != b.channels) return -1;
    int largest = 0;
    for (size_t i = 0; i < a.values.size(); ++i) {
        const int d = abs(static_cast<int>(a.values[i]) - static_cast<int>(b.values[i]));
        if (d > largest) largest = d;
    }
    return largest;
}

// Noise a re-encoding cannot keep, so that any loss shows.
Samples noise(int32_t width, int32_t height, int32_t channels) { return tooltest::patternSamples(width, height, channels, 8); }

std::vector<uint8_t> exifWithOrientation(int orientation) {
    tooltest::ExifRecipe recipe;
    recipe.ifd0 = {{0x0112, tooltest::kShort, {static_cast<uint32_t>(orientation)}}};
    std::vector<uint8_t> app1 = {'E', 'x', 'i', 'f', 0, 0};
    const std::vector<uint8_t> block = tooltest::exifBytes(recipe);
    app1.insert(app1.end(), block.begin(), block.end());
    return app1;
}

TEST(ToolLosslessJpeg, FourQuarterTurnsAndTwoFlipsGiveBackTheDecodedPixelsExactly) {
    const struct {
        const char *name;
        std::vector<uint8_t> jpeg;
    } pictures[] = {
        {"4:2:0", tooltest::encodeJpegWithSampling(noise(64, 48, 3), 75, 2, 2)},
        {"4:2:2 progressive", tooltest::encodeJpegWithSampling(noise(48, 40, 3), 90, 2, 1, true)},
        {"4:4:4", tooltest::encodeJpegWithSampling(noise(24, 16, 3), 95, 1, 1)},
        {"grey", tooltest::encodeJpeg(noise(40, 24, 1), 60)},
    };
    const struct {
        const char *name;
        Words step;
        int times;
    } moves[] = {
        {"four quarter turns", {"rotate", "--angle", "90"}, 4},
        {"four quarter turns back", {"rotate", "--angle", "-90"}, 4},
        {"two half turns", {"rotate", "--angle", "180"}, 2},
        {"two flips", {"flip"}, 2},
        {"two vertical flips", {"flip", "--type", "vertical"}, 2},
        {"two flips both ways", {"flip", "--type", "both"}, 2},
        {"angle 0", {"rotate", "--angle", "0"}, 1},
    };
    for (const auto &picture : pictures) {
        ScratchDirectory dir;
        tooltest::writeFile(dir.file("in.jpg"), picture.jpeg);
        const Samples in = decodedJpeg(dir.file("in.jpg"));
        for (const auto &move : moves) {
            SCOPED_TRACE(std::string(picture.name) + ", " + move.name);
            tooltest::writeFile(dir.file("out.jpg"), picture.jpeg);
            for (int i = 0; i < move.times; ++i) {
                const ToolRun run = tooltest::runTool(move.step + Words{dir.file("out.jpg"), dir.file("out.jpg")});
                ASSERT_EQ(run.status, 0) << run.err;
                EXPECT_EQ(run.err, "");
            }
            EXPECT_TRUE(decodedJpeg(dir.file("out.jpg")) == in);
        }
    }
}

// The plug-in's pixels: IN decoded, oriented and moved, written as PNG.
// OUT's blocks, moved, decode to nearly those: the inverse DCT and the
// chroma's upsampling round a little differently once the blocks are
// turned, and never by more than kLargestDifference in any sample.
const int kLargestDifference = 4;

TEST(ToolLosslessJpeg, EveryOrientationAndOperationIsOneMoveCloseToThePluginsPixels) {
    ScratchDirectory dir;
    const std::vector<uint8_t> plain = tooltest::encodeJpegWithSampling(tooltest::smoothSamples(48, 32, 3), 90, 2, 2);
    const Words operations[] = {
        {"flip"}, {"flip", "--type", "vertical"}, {"flip", "--type", "both"},
        {"rotate", "--angle", "90"}, {"rotate", "--angle", "270"}, {"rotate", "--angle", "0"},
    };
    int largest = 0;
    for (int orientation = 1; orientation <= 8; ++orientation) {
        tooltest::writeFile(dir.file("in.jpg"), tooltest::withJpegMarkers(plain, {{0xe1, exifWithOrientation(orientation)}}));
        for (const Words &operation : operations) {
            SCOPED_TRACE("orientation " + std::to_string(orientation) + ": " + tooltest::joined(operation));
            const ToolRun moved = tooltest::runTool(operation + Words{dir.file("in.jpg"), dir.file("out.jpg")});
            ASSERT_EQ(moved.status, 0) << moved.err;
            EXPECT_EQ(moved.err, "");
            const ToolRun plugin = tooltest::runTool(operation + Words{dir.file("in.jpg"), dir.file("out.png")});
            ASSERT_EQ(plugin.status, 0) << plugin.err;
            const int difference = largestDifference(decodedJpeg(dir.file("out.jpg")), tooltest::decodePngFile(dir.file("out.png")));
            EXPECT_GE(difference, 0) << "the shapes differ";
            EXPECT_LE(difference, kLargestDifference);
            largest = std::max(largest, difference);
        }
    }
    printf("the largest difference from the plug-in's pixels: %d\n", largest);
}

TEST(ToolLosslessJpeg, WhatCannotBeMovedExactlyIsSaidAndReencodedOrTrimmed) {
    ScratchDirectory dir;
    // 4:2:0: blocks of 16 x 16, partial along the right (40) and the bottom (20).
    tooltest::writeFile(dir.file("in.jpg"), tooltest::encodeJpegWithSampling(noise(40, 20, 3), 90, 2, 2));
    tooltest::writeFile(dir.file("wide.jpg"), tooltest::encodeJpegWithSampling(noise(48, 20, 3), 90, 2, 2));
    // Luma sampled three times across: blocks TurboJPEG does not move.
    tooltest::writeFile(dir.file("odd.jpg"), tooltest::encodeJpegWithSampling(noise(48, 32, 3), 90, 3, 1));
    const std::string partial = " moves whole 16x16 blocks (MCUs), and its ";
    const std::string reencoded = " not a multiple of them; it is re-encoded (--trim drops the partial edge blocks instead "
                                  "and loses nothing else)\n";
    const struct {
        Words args;
        const char *in;
        std::string message;  // on standard error, after "rawtransform: "
        int32_t width, height;
    } cases[] = {
        {{"flip"}, "in.jpg", "warning: " + dir.file("in.jpg") + ": a left-to-right flip" + partial + "width 40 is" + reencoded, 40, 20},
        {{"rotate", "--angle", "90"}, "in.jpg", "warning: " + dir.file("in.jpg") + ": a quarter turn clockwise" + partial + "height 20 is" + reencoded, 20, 40},
        {{"rotate", "--angle", "180"}, "in.jpg", "warning: " + dir.file("in.jpg") + ": a half turn" + partial + "width 40 and height 20 are" + reencoded, 40, 20},
        // Only the edges a move carries elsewhere must be whole.
        {{"flip"}, "wide.jpg", "", 48, 20},
        {{"flip", "--trim"}, "in.jpg", "note: " + dir.file("out.jpg") + ": --trim dropped the partial edge blocks: OUT is 32x20\n", 32, 20},
        {{"rotate", "--angle", "90", "--trim"}, "in.jpg", "note: " + dir.file("out.jpg") + ": --trim dropped the partial edge blocks: OUT is 16x40\n", 16, 40},
        {{"rotate", "--angle", "90", "--trim"}, "wide.jpg", "note: " + dir.file("out.jpg") + ": --trim dropped the partial edge blocks: OUT is 16x48\n", 16, 48},
        {{"flip", "--reencode"}, "in.jpg", "", 40, 20},
        {{"flip"}, "odd.jpg", "warning: " + dir.file("odd.jpg") + ": its chroma sampling is not one whose blocks "
                              "TurboJPEG moves (grey, 4:4:4, 4:2:2, 4:4:0, 4:2:0, 4:1:1); it is re-encoded\n", 48, 32},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(tooltest::joined(c.args) + c.in);
        const ToolRun run = tooltest::runTool(c.args + Words{dir.file(c.in), dir.file("out.jpg")});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, c.message.empty() ? "" : "rawtransform: " + c.message);
        const Samples out = decodedJpeg(dir.file("out.jpg"));
        EXPECT_EQ(out.width, c.width);
        EXPECT_EQ(out.height, c.height);
    }
    // What --trim keeps is moved as losslessly as any whole picture: flipped
    // twice, the left 40 columns come back exactly (at 4:4:4, whose blocks
    // decode each on its own, with no chroma shared across their edges).
    tooltest::writeFile(dir.file("full.jpg"), tooltest::encodeJpegWithSampling(noise(44, 20, 3), 90, 1, 1));
    ASSERT_EQ(tooltest::runTool({"flip", "--trim", dir.file("full.jpg"), dir.file("once.jpg")}).status, 0);
    ASSERT_EQ(tooltest::runTool({"flip", dir.file("once.jpg"), dir.file("twice.jpg")}).status, 0);
    const Samples in = decodedJpeg(dir.file("full.jpg")), twice = decodedJpeg(dir.file("twice.jpg"));
    ASSERT_EQ(twice.width, 40);
    int differing = 0;
    for (int32_t y = 0; y < 20; ++y)
        for (int32_t x = 0; x < 40; ++x)
            for (int32_t c = 0; c < 3; ++c) differing += twice.at(x, y, c) != in.at(x, y, c);
    EXPECT_EQ(differing, 0);
    // --reencode is today's path: two flips no longer give IN back.
    ASSERT_EQ(tooltest::runTool({"flip", "--reencode", dir.file("wide.jpg"), dir.file("once.jpg")}).status, 0);
    ASSERT_EQ(tooltest::runTool({"flip", "--reencode", dir.file("once.jpg"), dir.file("twice.jpg")}).status, 0);
    EXPECT_FALSE(decodedJpeg(dir.file("twice.jpg")) == decodedJpeg(dir.file("wide.jpg")));

    const ToolRun both = tooltest::runTool({"flip", "--trim", "--reencode", dir.file("in.jpg"), dir.file("out.jpg")});
    EXPECT_EQ(both.status, 2);
    EXPECT_EQ(both.err, "rawtransform: --trim keeps IN's blocks and --reencode does not: give one of them\n");
    const ToolRun png = tooltest::runTool({"flip", "--trim", dir.file("in.jpg"), dir.file("out.png")});
    EXPECT_EQ(png.status, 2);
    EXPECT_NE(png.err.find("--trim applies to flip only with a JPEG OUT"), std::string::npos) << png.err;
}

}  // namespace
