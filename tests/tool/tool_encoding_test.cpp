// What rawtransform encodes OUT with: a JPEG's chroma sampling (IN's own,
// turned with the picture, or chosen by the quality, or asked for), its
// quality (IN's own, or asked for), progressive or interlaced as IN was, a
// palette PNG kept one, and a PNG's colour chunks, written back exactly as
// IN had them, without libpng's remarks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tool/metadata_fixture.h"
#include "tests/tool/tool_fixture.h"

namespace {

using tooltest::Samples;
using tooltest::ScratchDirectory;
using tooltest::ToolRun;
using tooltest::operator+;

typedef std::vector<std::string> Words;

// The luma's sampling factors against the chroma's in a JPEG file's frame
// header, as "HxV" ("1x1" is 4:4:4), or "" when it has none of three
// components sampled alike.
std::string samplingOf(const std::vector<uint8_t> &jpeg) {
    for (size_t at = 2; at + 19 <= jpeg.size(); ++at) {
        if (jpeg[at] != 0xff || (jpeg[at + 1] != 0xc0 && jpeg[at + 1] != 0xc2) || jpeg[at + 9] != 3) continue;
        const uint8_t luma = jpeg[at + 11], cb = jpeg[at + 14], cr = jpeg[at + 17];
        if (cb != cr || (luma >> 4) % (cb >> 4) != 0 || (luma & 15) % (cb & 15) != 0) return "";
        return std::to_string((luma >> 4) / (cb >> 4)) + "x" + std::to_string((luma & 15) / (cb & 15));
    }
    return "";
}

// A smooth picture with every row and column different, of whole 16x16
// blocks, which a flip or right angle moves unchanged from JPEG to JPEG.
Samples picture() { return tooltest::smoothSamples(48, 32, 3); }

TEST(ToolJpegSampling, InsOwnTurnedWithThePictureElseByQualityOrAsAsked) {
    ScratchDirectory dir;
    tooltest::writeFile(dir.file("in.png"), tooltest::encodePng(picture()));
    tooltest::writeFile(dir.file("422.jpg"), tooltest::encodeJpegWithSampling(picture(), 90, 2, 1));
    tooltest::writeFile(dir.file("444.jpg"), tooltest::encodeJpegWithSampling(picture(), 95, 1, 1));
    tooltest::writeFile(dir.file("420.jpg"), tooltest::encodeJpegWithSampling(picture(), 75, 2, 2));
    ASSERT_EQ(samplingOf(tooltest::readFile(dir.file("422.jpg"))), "2x1");
    const struct {
        std::vector<std::string> args;  // before IN OUT
        const char *in;
        const char *expected;
    } cases[] = {
        {{"flip"}, "422.jpg", "2x1"},
        {{"rotate", "--angle", "90"}, "422.jpg", "1x2"},  // 4:2:2 turned is 4:4:0
        {{"rotate", "--angle", "-270"}, "422.jpg", "1x2"},
        {{"rotate", "--angle", "180"}, "422.jpg", "2x1"},
        {{"rotate", "--angle", "90", "--reencode"}, "422.jpg", "1x2"},
        {{"flip", "--quality", "60"}, "444.jpg", "1x1"},  // IN's own, whatever the quality
        {{"rotate", "--angle", "90", "--quality", "95"}, "420.jpg", "2x2"},
        {{"flip"}, "in.png", "1x1"},  // quality 90, the default
        {{"flip", "--quality", "89"}, "in.png", "2x2"},
        {{"rotate", "--angle", "90", "--sampling", "422"}, "in.png", "2x1"},
        {{"rotate", "--angle", "90", "--sampling", "444"}, "422.jpg", "1x1"},
        {{"flip", "--sampling", "440", "--quality", "50"}, "in.png", "1x2"},
        {{"flip", "--sampling", "420", "--quality", "100"}, "444.jpg", "2x2"},
    };
    for (const auto &c : cases) {
        std::vector<std::string> args = c.args;
        args.push_back(dir.file(c.in));
        args.push_back(dir.file("out.jpg"));
        std::string line;
        for (const std::string &a : args) line += a + " ";
        SCOPED_TRACE(line);
        const ToolRun run = tooltest::runTool(args);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(samplingOf(tooltest::readFile(dir.file("out.jpg"))), c.expected);
    }
    const ToolRun bad = tooltest::runTool({"flip", "--sampling", "411", dir.file("in.png"), dir.file("bad.jpg")});
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("--sampling: '411' is not one of"), std::string::npos) << bad.err;
}

