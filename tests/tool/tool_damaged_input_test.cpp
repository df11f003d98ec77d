// rawtransform on damaged files: a PNG or JPEG whose data the codec finds
// damaged (cut short, a checksum that fails, image data that cannot be
// decoded) fails with one line naming the damage and writes nothing;
// --allow-damaged writes it as far as it decodes, with a warning.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/tool/tool_fixture.h"

namespace {

using tooltest::Samples;
using tooltest::ScratchDirectory;
using tooltest::ToolRun;
using tooltest::mirrored;

uint32_t bigEndianWord(const std::vector<uint8_t> &b, size_t at) {
    return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
}

enum class Harm { Checksum, LastDataByte };

// The first chunk of a type in a PNG file harmed: its CRC made wrong, or
// the last byte of its body changed (the zlib stream's Adler-32 for IDAT)
// with the CRC made right again, so that only the data itself is wrong.
std::vector<uint8_t> harmChunk(std::vector<uint8_t> png, const std::string &type, Harm harm) {
    for (size_t at = 8; at + 12 <= png.size();) {
        const uint32_t length = bigEndianWord(png, at);
        if (std::string(png.begin() + at + 4, png.begin() + at + 8) == type) {
            const size_t crcAt = at + 8 + length;
            if (harm == Harm::Checksum) {
                png[crcAt] ^= 0x01;
            } else {
                png[crcAt - 1] ^= 0x01;
                const uint32_t crc = static_cast<uint32_t>(crc32(0, png.data() + at + 4, length + 4));
                for (int i = 0; i < 4; ++i) png[crcAt + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
            }
            return png;
        }
        at += 12 + length;
    }
    ADD_FAILURE() << "no " << type << " chunk";
    return png;
}

// A JPEG whose entropy-coded data holds a run of one bits a third of the
// way in (stuffed as FF 00): no Huffman table has a code of all ones.
std::vector<uint8_t> garbleScan(std::vector<uint8_t> jpeg) {
    for (size_t at = 2; at + 4 < jpeg.size(); ++at) {
        if (jpeg[at] != 0xff || jpeg[at + 1] != 0xda) continue;
        const size_t scan = at + 2 + (size_t{jpeg[at + 2]} << 8 | jpeg[at + 3]);
        const size_t from = scan + (jpeg.size() - 2 - scan) / 3;
        for (size_t i = 0; i < 16; i += 2) {
            jpeg[from + i] = 0xff;
            jpeg[from + i + 1] = 0x00;
        }
        return jpeg;
    }
    ADD_FAILURE() << "no SOS marker";
    return jpeg;
}

// A JPEG whose entropy-coded data holds 48 bytes more than its picture
// needs, taken from its own middle (no FF among them): the decoder reads
// the pixels from there on from the wrong place, finishes early and finds
// the bytes left over before the end marker, as a corrupt scan often does.
std::vector<uint8_t> lengthenScan(std::vector<uint8_t> jpeg) {
    for (size_t at = 2; at + 4 < jpeg.size(); ++at) {
        if (jpeg[at] != 0xff || jpeg[at + 1] != 0xda) continue;
        const size_t scan = at + 2 + (size_t{jpeg[at + 2]} << 8 | jpeg[at + 3]);
        size_t from = scan + (jpeg.size() - 2 - scan) / 3;
        while (jpeg[from - 1] == 0xff) ++from;
        std::vector<uint8_t> copy(jpeg.begin() + from, jpeg.begin() + from + 48);
        for (uint8_t &b : copy) b = b == 0xff ? 0x7f : b;
        jpeg.insert(jpeg.begin() + from, copy.begin(), copy.end());
        return jpeg;
    }
    ADD_FAILURE() << "no SOS marker";
    return jpeg;
}

struct DamagedFile {
    const char *name;
    std::vector<uint8_t> bytes;
    const char *damage;      // what the message names
    bool pixelsIntact;       // only a checksum is wrong: allowed, OUT is the flipped picture
};

std::vector<DamagedFile> damagedFiles(const Samples &picture) {
    const std::vector<uint8_t> png = tooltest::encodePng(picture);
    const std::vector<uint8_t> withText =
        tooltest::encodePngWithChunks(picture, {{"tEXt", {'A', 'u', 't', 'h', 'o', 'r', 0, 'm', 'e'}}});
    const std::vector<uint8_t> jpeg = tooltest::encodeJpeg(picture, 90);
    return {
        {"cut.png", std::vector<uint8_t>(png.begin(), png.begin() + png.size() * 2 / 3),
         "damaged PNG: the file ends early", false},
        {"idat-crc.png", harmChunk(png, "IDAT", Harm::Checksum), "damaged PNG: its IDAT chunk fails its checksum (CRC)",
         true},
        // zlib checks the stream with the last row, which is lost.
        {"adler.png", harmChunk(png, "IDAT", Harm::LastDataByte),
         "damaged PNG: the image data is corrupt (incorrect data check)", false},
        // Allowed, the metadata chunk is left out.
        {"text-crc.png", harmChunk(withText, "tEXt", Harm::Checksum), "its tEXt chunk fails its checksum (CRC)", true},
        {"cut.jpg", std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + jpeg.size() / 2),
         "damaged JPEG: the file ends early (truncated?)", false},
        {"garbled.jpg", garbleScan(jpeg), "damaged JPEG: the image data is corrupt (an invalid Huffman code)", false},
        {"lengthened.jpg", lengthenScan(jpeg), "damaged JPEG: the image data is corrupt", false},
    };
}

TEST(ToolDamagedInput, FailsWithOneLineNamingTheDamageAndWritesNothing) {
    ScratchDirectory dir;
    for (const DamagedFile &file : damagedFiles(tooltest::smoothSamples(48, 40, 3))) {
        SCOPED_TRACE(file.name);
        tooltest::writeFile(dir.file(file.name), file.bytes);
        const ToolRun run = tooltest::runTool({"flip", dir.file(file.name), dir.file("out.png")});
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_EQ(run.err.find("rawtransform: " + dir.file(file.name) + ": "), 0u) << run.err;
        EXPECT_NE(run.err.find(file.damage), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("; --allow-damaged writes what can be decoded"), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_FALSE(tooltest::fileExists(dir.file("out.png")));
    }
}

TEST(ToolDamagedInput, AllowedItIsWrittenAsFarAsItDecodesWithAWarning) {
    ScratchDirectory dir;
    const Samples picture = tooltest::smoothSamples(48, 40, 3);
    for (const DamagedFile &file : damagedFiles(picture)) {
        SCOPED_TRACE(file.name);
        tooltest::writeFile(dir.file(file.name), file.bytes);
        const ToolRun run = tooltest::runTool({"flip", "--allow-damaged", dir.file(file.name), dir.file("out.png")});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.err.find("warning: " + dir.file(file.name) + ": "), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(file.damage), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        const Samples out = tooltest::decodePngFile(dir.file("out.png"));
        ASSERT_EQ(out.width, picture.width);
        ASSERT_EQ(out.height, picture.height);
        if (file.pixelsIntact) {
            EXPECT_EQ(out, mirrored(picture));
        }
    }
    // A PNG cut short keeps the rows it reached; the rest is black. Noise,
    // so that the image data is long enough to be read in pieces.
    Samples noise = tooltest::patternSamples(128, 96, 3, 8);
    uint32_t state = 7;
    for (uint32_t &v : noise.values) v = (state = state * 1103515245u + 12345u) >> 24;
    const std::vector<uint8_t> png = tooltest::encodePng(noise);
    tooltest::writeFile(dir.file("cut.png"), std::vector<uint8_t>(png.begin(), png.begin() + png.size() * 2 / 3));
    ASSERT_EQ(tooltest::runTool({"flip", "--allow-damaged", dir.file("cut.png"), dir.file("cut-out.png")}).status, 0);
    const Samples out = tooltest::decodePngFile(dir.file("cut-out.png"));
    const Samples expected = mirrored(noise);
    ASSERT_EQ(out.height, noise.height);
    for (int32_t x = 0; x < noise.width; ++x) {
        EXPECT_EQ(out.at(x, 0, 1), expected.at(x, 0, 1));
        EXPECT_EQ(out.at(x, noise.height - 1, 1), 0u);
    }
}

// A file cut short before its picture begins fails whether damage is
// allowed or not, naming the damage, and hints at no option that would help.
TEST(ToolDamagedInput, AFileCutInItsHeaderFailsEitherWay) {
    ScratchDirectory dir;
    const Samples picture = tooltest::smoothSamples(24, 16, 3);
    const std::vector<uint8_t> jpeg = tooltest::encodeJpeg(picture, 90);
    const std::vector<uint8_t> png = tooltest::encodePng(picture);
    const struct {
        const char *name;
        std::vector<uint8_t> bytes;
        const char *damage;
    } cases[] = {
        {"head.jpg", std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + 100), "damaged JPEG: the file ends early (truncated?)"},
        {"head.png", std::vector<uint8_t>(png.begin(), png.begin() + 40), "damaged PNG: the file ends early (40 bytes; truncated?)"},
    };
    for (const auto &c : cases) {
        tooltest::writeFile(dir.file(c.name), c.bytes);
        for (const bool allowed : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (allowed ? " allowed" : ""));
            std::vector<std::string> args = {"flip", dir.file(c.name), dir.file("out.png")};
            if (allowed) args.insert(args.begin() + 1, "--allow-damaged");
            const ToolRun run = tooltest::runTool(args);
            EXPECT_EQ(run.status, 1) << run.err;
            EXPECT_EQ(run.err, "rawtransform: " + dir.file(c.name) + ": " + c.damage + "\n");
            EXPECT_FALSE(tooltest::fileExists(dir.file("out.png")));
        }
    }
}

