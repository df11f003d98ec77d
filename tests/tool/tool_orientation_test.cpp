// A camera's EXIF Orientation: by default the tool works on the picture as
// a viewer shows it (the orientation applied first, OUT stored upright with
// Orientation 1); --keep-orientation works on the stored pixels and leaves
// the tag as it is. Both for PNG eXIf and JPEG APP1.
#include <gtest/gtest.h>

#include <functional>

#include "tests/tool/metadata_fixture.h"
#include "tests/tool/tool_fixture.h"

namespace {

using tooltest::Samples;
using tooltest::ScratchDirectory;
using tooltest::ToolRun;
using tooltest::operator+;

// A picture made by looking up, for each pixel (x, y) of a w x h result,
// the pixel of `s` it shows.
Samples remapped(const Samples &s, int32_t w, int32_t h, const std::function<void(int32_t, int32_t, int32_t *, int32_t *)> &from) {
    Samples out = s;
    out.width = w;
    out.height = h;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            int32_t sx = 0, sy = 0;
            from(x, y, &sx, &sy);
            for (int32_t c = 0; c < s.channels; ++c) out.at(x, y, c) = s.at(sx, sy, c);
        }
    return out;
}

// What a viewer shows of stored pixels with an Orientation, from the tag's
// definition: where the stored picture's first row and first column go.
Samples viewOf(const Samples &s, int orientation) {
    const int32_t W = s.width, H = s.height;
    const bool turned = orientation >= 5;
    return remapped(s, turned ? H : W, turned ? W : H, [&](int32_t x, int32_t y, int32_t *sx, int32_t *sy) {
        switch (orientation) {
        case 2: *sx = W - 1 - x, *sy = y; break;           // first row at the top, first column on the right
        case 3: *sx = W - 1 - x, *sy = H - 1 - y; break;   // bottom, right
        case 4: *sx = x, *sy = H - 1 - y; break;           // bottom, left
        case 5: *sx = y, *sy = x; break;                   // left, top
        case 6: *sx = y, *sy = H - 1 - x; break;           // right, top
        case 7: *sx = W - 1 - y, *sy = H - 1 - x; break;   // right, bottom
        case 8: *sx = W - 1 - y, *sy = x; break;           // left, bottom
        default: *sx = x, *sy = y; break;
        }
    });
}

using tooltest::mirrored;
Samples halfTurned(const Samples &s) { return viewOf(s, 3); }
Samples turnedRight(const Samples &s) { return viewOf(s, 6); }
Samples turnedLeft(const Samples &s) { return viewOf(s, 8); }
// Mirrored across the diagonal from the top left corner (the pixel at x, y
// goes to y, x), and across the one from the top right corner.
Samples transposed(const Samples &s) {
    return remapped(s, s.height, s.width, [](int32_t x, int32_t y, int32_t *sx, int32_t *sy) { *sx = y, *sy = x; });
}
Samples transversed(const Samples &s) {
    const int32_t W = s.width, H = s.height;
    return remapped(s, H, W, [&](int32_t x, int32_t y, int32_t *sx, int32_t *sy) { *sx = W - 1 - y, *sy = H - 1 - x; });
}

std::vector<uint8_t> exifWithOrientation(int orientation) {
    tooltest::ExifRecipe recipe;
    recipe.ifd0 = {{0x0112, tooltest::kShort, {static_cast<uint32_t>(orientation)}}};
    return tooltest::exifBytes(recipe);
}

uint32_t orientationOf(const std::vector<uint8_t> &exif) {
    const tooltest::ExifContents c = tooltest::readExif(exif);
    return c.ok && c.ifd0.count(0x0112) ? c.ifd0.at(0x0112)[0] : 0;
}

std::vector<uint8_t> exifOfPng(const std::string &path) {
    const auto exifs = tooltest::chunksOfType(tooltest::readPngChunks(path), "eXIf");
    return exifs.size() == 1 ? exifs[0] : std::vector<uint8_t>();
}

struct Operation {
    const char *name;
    std::vector<std::string> args;
    Samples (*expected)(const Samples &);  // null: compared with the tool's own run on the view
};

const Operation kOperations[] = {
    {"flip", {"flip"}, mirrored},
    {"90", {"rotate", "--angle", "90"}, turnedRight},
    {"180", {"rotate", "--angle", "180"}, halfTurned},
    {"270", {"rotate", "--angle", "270"}, turnedLeft},
    {"transpose", {"transpose"}, transposed},
    {"transverse", {"transverse"}, transversed},
    {"30", {"rotate", "--angle", "30", "--method", "blend", "--background", "#203040"}, nullptr},
};