std::vector<uint8_t> bytesOf(const std::string &text) { return std::vector<uint8_t>(text.begin(), text.end()); }

std::vector<uint8_t> joined(std::vector<uint8_t> a, const std::vector<uint8_t> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The chunks between IHDR and IDAT other than the ones every file has.
tooltest::PngChunks colourChunks(const tooltest::PngChunks &all) {
    tooltest::PngChunks kept;
    for (const auto &chunk : all) {
        if (chunk.first == "gAMA" || chunk.first == "cHRM" || chunk.first == "sRGB" || chunk.first == "iCCP")
            kept.push_back(chunk);
    }
    return kept;
}

// An iCCP body: name, NUL, method 0, the zlib stream of the profile.
std::vector<uint8_t> iccpBody(const std::string &name, const std::vector<uint8_t> &profile) {
    return joined(joined(bytesOf(name), {0, 0}), tooltest::deflateAll(profile));
}

TEST(ToolPngColourChunks, WrittenBackAsReadWithNoneAddedAndNoLibraryRemarks) {
    ScratchDirectory dir;
    std::vector<uint8_t> profile(300);
    for (size_t i = 0; i < profile.size(); ++i) profile[i] = static_cast<uint8_t>(i * 7);
    const std::vector<uint8_t> gama = {0, 0, 0xb1, 0x8f};  // 45455, sRGB's gamma
    const std::vector<uint8_t> odd = {0, 1, 0x5f, 0x90};   // 90000: not sRGB's
    std::vector<uint8_t> chrm;
    for (uint32_t v : {31270u, 32900u, 64000u, 33000u, 30000u, 60000u, 15000u, 6000u})
        chrm = joined(chrm, {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
                             static_cast<uint8_t>(v)});
    const tooltest::PngChunks cases[] = {
        {{"sRGB", {0}}},  // libpng would add gAMA and cHRM
        {{"gAMA", gama}},
        {{"gAMA", odd}, {"sRGB", {1}}},  // disagreeing: kept as they are
        {{"gAMA", gama}, {"cHRM", chrm}, {"sRGB", {0}}, {"iCCP", iccpBody("sRGB IEC61966-2.1", profile)}},
        {{"cHRM", chrm}, {"iCCP", iccpBody("Display", profile)}},
    };
    for (const tooltest::PngChunks &chunks : cases) {
        std::string names;
        for (const auto &chunk : chunks) names += chunk.first + " ";
        SCOPED_TRACE(names);
        tooltest::writeFile(dir.file("in.png"), tooltest::encodePngWithChunks(picture(), chunks));
        for (const char *angle : {"90", "30"}) {
            const ToolRun run = tooltest::runTool({"rotate", "--angle", angle, dir.file("in.png"), dir.file("out.png")});
            ASSERT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(run.err, "");
            const tooltest::PngChunks out = colourChunks(tooltest::readPngChunks(dir.file("out.png")));
            ASSERT_EQ(out.size(), chunks.size());
            for (size_t i = 0; i < chunks.size(); ++i) {
                EXPECT_EQ(out[i].first, chunks[i].first);
                if (chunks[i].first != "iCCP") {
                    EXPECT_EQ(out[i].second, chunks[i].second) << chunks[i].first;
                    continue;
                }
                // The same name and profile; the zlib stream may differ.
                const std::vector<uint8_t> &body = out[i].second;
                const size_t nul = std::string(body.begin(), body.end()).find('\0');
                ASSERT_NE(nul, std::string::npos);
                EXPECT_EQ(std::string(body.begin(), body.begin() + nul),
                          std::string(chunks[i].second.begin(), chunks[i].second.begin() + nul));
                EXPECT_EQ(tooltest::inflateAll(std::vector<uint8_t>(body.begin() + nul + 2, body.end())), profile);
            }
        }
    }
    // A JPEG's profile becomes an iCCP, and nothing else.
    tooltest::writeFile(dir.file("in.jpg"), tooltest::encodeJpeg(picture(), 90, {}, profile));
    const ToolRun run = tooltest::runTool({"flip", dir.file("in.jpg"), dir.file("from-jpeg.png")});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const tooltest::PngChunks out = colourChunks(tooltest::readPngChunks(dir.file("from-jpeg.png")));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].first, "iCCP");
    // And back: the same profile in the JPEG.
    ASSERT_EQ(tooltest::runTool({"flip", dir.file("from-jpeg.png"), dir.file("back.jpg")}).status, 0);
    EXPECT_EQ(tooltest::decodeJpegFile(dir.file("back.jpg")).icc, profile);
}