// Findings that change no pixel are no reason to fail: a metadata chunk
// that breaks PNG's rules is left out with a warning, stray bytes before a
// JPEG's end marker are ignored.
TEST(ToolDamagedInput, WhatIsNotDamageIsWrittenByDefault) {
    ScratchDirectory dir;
    const Samples picture = tooltest::smoothSamples(24, 16, 3);
    const std::vector<uint8_t> phys = {0, 0, 0x0b, 0x13, 0, 0, 0x0b, 0x13, 1};
    std::vector<uint8_t> jpeg = tooltest::encodeJpeg(picture, 90);
    jpeg.insert(jpeg.end() - 2, {0x12, 0x34, 0x56});
    // Text chunks whose keyword PNG's rules forbid (empty, only spaces, 80
    // bytes), their checksums valid: each type is left out alike.
    const auto text = [](const std::string &key) {
        std::vector<uint8_t> body(key.begin(), key.end());
        for (const char c : std::string("\0text", 5)) body.push_back(static_cast<uint8_t>(c));
        return body;
    };
    std::vector<uint8_t> ztxt = {0, 0};
    const std::vector<uint8_t> compressed = tooltest::deflateAll({'t', 'e', 'x', 't'});
    ztxt.insert(ztxt.end(), compressed.begin(), compressed.end());
    const std::vector<uint8_t> itxt = {0, 0, 0, 0, 0, 't', 'e', 'x', 't'};
    const struct {
        const char *name;
        std::vector<uint8_t> bytes;
        const char *warning;  // "" for none
    } cases[] = {
        {"two-phys.png", tooltest::encodePngWithChunks(picture, {{"pHYs", phys}, {"pHYs", phys}}),
         "a pHYs chunk that breaks PNG's rules (duplicate) is left out"},
        {"stray-bytes.jpg", jpeg, ""},
        {"empty-text-keyword.png", tooltest::encodePngWithChunks(picture, {{"tEXt", text("")}}),
         "a tEXt chunk that breaks PNG's rules (bad keyword) is left out"},
        {"spaces-text-keyword.png", tooltest::encodePngWithChunks(picture, {{"tEXt", text("  ")}}),
         "a tEXt chunk that breaks PNG's rules (bad keyword) is left out"},
        {"long-text-keyword.png", tooltest::encodePngWithChunks(picture, {{"tEXt", text(std::string(80, 'k'))}}),
         "a tEXt chunk that breaks PNG's rules (bad keyword) is left out"},
        {"empty-ztxt-keyword.png", tooltest::encodePngWithChunks(picture, {{"zTXt", ztxt}}),
         "a zTXt chunk that breaks PNG's rules (bad keyword) is left out"},
        {"empty-itxt-keyword.png", tooltest::encodePngWithChunks(picture, {{"iTXt", itxt}}),
         "an iTXt chunk that breaks PNG's rules (bad keyword) is left out"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        tooltest::writeFile(dir.file(c.name), c.bytes);
        const ToolRun run = tooltest::runTool({"flip", dir.file(c.name), dir.file("out.png")});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, c.warning[0] == '\0' ? std::string()
                                                  : "rawtransform: warning: " + dir.file(c.name) + ": " + c.warning + "\n");
        EXPECT_EQ(tooltest::decodePngFile(dir.file("out.png")).width, picture.width);
    }
}