// Every orientation with every operation: OUT is the operation on the
// view, stored upright. A turn by 30 degrees of the view is what the tool
// makes of a file that stores the view itself. Odd orientations run
// synchronously, so that both method flows apply the orientation.
TEST(ToolOrientation, EveryOrientationIsAppliedBeforeTheOperation) {
    ScratchDirectory dir;
    const Samples stored = tooltest::patternSamples(5, 3, 3, 8);
    for (int orientation = 1; orientation <= 8; ++orientation) {
        const std::string in = dir.file("in" + std::to_string(orientation) + ".png");
        tooltest::writeFile(in, tooltest::encodePngWithChunks(stored, {{"eXIf", exifWithOrientation(orientation)}}));
        const Samples view = viewOf(stored, orientation);
        const std::string viewFile = dir.file("view" + std::to_string(orientation) + ".png");
        tooltest::writeFile(viewFile, tooltest::encodePng(view));
        const std::vector<std::string> flow = orientation % 2 ? std::vector<std::string>{"--sync"} : std::vector<std::string>{};
        for (const Operation &op : kOperations) {
            SCOPED_TRACE("orientation " + std::to_string(orientation) + ", " + op.name);
            const std::string out = dir.file("out.png");
            const ToolRun run = tooltest::runTool(op.args + flow + std::vector<std::string>{in, out});
            ASSERT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(run.err, "");
            Samples expected;
            if (op.expected != nullptr) {
                expected = op.expected(view);
            } else {
                const ToolRun reference = tooltest::runTool(op.args + std::vector<std::string>{viewFile, dir.file("ref.png")});
                ASSERT_EQ(reference.status, 0) << reference.err;
                expected = tooltest::decodePngFile(dir.file("ref.png"));
            }
            EXPECT_EQ(tooltest::decodePngFile(out), expected);
            EXPECT_EQ(orientationOf(exifOfPng(out)), 1u);
        }
    }
}

// Transpose and transverse on every channel count at both depths, by both
// method flows; JPEG to JPEG they move the blocks, so that one done twice
// gives back IN's decoded pixels exactly.
TEST(ToolOrientation, TransposeAndTransverseMirrorAcrossTheDiagonals) {
    ScratchDirectory dir;
    for (int32_t channels = 1; channels <= 4; ++channels) {
        for (int32_t bits : {8, 16}) {
            const Samples stored = tooltest::patternSamples(7, 4, channels, bits);
            tooltest::writeFile(dir.file("in.png"), tooltest::encodePng(stored));
            for (const char *flow : {"--sync", "--threads=2"}) {
                for (bool transpose : {true, false}) {
                    SCOPED_TRACE(std::to_string(channels) + " channel(s), " + std::to_string(bits) + " bits, " + flow +
                                 (transpose ? ", transpose" : ", transverse"));
                    const ToolRun run = tooltest::runTool(
                        {transpose ? "transpose" : "transverse", flow, dir.file("in.png"), dir.file("out.png")});
                    ASSERT_EQ(run.status, 0) << run.err;
                    EXPECT_EQ(run.err, "");
                    EXPECT_EQ(tooltest::decodePngFile(dir.file("out.png")), transpose ? transposed(stored) : transversed(stored));
                }
            }
        }
    }
    tooltest::writeFile(dir.file("in.jpg"), tooltest::encodeJpeg(tooltest::patternSamples(48, 32, 3, 8), 90));
    const Samples decoded = tooltest::decodeJpegFile(dir.file("in.jpg")).samples;
    for (const char *command : {"transpose", "transverse"}) {
        SCOPED_TRACE(command);
        ToolRun run = tooltest::runTool({command, "--verbose", dir.file("in.jpg"), dir.file("once.jpg")});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.err.find("not re-encoded"), std::string::npos) << run.err;
        EXPECT_EQ(tooltest::decodeJpegFile(dir.file("once.jpg")).samples.width, 32);
        run = tooltest::runTool({command, dir.file("once.jpg"), dir.file("twice.jpg")});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(tooltest::decodeJpegFile(dir.file("twice.jpg")).samples, decoded);
    }
}