// The bodies of a JPEG file's DQT markers, in their order: the tables an
// encoder chose for its quality.
std::vector<std::vector<uint8_t>> quantizationTables(const std::string &path) {
    return tooltest::markerBodies(tooltest::readJpegMarkers(tooltest::readFile(path)), 0xdb, "");
}

TEST(ToolJpegQuality, ReencodingKeepsInsQualityUnlessAskedForAnother) {
    ScratchDirectory dir;
    const Samples noise = tooltest::patternSamples(32, 24, 3, 8);
    for (int quality : {5, 20, 40, 50, 62, 75, 85, 92, 97, 100}) {
        SCOPED_TRACE(quality);
        tooltest::writeFile(dir.file("in.jpg"), tooltest::encodeJpeg(noise, quality));
        // A general angle, which only re-encoding does.
        const ToolRun run = tooltest::runTool({"rotate", "--angle", "30", dir.file("in.jpg"), dir.file("out.jpg")});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(quantizationTables(dir.file("out.jpg")), quantizationTables(dir.file("in.jpg")));
    }
    tooltest::writeFile(dir.file("asked.jpg"), tooltest::encodeJpeg(noise, 60));
    ASSERT_EQ(tooltest::runTool({"flip", "--quality", "60", dir.file("in.jpg"), dir.file("out.jpg")}).status, 0);
    EXPECT_EQ(quantizationTables(dir.file("out.jpg")), quantizationTables(dir.file("asked.jpg")));
    // A PNG has no quality of its own: 90.
    tooltest::writeFile(dir.file("in.png"), tooltest::encodePng(noise));
    tooltest::writeFile(dir.file("ninety.jpg"), tooltest::encodeJpeg(noise, 90));
    ASSERT_EQ(tooltest::runTool({"flip", dir.file("in.png"), dir.file("out.jpg")}).status, 0);
    EXPECT_EQ(quantizationTables(dir.file("out.jpg")), quantizationTables(dir.file("ninety.jpg")));
}

bool progressive(const std::string &path) {
    return !tooltest::markerBodies(tooltest::readJpegMarkers(tooltest::readFile(path)), 0xc2, "").empty();
}

// IHDR: width, height, depth, colour type, compression, filter, interlace.
std::vector<uint8_t> pngHeader(const std::string &path) {
    const auto headers = tooltest::chunksOfType(tooltest::readPngChunks(path), "IHDR");
    return headers.size() == 1 ? headers[0] : std::vector<uint8_t>(13);
}

bool interlaced(const std::string &path) { return pngHeader(path)[12] == 1; }