// A small file may promise a large picture. A progressive JPEG is decoded
// whole into libjpeg's coefficients (2 bytes a sample) before any row comes
// out, so a 32000 x 32000 grey one needs 1954 MiB for them beside its 977
// MiB of pixels: refused from its header, allowed damage or not, before
// either is allocated (the run stays far below a gigabyte).
TEST(ToolDamagedInput, AProgressiveJpegIsRefusedWhenItsCoefficientsPassTheLimit) {
    ScratchDirectory dir;
    std::vector<uint8_t> jpeg = tooltest::encodeProgressiveJpeg(tooltest::smoothSamples(16, 16, 1), 90);
    const uint8_t startOfFrame[] = {0xff, 0xc2};
    const auto sof = std::search(jpeg.begin(), jpeg.end(), std::begin(startOfFrame), std::end(startOfFrame));
    ASSERT_NE(sof, jpeg.end());
    const size_t at = static_cast<size_t>(sof - jpeg.begin());
    for (const size_t field : {at + 5, at + 7}) {  // height, width
        jpeg[field] = 32000 >> 8;
        jpeg[field + 1] = 32000 & 0xff;
    }
    tooltest::writeFile(dir.file("huge.jpg"), jpeg);
    for (const bool allowed : {false, true}) {
        SCOPED_TRACE(allowed ? "allowed" : "by default");
        std::vector<std::string> args{"flip", dir.file("huge.jpg"), dir.file("out.png")};
        if (allowed) args.insert(args.begin() + 1, "--allow-damaged");
        const ToolRun run = tooltest::runTool(args);
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_EQ(run.err, "rawtransform: " + dir.file("huge.jpg") +
                               ": image too large: a progressive JPEG of 32000x32000 needs 1954 MiB for its "
                               "coefficients while it is decoded, the limit is 1024 MiB\n");
        EXPECT_LT(run.peakMemoryKiB, 256 * 1024);
        EXPECT_FALSE(tooltest::fileExists(dir.file("out.png")));
    }
    // One within the limit is read as usual.
    const Samples picture = tooltest::smoothSamples(40, 30, 3);
    tooltest::writeFile(dir.file("small.jpg"), tooltest::encodeProgressiveJpeg(picture, 90));
    const ToolRun run = tooltest::runTool({"flip", dir.file("small.jpg"), dir.file("out.png")});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(tooltest::decodePngFile(dir.file("out.png")).width, picture.width);
}

}  // namespace