// --keep-orientation: the stored pixels transformed, the tag as it was.
TEST(ToolOrientation, KeepOrientationWorksOnTheStoredPixelsAndKeepsTheTag) {
    ScratchDirectory dir;
    const Samples stored = tooltest::patternSamples(5, 3, 4, 8);
    const struct {
        int orientation;
        std::vector<std::string> args;
        Samples (*expected)(const Samples &);
    } cases[] = {
        {6, {"flip"}, mirrored},
        {6, {"rotate", "--angle", "90"}, turnedRight},
        {3, {"rotate", "--angle", "180", "--sync"}, halfTurned},
        {8, {"rotate", "--angle", "270"}, turnedLeft},
        {5, {"flip", "--in-place"}, mirrored},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE("orientation " + std::to_string(c.orientation) + ", " + c.args[0]);
        const std::string in = dir.file("in.png"), out = dir.file("out.png");
        tooltest::writeFile(in, tooltest::encodePngWithChunks(stored, {{"eXIf", exifWithOrientation(c.orientation)}}));
        const ToolRun run = tooltest::runTool(c.args + std::vector<std::string>{"--keep-orientation", in, out});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(tooltest::decodePngFile(out), c.expected(stored));
        EXPECT_EQ(orientationOf(exifOfPng(out)), static_cast<uint32_t>(c.orientation));
    }
}

// A phone's portrait JPEG (stored 24 x 16, Orientation 6, shown 16 x 24):
// turned by 90 degrees it comes out 24 x 16 as seen; a flip mirrors what
// the user saw, not the stored picture.
TEST(ToolOrientation, APortraitJpegIsTurnedAndFlippedAsSeen) {
    ScratchDirectory dir;
    Samples stored = tooltest::patternSamples(24, 16, 1, 8);
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 24; ++x) stored.at(x, y, 0) = static_cast<uint32_t>(x < 8 ? 40 : 200) + (y < 4 ? 30 : 0);
    const std::string in = dir.file("in.jpg");
    tooltest::writeFile(in, tooltest::encodeJpeg(stored, 100, exifWithOrientation(6)));
    const Samples decoded = tooltest::decodeJpegFile(in).samples;
    ASSERT_EQ(decoded.width, 24);

    ToolRun run = tooltest::runTool({"flip", in, dir.file("flipped.png")});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(tooltest::decodePngFile(dir.file("flipped.png")), mirrored(viewOf(decoded, 6)));

    run = tooltest::runTool({"rotate", "--angle", "90", "--quality", "100", in, dir.file("turned.jpg")});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const tooltest::JpegFile out = tooltest::decodeJpegFile(dir.file("turned.jpg"));
    EXPECT_EQ(out.samples.width, 24);
    EXPECT_EQ(out.samples.height, 16);
    EXPECT_EQ(orientationOf(out.exif), 1u);
    // The stored picture turned by a half: its bright right part now on the left.
    EXPECT_GT(out.samples.at(2, 8, 0), 150u);
    EXPECT_LT(out.samples.at(21, 8, 0), 150u);
}

// IN's chroma sampling belongs to its stored pixels: a quarter turn of them,
// by the orientation or by the operation, turns 4:2:2 into 4:4:0, and both
// together leave it.
TEST(ToolOrientation, TheChromaSamplingFollowsTheStoredPixels) {
    ScratchDirectory dir;
    const std::vector<uint8_t> plain = tooltest::encodeJpegWithSampling(tooltest::smoothSamples(32, 16, 3), 90, 2, 1);
    std::vector<uint8_t> exif = {'E', 'x', 'i', 'f', 0, 0};
    const std::vector<uint8_t> block = exifWithOrientation(6);
    exif.insert(exif.end(), block.begin(), block.end());
    tooltest::writeFile(dir.file("in.jpg"), tooltest::withJpegMarkers(plain, {{0xe1, exif}}));
    const struct {
        std::vector<std::string> args;
        uint8_t lumaFactors;  // horizontal << 4 | vertical
    } cases[] = {
        {{"flip"}, 0x12},
        {{"rotate", "--angle", "90"}, 0x21},
        {{"flip", "--keep-orientation"}, 0x21},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args.back());
        const ToolRun run = tooltest::runTool(c.args + std::vector<std::string>{dir.file("in.jpg"), dir.file("out.jpg")});
        ASSERT_EQ(run.status, 0) << run.err;
        // The frame (SOF0): precision, height, width, components, then the
        // first component's id and sampling factors.
        const auto frames = tooltest::markerBodies(tooltest::readJpegMarkers(tooltest::readFile(dir.file("out.jpg"))), 0xc0, "");
        ASSERT_EQ(frames.size(), 1u);
        ASSERT_GE(frames[0].size(), 8u);
        EXPECT_EQ(frames[0][7], c.lumaFactors);
    }
}

}  // namespace