TEST(ToolInterlace, ProgressiveAndInterlacedInsStaySoUnlessAsked) {
    ScratchDirectory dir;
    const Samples noise = tooltest::patternSamples(32, 32, 3, 8);
    tooltest::writeFile(dir.file("progressive.jpg"), tooltest::encodeJpegWithSampling(noise, 80, 2, 2, true));
    tooltest::writeFile(dir.file("baseline.jpg"), tooltest::encodeJpegWithSampling(noise, 80, 2, 2));
    tooltest::writeFile(dir.file("interlaced.png"), tooltest::encodeInterlacedPng(noise));
    tooltest::writeFile(dir.file("plain.png"), tooltest::encodePng(noise));
    ASSERT_TRUE(progressive(dir.file("progressive.jpg")));
    ASSERT_TRUE(interlaced(dir.file("interlaced.png")));
    const struct {
        Words args;  // before IN OUT
        const char *in, *out;
        bool expected;
    } cases[] = {
        {{"rotate", "--angle", "90"}, "progressive.jpg", "out.jpg", true},  // its blocks moved
        {{"rotate", "--angle", "30"}, "progressive.jpg", "out.jpg", true},  // re-encoded
        {{"flip", "--interlace", "no"}, "progressive.jpg", "out.jpg", false},
        {{"rotate", "--angle", "30", "--interlace", "no"}, "progressive.jpg", "out.jpg", false},
        {{"flip"}, "baseline.jpg", "out.jpg", false},
        {{"rotate", "--angle", "30", "--interlace", "yes"}, "baseline.jpg", "out.jpg", true},
        {{"flip", "--interlace", "yes"}, "baseline.jpg", "out.jpg", true},
        {{"flip"}, "interlaced.png", "out.png", true},
        {{"rotate", "--angle", "30", "--interlace", "no"}, "interlaced.png", "out.png", false},
        {{"flip", "--compression", "6"}, "interlaced.png", "out.png", true},
        {{"flip", "--interlace", "yes"}, "plain.png", "out.png", true},
        // Kept within a format; from one to the other, only when asked.
        {{"flip"}, "interlaced.png", "out.jpg", false},
        {{"flip"}, "progressive.jpg", "out.png", false},
        {{"flip", "--interlace", "yes"}, "progressive.jpg", "out.png", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(tooltest::joined(c.args) + c.in + " " + c.out);
        const ToolRun run = tooltest::runTool(c.args + Words{dir.file(c.in), dir.file(c.out)});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        const std::string out = dir.file(c.out);
        EXPECT_EQ(std::string(c.out) == "out.png" ? interlaced(out) : progressive(out), c.expected);
    }
    // Interlaced, every pass holds the flipped pixels.
    ASSERT_EQ(tooltest::runTool({"flip", dir.file("plain.png"), dir.file("out.png"), "--interlace", "yes"}).status, 0);
    EXPECT_TRUE(tooltest::decodePngFile(dir.file("out.png")) == tooltest::mirrored(noise));
}

// A picture of 4-bit palette indices, packed two to a byte as the file holds them.
struct PaletteIndices {
    int32_t width, height;
    std::vector<uint8_t> indices;  // one a byte
    std::vector<uint8_t> packed() const {
        std::vector<uint8_t> rows;
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; x += 2)
                rows.push_back(static_cast<uint8_t>(indices[y * width + x] << 4 |
                                                    (x + 1 < width ? indices[y * width + x + 1] : 0)));
        return rows;
    }
};

TEST(ToolPalette, APalettePngStaysOneForFlipsAndRightAnglesAndSaysWhenTurnedOtherwise) {
    ScratchDirectory dir;
    PaletteIndices in{7, 5, {}};  // an odd width: the last byte of a row half used
    for (int32_t i = 0; i < in.width * in.height; ++i) in.indices.push_back(static_cast<uint8_t>((i * 7 + 3) % 13));
    std::vector<uint8_t> palette;
    for (int i = 0; i < 13; ++i) palette.insert(palette.end(), {static_cast<uint8_t>(i * 19), static_cast<uint8_t>(255 - i * 11), static_cast<uint8_t>(i * i)});
    const std::vector<uint8_t> opacities = {0, 128, 255, 64};
    tooltest::writeFile(dir.file("in.png"), tooltest::encodePngRaw(7, 5, 3, 4, in.packed(), palette, opacities));
    const Samples stored = tooltest::decodePngFile(dir.file("in.png"));
    ASSERT_EQ(stored.bits, 4);
    const struct {
        Words args;
        int32_t width, height;
        // Where OUT's pixel (x, y) comes from in IN's 7 x 5.
        int32_t (*fromX)(int32_t x, int32_t y);
        int32_t (*fromY)(int32_t x, int32_t y);
    } cases[] = {
        {{"flip"}, 7, 5, [](int32_t x, int32_t) { return 6 - x; }, [](int32_t, int32_t y) { return y; }},
        {{"rotate", "--angle", "90"}, 5, 7, [](int32_t, int32_t y) { return y; }, [](int32_t x, int32_t) { return 4 - x; }},
        {{"flip", "--type", "vertical", "--interlace", "yes"}, 7, 5, [](int32_t x, int32_t) { return x; },
         [](int32_t, int32_t y) { return 4 - y; }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(tooltest::joined(c.args));
        const ToolRun run = tooltest::runTool(c.args + Words{dir.file("in.png"), dir.file("out.png")});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        const std::vector<uint8_t> header = pngHeader(dir.file("out.png"));
        EXPECT_EQ(header[8], 4) << "depth";
        EXPECT_EQ(header[9], 3) << "colour type";
        const tooltest::PngChunks chunks = tooltest::readPngChunks(dir.file("out.png"));
        EXPECT_EQ(tooltest::chunksOfType(chunks, "PLTE"), std::vector<std::vector<uint8_t>>{palette});
        EXPECT_EQ(tooltest::chunksOfType(chunks, "tRNS"), std::vector<std::vector<uint8_t>>{opacities});
        const Samples out = tooltest::decodePngFile(dir.file("out.png"));
        ASSERT_EQ(out.width, c.width);
        ASSERT_EQ(out.height, c.height);
        for (int32_t y = 0; y < out.height; ++y)
            for (int32_t x = 0; x < out.width; ++x)
                EXPECT_EQ(out.at(x, y, 0), stored.at(c.fromX(x, y), c.fromY(x, y), 0)) << x << "," << y;
    }
    // A general angle makes corners and blends: real colours, RGBA for the
    // palette's opacities; so does a JPEG OUT, which has no palette, without a word.
    const ToolRun turned = tooltest::runTool({"rotate", "--angle", "30", dir.file("in.png"), dir.file("out.png")});
    ASSERT_EQ(turned.status, 0) << turned.err;
    EXPECT_EQ(turned.err, "rawtransform: note: " + dir.file("in.png") +
                              ": a turn by 30 degrees makes colours a palette may lack (corners, blends); OUT holds real colours\n");
    EXPECT_EQ(pngHeader(dir.file("out.png"))[9], 6);
    // 8-bit indices go through the writer on threads as they are.
    std::vector<uint8_t> wide(300 * 2);
    for (size_t i = 0; i < wide.size(); ++i) wide[i] = static_cast<uint8_t>(i % 13);
    tooltest::writeFile(dir.file("wide.png"), tooltest::encodePngRaw(300, 2, 3, 8, wide, palette));
    ASSERT_EQ(tooltest::runTool({"flip", "--type", "vertical", dir.file("wide.png"), dir.file("out.png")}).status, 0);
    const Samples flipped = tooltest::decodePngFile(dir.file("out.png"));
    EXPECT_EQ(pngHeader(dir.file("out.png"))[8], 8);
    EXPECT_EQ(pngHeader(dir.file("out.png"))[9], 3);
    EXPECT_EQ(std::vector<uint32_t>(flipped.values.begin(), flipped.values.begin() + 300),
              std::vector<uint32_t>(wide.begin() + 300, wide.end()));
    const ToolRun jpeg = tooltest::runTool({"flip", dir.file("in.png"), dir.file("out.jpg")});
    ASSERT_EQ(jpeg.status, 0) << jpeg.err;
    EXPECT_EQ(tooltest::decodeJpegFile(dir.file("out.jpg")).samples.width, 7);
}

}  // namespace
