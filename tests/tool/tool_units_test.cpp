// The parts of rawtransform on their own: colours, the command line, PNG
// files at every colour type and depth, a JPEG's quality from its tables,
// output that is complete or untouched, and the bitmaps the decoders fill.
#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>

#include <jpeglib.h>

#include "host/raw_bitmap_sibling.h"
#include "tests/support/plugin_fixture.h"
#include "tests/tool/tool_fixture.h"
#include "tools/rawtransform/codecs/atomic_file.h"
#include "tools/rawtransform/codecs/jpeg_quality.h"
#include "tools/rawtransform/codecs/png_io.h"
#include "tools/rawtransform/command_line/color.h"
#include "tools/rawtransform/command_line/failure.h"
#include "tools/rawtransform/command_line/options.h"
#include "tools/rawtransform/metadata/exif.h"
#include "tools/rawtransform/metadata/metadata.h"
#include "tools/rawtransform/plugin/bitmap_pixels.h"

namespace {

using rawtransform::Failure;
using rawtransform::Image;
using tooltest::Samples;

// The text gives alpha last and the colour keeps transparency first, so the top byte is 255 minus
// alpha: #3070C080 has alpha 0x80 = 128, and 255 - 128 = 127 = 0x7f. Six digits mean alpha 255,
// hence a top byte of 0.
TEST(ToolColour, HexTextBecomesTheXojoColorWithTransparencyInTheTopByte) {
    const struct {
        const char *text;
        uint32_t color;
    } cases[] = {
        {"#000000", 0x00000000u},   {"#FF8040", 0x00ff8040u},   {"#ff8040ff", 0x00ff8040u},
        {"#11223300", 0xff112233u}, {"#3070C080", 0x7f3070c0u}, {"#FFFFFF01", 0xfeffffffu},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        // A start value that no case expects, so a parser that returned true without storing a
        // colour would fail the comparison.
        uint32_t color = 0x12345678;
        ASSERT_TRUE(rawtransform::parseColor(c.text, &color));
        EXPECT_EQ(color, c.color);
    }
}

// In the short form each digit is doubled: #F84 becomes FF 88 44. Names match in any case tried
// here, and "green" is the half-bright 0x008000 of CSS, not 0x00ff00.
TEST(ToolColour, ShortHexAndNamesAreColoursToo) {
    const struct {
        const char *text;
        uint32_t color;
    } cases[] = {
        {"#F84", 0x00ff8844u},  {"#000", 0x00000000u},     {"red", 0x00ff0000u},       {"RED", 0x00ff0000u},
        {"White", 0x00ffffffu}, {"none", 0xff000000u},     {"transparent", 0xff000000u}, {"green", 0x00008000u},
        {"grey", 0x00808080u},  {"gray", 0x00808080u},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        uint32_t color = 0x12345678;
        ASSERT_TRUE(rawtransform::parseColor(c.text, &color));
        EXPECT_EQ(color, c.color);
    }
    // "reddish" and "nonee" begin with a known name, so a name has to match as a whole. Two and
    // four digits are refused: only 3, 6 and 8 have a meaning.
    for (const char *text : {"#F8", "#F8G", "reddish", "#FF80", "re d", "nonee"}) {
        SCOPED_TRACE(text);
        uint32_t color = 7;
        EXPECT_FALSE(rawtransform::parseColor(text, &color));
    }
    // A grey image's background: Rec. 601 luma, rounded, alpha kept.
    EXPECT_EQ(rawtransform::lumaColor(0x00ff8040u), 0x009f9f9fu);
    // The weights 299, 587 and 114 add up to 1000, so white stays white: (1000 x 255 + 500) / 1000
    // = 255. For ff8040 the sum is 76245 + 75136 + 7296 = 158677, which rounds to 159 = 0x9f. The
    // top byte passes through unchanged.
    EXPECT_EQ(rawtransform::lumaColor(0x7fffffffu), 0x7fffffffu);
    EXPECT_EQ(rawtransform::lumaColor(0xff0000ffu), 0xff1d1d1du);  // (114 x 255 + 500) / 1000 = 29
}

TEST(ToolColour, RejectsEverythingElse) {
    // "#GG8040", "#FF 040" and "#-F8040" have the right length, so counting digits isn't enough.
    // The last two matter because strtoul and its relatives skip leading spaces and take a sign,
    // so each character must itself be a hex digit.
    for (const char *text : {"", "FF8040", "#FF804", "#FF80401", "#GG8040", "#FF8040FFF", " #FF8040", "#FF 040",
                             "#-F8040", "0xFF8040"}) {
        SCOPED_TRACE(text);
        uint32_t color = 7;
        EXPECT_FALSE(rawtransform::parseColor(text, &color));
    }
}

// Puts a program name in front, as main's argv has one. The list is taken by value, so the
// caller's copy stays as it was. The array ends with the last argument, without the null pointer
// that follows main's arguments, so parsing has to go by the count. A Failure passes through to
// the caller.
rawtransform::Options parse(std::vector<const char *> args) {
    args.insert(args.begin(), "rawtransform");
    return rawtransform::parseCommandLine(static_cast<int>(args.size()), args.data());
}

// Options stand before, between and after the two paths, and values come both as the next argument
// and after an equals sign. The paths must still come out in the order given, as IN and OUT are
// told apart by position alone.
TEST(ToolOptions, ReadsEachCommandsOptionsInAnyOrder) {
    rawtransform::Options o = parse({"flip", "in.png", "--type", "vertical", "--select=1,2,30,40", "out.png",
                                     "--in-place", "--threads", "3", "--sync", "--plugin", "p.so"});
    EXPECT_EQ(o.command, rawtransform::Command::Flip);
    EXPECT_EQ(o.flipType, rawtransform::kFlipVertical);
    ASSERT_TRUE(o.hasSelection);
    EXPECT_EQ(o.selection.x, 1u);
    EXPECT_EQ(o.selection.y, 2u);
    EXPECT_EQ(o.selection.width, 30u);
    EXPECT_EQ(o.selection.height, 40u);
    EXPECT_TRUE(o.inPlace);
    EXPECT_TRUE(o.synchronous);
    EXPECT_EQ(o.threads, 3);
    EXPECT_EQ(o.plugin, "p.so");
    // The parentheses are needed: without them the preprocessor would split the macro's arguments
    // at the comma inside the braces.
    EXPECT_EQ(o.paths, (std::vector<std::string>{"in.png", "out.png"}));

    // A fresh parse without options, so that the defaults are seen and nothing carries over from
    // the command line above.
    o = parse({"flip", "a.png", "b.png"});
    EXPECT_EQ(o.flipType, rawtransform::kFlipHorizontal);
    EXPECT_FALSE(o.hasSelection);
    EXPECT_FALSE(o.inPlace);
    EXPECT_FALSE(o.synchronous);

    // The value -30.5 starts with a dash and must still be read as the value of --angle, not as an
    // option.
    o = parse({"rotate", "--angle", "-30.5", "--method", "blend", "--background", "#10203040", "a", "b"});
    // Exact comparison is fine here, as -30.5 has an exact binary representation.
    EXPECT_EQ(o.angle, -30.5);
    EXPECT_EQ(o.method, rawtransform::kRotationColorWeight);
    // Alpha 0x40 = 64 becomes transparency 255 - 64 = 191 = 0xbf.
    EXPECT_EQ(o.background, 0xbf102030u);
    o = parse({"rotate", "--angle=45", "a", "b"});
    EXPECT_EQ(o.method, rawtransform::kRotationNormal);
    EXPECT_EQ(o.background, 0xff000000u) << "transparent black by default";
    EXPECT_TRUE(isinf(parse({"rotate", "--angle", "inf", "a", "b"}).angle)) << "left for the plug-in to answer";

    o = parse({"size", "--angle", "30", "100x50"});
    EXPECT_EQ(o.command, rawtransform::Command::Size);
    EXPECT_EQ(o.width, 100);
    EXPECT_EQ(o.height, 50);
    EXPECT_EQ(parse({"demo"}).paths.size(), 0u);
    EXPECT_EQ(parse({"demo", "out/dir"}).paths, std::vector<std::string>{"out/dir"});
    EXPECT_EQ(parse({"--help"}).command, rawtransform::Command::Help);
    // The -- ends the options and is itself dropped, so the first path is the name after it,
    // dashes and all.
    EXPECT_EQ(parse({"flip", "--", "--odd.png", "b"}).paths[0], "--odd.png");
}

// The size-first geometry 30x40+1+2 must fill the same four fields as 1,2,30,40 does in the test
// above. A lone dash counts as a path, not as an option.
TEST(ToolOptions, ReadsTheOutputOptionsAndImageMagicksGeometry) {
    rawtransform::Options o = parse({"flip", "--select", "30x40+1+2", "--format", "jpeg", "--quality", "75",
                                     "--compression", "9", "--verbose", "--background", "black", "a", "-"});
    ASSERT_TRUE(o.hasSelection);
    EXPECT_EQ(o.selection.x, 1u);
    EXPECT_EQ(o.selection.y, 2u);
    EXPECT_EQ(o.selection.width, 30u);
    EXPECT_EQ(o.selection.height, 40u);
    EXPECT_EQ(o.format, rawtransform::FileFormat::Jpeg);
    EXPECT_EQ(o.quality, 75);
    EXPECT_EQ(o.compression, 9);
    EXPECT_TRUE(o.verbose);
    EXPECT_TRUE(o.backgroundGiven);
    EXPECT_EQ(o.paths, (std::vector<std::string>{"a", "-"}));
    // The flag is needed beside the colour itself: --background none gives 0xff000000, which is
    // also the default, so the value can't tell whether the user chose it.
    EXPECT_FALSE(parse({"rotate", "--angle", "3", "a", "b"}).backgroundGiven);
    // Help wins over the unknown option after it, and over the two files that flip would otherwise
    // demand.
    EXPECT_EQ(parse({"flip", "--help", "--bogus"}).command, rawtransform::Command::Help);
    EXPECT_EQ(parse({"flip", "--help"}).helpTopic, rawtransform::Command::Flip);
    EXPECT_EQ(parse({"help", "rotate"}).helpTopic, rawtransform::Command::Rotate);
    // No --angle and no size are given, yet this isn't refused: a version request skips the
    // command's own requirements.
    EXPECT_EQ(parse({"size", "--version"}).command, rawtransform::Command::Version);
    EXPECT_EQ(parse({"flip", "--", "-h", "b"}).paths[0], "-h") << "after -- it is a file";
    // rfind with position 0 only tries the start of the text, so a result of 0 means that the text
    // begins with the program's name and a space.
    EXPECT_EQ(rawtransform::versionText().rfind("rawtransform ", 0), 0u);
}

// Each command's help lists exactly the options the command takes, as the
// parser takes them.
TEST(ToolOptions, EachCommandsHelpListsTheOptionsItTakes) {
    // Each value has to be one that the option accepts wherever it is taken. A value refused for
    // its range would throw a different message and fail the check in the catch block. A new
    // option needs an entry here to be covered.
    const struct {
        const char *name, *value;  // value nullptr: takes none
    } options[] = {
        {"--threads", "2"},      {"--sync", nullptr},       {"--plugin", "p.so"},     {"--verbose", nullptr},
        {"--format", "png"},     {"--compression", "1"},    {"--quality", "50"},      {"--sampling", "420"},
        {"--allow-damaged", nullptr}, {"--background", "red"}, {"--keep-orientation", nullptr},
        {"--type", "vertical"},  {"--select", "0,0,1,1"},   {"--in-place", nullptr},  {"--method", "blend"},
        {"--angle", "30"},       {"--interlace", "no"},     {"--trim", nullptr},      {"--reencode", nullptr},
    };
    const struct {
        rawtransform::Command command;
        // It must be complete by itself, with files and a required --angle, so that the option
        // added to it is the only possible reason for a refusal.
        std::vector<const char *> args;  // a command line it takes
    } commands[] = {
        {rawtransform::Command::Flip, {"flip", "in.png", "out.png"}},
        {rawtransform::Command::Rotate, {"rotate", "--angle", "90", "in.png", "out.png"}},
        {rawtransform::Command::Size, {"size", "--angle", "90", "4x4"}},
        {rawtransform::Command::Demo, {"demo"}},
    };
    for (const auto &c : commands) {
        const std::string help = rawtransform::commandHelpText(c.command);
        for (const auto &o : options) {
            SCOPED_TRACE(std::string(c.args[0]) + " " + o.name);
            std::vector<const char *> args = c.args;
            // The option goes right after the command name and its value after that, ahead of the
            // existing arguments. For rotate and size this gives --angle twice, as in "rotate
            // --angle 30 --angle 90 in.png out.png", and the repeat has to be accepted.
            args.insert(args.begin() + 1, o.name);
            if (o.value != nullptr) args.insert(args.begin() + 2, o.value);
            bool takes = true;
            try {
                // The parsed options are dropped: only whether the call throws matters.
                parse(args);
            } catch (const Failure &failure) {
                EXPECT_NE(std::string(failure.what()).find("is not an option of"), std::string::npos) << failure.what();
                takes = false;
            }
            // The line break and two spaces tie the name to the start of a help line, so a mention
            // inside another option's description doesn't count. The space after it keeps a name
            // from matching a longer one. Comparing with takes catches both an accepted option
            // that isn't listed and a listed one that is refused.
            EXPECT_EQ(help.find(std::string("\n  ") + o.name + " ") != std::string::npos, takes) << help;
        }
    }
}

TEST(ToolOptions, NamesTheFaultOfABadCommandLine) {
    const struct {
        std::vector<const char *> args;
        // Looked for as a part of the Failure's text, so an entry may leave out the words around
        // it.
        const char *message;
    } cases[] = {
        {{}, "no command"},
        {{"turn", "a", "b"}, "'turn' is not a command"},
        // The count given, and no file format named: these are JPEG files.
        {{"flip"}, "flip takes two files, IN and OUT (or one IN or more with --out-dir DIR); 0 were given"},
        {{"flip", "a.jpg"}, "flip takes two files, IN and OUT (or one IN or more with --out-dir DIR); 1 was given"},
        {{"flip", "a.jpg", "b.jpg", "c.jpg"}, "flip takes two files, IN and OUT (or one IN or more with --out-dir DIR); 3 were given"},
        {{"transverse", "a.jpg", "b.jpg", "c.jpg"}, "transverse takes two files, IN and OUT (or one IN or more with --out-dir DIR); 3 were given"},
        {{"rotate", "--angle", "9", "--out-dir", "d"}, "rotate --out-dir DIR needs one IN or more; none was given"},
        {{"flip", "--out-dir", "d", "a.jpg", "-"}, "flip --out-dir takes files, not - (standard input)"},
        {{"flip", "--out-dir=", "a.jpg"}, "--out-dir needs a folder"},
        {{"flip", "--preserve", "-", "b.jpg"}, "--preserve keeps IN's modification time, and standard input has none"},
        {{"transpose", "--type", "both", "a", "b"}, "--type is not an option of transpose (only of flip)"},
        {{"size", "--angle", "3", "--out-dir", "d", "1x1"}, "--out-dir is not an option of size (only of flip, rotate, transpose and transverse)"},
        {{"flip", "--type", "diagonal", "a", "b"}, "--type: 'diagonal' is not one of"},
        {{"flip", "--type"}, "--type needs a value"},
        {{"flip", "--select", "1,2,3", "a", "b"}, "is not X,Y,WIDTH,HEIGHT"},
        {{"flip", "--select", "1,2,0,4", "a", "b"}, "--select WIDTH: '0'"},
        {{"flip", "--select", "-1,2,3,4", "a", "b"}, "--select X: '-1'"},
        {{"flip", "--select", "1,2,3,4x", "a", "b"}, "--select HEIGHT: '4x'"},
        {{"flip", "--angle", "3", "a", "b"}, "--angle is not an option of flip"},
        {{"flip", "--sync=yes", "a", "b"}, "--sync takes no value"},
        {{"flip", "--colour", "red", "a", "b"}, "--colour is not an option"},
        {{"rotate", "a", "b"}, "rotate needs --angle"},
        {{"rotate", "--angle", "thirty", "a", "b"}, "'thirty' is not a number"},
        {{"rotate", "--angle", "", "a", "b"}, "'' is not a number"},
        {{"rotate", "--angle", "30", "--method", "bicubic", "a", "b"}, "--method: 'bicubic'"},
        {{"rotate", "--angle", "30", "--background", "rouge", "a", "b"}, "is not #RGB, #RRGGBB or #RRGGBBAA"},
        {{"rotate", "--angle", "30", "--in-place", "a", "b"}, "--in-place is not an option of rotate"},
        {{"flip", "--threads", "0", "a", "b"}, "--threads: '0'"},
        {{"flip", "--threads", "many", "a", "b"}, "--threads: 'many'"},
        {{"size", "100x50"}, "size needs --angle"},
        {{"size", "--angle", "30", "100"}, "is not WIDTHxHEIGHT"},
        {{"size", "--angle", "30", "100x-5"}, "size HEIGHT: '-5'"},
        {{"size", "--angle", "30"}, "size needs one WIDTHxHEIGHT"},
        {{"demo", "a", "b"}, "at most one OUTDIR"},
        {{"flip", "--plugin=", "a", "b"}, "--plugin needs a path"},
        {{"flip", "a", "b", "--bogus"}, "--bogus is not an option"},
        {{"flip", "a", "b", "--bogus", "value"}, "--bogus is not an option"},
        {{"flip", "-t", "vertical", "a", "b"}, "-t is not an option: the only short option is -h"},
        {{"flip", "--select", "30x40+1", "a", "b"}, "WIDTHxHEIGHT+X+Y"},
        {{"flip", "--select", "0x40+1+2", "a", "b"}, "--select WIDTH: '0'"},
        {{"flip", "--select", "30x40+-1+2", "a", "b"}, "--select X: '-1'"},
        {{"flip", "--format", "gif", "a", "b"}, "--format: 'gif' is not one of"},
        {{"flip", "--compression", "10", "a", "b"}, "--compression: '10'"},
        {{"rotate", "--angle", "1", "--quality", "0", "a", "b"}, "--quality: '0'"},
        {{"size", "--angle", "1", "--quality", "50", "1x1"}, "--quality is not an option of size"},
        {{"flip", "a", ""}, "OUT is an empty path"},
        {{"flip", "", "b"}, "IN is an empty path"},
    };
    for (const auto &c : cases) {
        std::string line;
        for (const char *a : c.args) line += std::string(a) + " ";
        SCOPED_TRACE(line);
        try {
            // This must throw. If it returns, the next line records a failure, and the loop goes
            // on with the remaining command lines.
            parse(c.args);
            ADD_FAILURE() << "accepted";
        } catch (const Failure &failure) {
            // Every fault in the table has to end with the same usage status, whatever its
            // message.
            EXPECT_EQ(failure.status(), rawtransform::kExitUsage);
            EXPECT_NE(std::string(failure.what()).find(c.message), std::string::npos) << failure.what();
        }
    }
}

// Every colour type and depth a PNG file can have, as the tool reads it.
struct ReadCase {
    const char *name;
    std::vector<uint8_t> file;
    // The samples after conversion, not as stored: a 2-bit palette file is expected as 8-bit RGB
    // or RGBA.
    Samples expected;
    int32_t format;  // the RawBitmapFormat the tool gives it
};

// The values run pixel by pixel, each pixel's channels together, so a caller passes width x height
// x channels of them: 4 x 2 x 3 = 24 for the palette picture.
Samples samplesOf(int32_t width, int32_t height, int32_t channels, int32_t bits, std::vector<uint32_t> values) {
    Samples s;
    s.width = width;
    s.height = height;
    s.channels = channels;
    s.bits = bits;
    s.values = values;
    return s;
}

std::vector<ReadCase> readCases() {
    std::vector<ReadCase> cases;
    // Indexed by depth, then by channels - 1. The 8-bit row goes from 2 to 5, so the number has to
    // be looked up and can't be computed from the channel count.
    const int32_t formats[2][4] = {{0, 1, 2, 5}, {8, 9, 10, 11}};
    const char *names[2][4] = {{"grey 8", "grey+alpha 8", "RGB 8", "RGBA 8"},
                               {"grey 16", "grey+alpha 16", "RGB 16", "RGBA 16"}};
    for (int depth = 0; depth < 2; ++depth) {
        for (int32_t channels = 1; channels <= 4; ++channels) {
            const Samples s = tooltest::patternSamples(5, 3, channels, depth == 0 ? 8 : 16);
            cases.push_back({names[depth][channels - 1], tooltest::encodePng(s), s, formats[depth][channels - 1]});
        }
    }
    // Palette of three colours, 2-bit indices 0 1 2 1 / 2 0 1 0.
    const std::vector<uint8_t> palette = {10, 20, 30, 200, 150, 100, 0, 255, 7};
    const std::vector<uint8_t> indices = {0x19, 0x84};  // 00 01 10 01, 10 00 01 00
    const int order[] = {0, 1, 2, 1, 2, 0, 1, 0};
    std::vector<uint32_t> rgb, rgba;
    const uint8_t alphas[] = {255, 128, 255};  // entries past the tRNS list are opaque
    // Looks up by hand what the reader should produce: index 1 starts at palette[3] and gives 200,
    // 150, 100, with alpha 128 in the RGBA list.
    for (int i : order) {
        for (int c = 0; c < 3; ++c) {
            rgb.push_back(palette[i * 3 + c]);
            rgba.push_back(palette[i * 3 + c]);
        }
        rgba.push_back(alphas[i]);
    }
    // After the name come width, height, PNG colour type (0 grey, 2 RGB, 3 palette) and bit depth,
    // then the packed rows, the palette and the tRNS bytes. The same indices are read twice, first
    // without transparency as three channels and then with it as four.
    cases.push_back({"palette 2-bit", tooltest::encodePngRaw(4, 2, 3, 2, indices, palette), samplesOf(4, 2, 3, 8, rgb), 2});
    cases.push_back({"palette 2-bit with tRNS", tooltest::encodePngRaw(4, 2, 3, 2, indices, palette, {255, 128}),
                     samplesOf(4, 2, 4, 8, rgba), 5});
    // Grey below 8 bits is scaled to 0..255.
    cases.push_back({"grey 1-bit", tooltest::encodePngRaw(8, 1, 0, 1, {0xa5}),
                     samplesOf(8, 1, 1, 8, {255, 0, 255, 0, 0, 255, 0, 255}), 0});
    // 0x1b is 00 01 10 11, the levels 0 to 3. Each is multiplied by 255 / 3 = 85, so the highest
    // level reaches full white.
    cases.push_back({"grey 2-bit", tooltest::encodePngRaw(4, 1, 0, 2, {0x1b}), samplesOf(4, 1, 1, 8, {0, 85, 170, 255}), 0});
    // 0x3f holds the levels 3 and 15, multiplied by 255 / 15 = 17: 51 and 255.
    cases.push_back({"grey 4-bit", tooltest::encodePngRaw(2, 1, 0, 4, {0x3f}), samplesOf(2, 1, 1, 8, {51, 255}), 0});
    // A tRNS colour becomes an alpha channel, 0 where the colour matches.
    cases.push_back({"grey 8 with tRNS", tooltest::encodePngRaw(3, 1, 0, 8, {7, 9, 7}, {}, {0, 7}),
                     samplesOf(3, 1, 2, 8, {7, 0, 9, 255, 7, 0}), 1});
    // PNG stores 16-bit samples high byte first, so the bytes 1, 2 are 0x0102. The second pixel
    // equals the tRNS colour in all three samples and gets alpha 0; the first gets the 16-bit
    // opaque value 0xffff.
    cases.push_back({"RGB 16 with tRNS",
                     tooltest::encodePngRaw(2, 1, 2, 16, {1, 2, 3, 4, 5, 6, 0, 1, 0, 2, 0, 3}, {}, {0, 1, 0, 2, 0, 3}),
                     samplesOf(2, 1, 4, 16, {0x0102, 0x0304, 0x0506, 0xffff, 1, 2, 3, 0}), 11});
    return cases;
}

TEST(ToolPngFiles, EveryColourTypeAndDepthIsReadAtItsDepthInMachineOrder) {
    tooltest::ScratchDirectory dir;
    for (const ReadCase &c : readCases()) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("in.png");
        tooltest::writeFile(path, c.file);
        const Image image = rawtransform::readPng(path);
        // The shape is asserted before any sample is read, because the loops below run to the
        // image's own size and index the expected samples with it.
        ASSERT_EQ(image.width, c.expected.width);
        ASSERT_EQ(image.height, c.expected.height);
        ASSERT_EQ(image.channels, c.expected.channels);
        ASSERT_EQ(image.bits, c.expected.bits);
        EXPECT_EQ(rawtransform::rawBitmapFormatFor(image.channels, image.bits), c.format);
        // An assertion in the innermost loop ends the test at the first wrong sample, instead of
        // reporting every sample of a wrongly read picture.
        for (int32_t y = 0; y < image.height; ++y)
            for (int32_t x = 0; x < image.width; ++x)
                for (int32_t ch = 0; ch < image.channels; ++ch)
                    ASSERT_EQ(image.sample(x, y, ch), c.expected.at(x, y, ch)) << x << "," << y << " sample " << ch;
    }
}

// The opposite direction: the tool's writer makes the file and the fixture's decoder reads it, so
// a mistake shared by the tool's own reader and writer can't hide.
TEST(ToolPngFiles, WrittenFilesKeepColourTypeDepthAndSamples) {
    tooltest::ScratchDirectory dir;
    for (int32_t bits : {8, 16}) {
        for (int32_t channels = 1; channels <= 4; ++channels) {
            SCOPED_TRACE(std::to_string(channels) + " channels, " + std::to_string(bits) + " bits");
            const Samples expected = tooltest::patternSamples(6, 4, channels, bits);
            Image image = rawtransform::blankImage(6, 4, channels, bits);
            for (int32_t y = 0; y < 4; ++y)
                for (int32_t x = 0; x < 6; ++x)
                    for (int32_t c = 0; c < channels; ++c) image.setSample(x, y, c, expected.at(x, y, c));
            const std::string path = dir.file("out.png");
            // The writer callback gets an open file and reports failure by returning false with a
            // text in error. writePng already has that shape, so its result is passed straight on.
            rawtransform::writeFileAtomically(
                path, [&image](FILE *f, std::string &error) { return rawtransform::writePng(f, image, error); });
            EXPECT_EQ(tooltest::decodePngFile(path), expected);
        }
    }
}

std::vector<uint8_t> le16(uint16_t v) { return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}; }
// Lowest byte first, whatever the machine's own order: 70000 = 0x00011170 becomes 70 11 01 00.
std::vector<uint8_t> le32(uint32_t v) {
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
}
std::vector<uint8_t> joinedBytes(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto &p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A little-endian block whose IFD0 holds `entries` (tag, type, count, value).
std::vector<uint8_t> exifWith(std::vector<std::array<uint32_t, 4>> entries) {
    // The header takes 8 bytes and the count 2, so entry k starts at 10 + 12k. The tests below
    // rely on these offsets when they pick out or damage bytes. A block with one entry is 10 + 12
    // + 4 = 26 bytes long.
    std::vector<uint8_t> b = joinedBytes({{'I', 'I'}, le16(42), le32(8), le16(static_cast<uint16_t>(entries.size()))});
    // The value is written as four bytes even for a SHORT. That works because in little-endian
    // order the two bytes that a SHORT uses come first, followed by zeros.
    for (const auto &e : entries)
        b = joinedBytes({b, le16(static_cast<uint16_t>(e[0])), le16(static_cast<uint16_t>(e[1])), le32(e[2]), le32(e[3])});
    // A next-IFD offset of 0 ends the chain.
    return joinedBytes({b, le32(0)});
}

// libjpeg's tables at a quality: luma, then chroma.
std::array<rawtransform::QuantTable, 2> libjpegTables(int quality) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr errors;
    // The error handler has to be in place before jpeg_create_compress, which reports its own
    // errors through it.
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    // jpeg_set_defaults reads the input colour space, so this has to be set first. The quality
    // comes after the defaults, which would otherwise overwrite the tables with their own. No
    // picture is compressed.
    cinfo.in_color_space = JCS_RGB;
    cinfo.input_components = 3;
    jpeg_set_defaults(&cinfo);
    // TRUE limits the entries to 255, the baseline range, so the coarse tables of low qualities
    // are capped.
    jpeg_set_quality(&cinfo, quality, TRUE);
    std::array<rawtransform::QuantTable, 2> tables;
    // The entries are copied out because jpeg_destroy_compress frees the tables together with the
    // rest of cinfo.
    for (int t = 0; t < 2; ++t)
        for (int i = 0; i < 64; ++i) tables[t][i] = cinfo.quant_tbl_ptrs[t]->quantval[i];
    jpeg_destroy_compress(&cinfo);
    return tables;
}

// Within 2 of the encoder's setting: libjpeg's own tables at every quality
// (those of 98 to 100 hardly differ), and another encoder's, which scales
// the same tables rounding down, luma alone for a grey file.
TEST(ToolJpegQuality, EstimatedFromTheTablesWithinTwoOfTheEncodersSetting) {
    const std::array<rawtransform::QuantTable, 2> standard = libjpegTables(50);  // scaled by 100%
    for (int quality = 1; quality <= 100; ++quality) {
        SCOPED_TRACE(quality);
        const std::array<rawtransform::QuantTable, 2> own = libjpegTables(quality);
        // With both tables the estimate must be exact up to 97; the tolerance of 2 applies only
        // from 98 on. With luma alone, on the next line, 2 is allowed throughout.
        EXPECT_NEAR(rawtransform::estimateJpegQuality(own[0], &own[1]), quality, quality >= 98 ? 2 : 0);
        EXPECT_NEAR(rawtransform::estimateJpegQuality(own[0], nullptr), quality, 2);
        // libjpeg's percentage for a quality: 25 gives 200, 50 gives 100, 75 gives 50 and 100
        // gives 0.
        const long scaling = quality < 50 ? 5000 / quality : 200 - 2 * quality;
        std::array<rawtransform::QuantTable, 2> other;
        // Dividing without adding 50 first is what rounds down: an entry of 11 at 50% becomes 5,
        // where libjpeg makes it 6. The limits keep entries within 1 to 255; at quality 100 the
        // scaling is 0 and every entry would otherwise be 0.
        for (int t = 0; t < 2; ++t)
            for (int i = 0; i < 64; ++i)
                other[t][i] = static_cast<uint16_t>(std::min(255L, std::max(1L, standard[t][i] * scaling / 100)));
        EXPECT_NEAR(rawtransform::estimateJpegQuality(other[0], &other[1]), quality, 2);
    }
}

TEST(ToolExif, OrientationAndSizeAreUpdatedInEitherByteOrder) {
    // IFD0: Orientation 6, ImageWidth SHORT 100, ImageLength LONG 50.
    std::vector<uint8_t> exif = exifWith({{0x0112, 3, 1, 6}, {0x0100, 3, 1, 100}, {0x0101, 4, 1, 50}});
    // The unchanged block is read first, so that the 1 expected after the update is known to come
    // from the update.
    EXPECT_EQ(rawtransform::exifOrientation(exif), 6);
    std::string problem;
    ASSERT_TRUE(rawtransform::updateExifForNewPixels(exif, 70000, 100, &problem)) << problem;
    EXPECT_EQ(rawtransform::exifOrientation(exif), 1);
    // The SHORT width could not hold 70000 and became a LONG.
    EXPECT_EQ(std::vector<uint8_t>(exif.begin() + 22, exif.begin() + 34), joinedBytes({le16(0x0100), le16(4), le32(1), le32(70000)}));
    // Entries start at 10, 22 and 34, so this is the third one. ImageLength was a LONG already and
    // only its value changes. The entries keep their places, though their tags aren't in ascending
    // order.
    EXPECT_EQ(std::vector<uint8_t>(exif.begin() + 34, exif.begin() + 46), joinedBytes({le16(0x0101), le16(4), le32(1), le32(100)}));

    // Big-endian, with the Exif IFD.
    std::vector<uint8_t> big = {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 2,
                                0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, 8, 0, 0,
                                0x87, 0x69, 0, 4, 0, 0, 0, 1, 0, 0, 0, 38,
                                0, 0, 0, 0,
                                0, 1, 0xa0, 0x02, 0, 3, 0, 0, 0, 1, 0x01, 0x00, 0, 0,
                                0, 0, 0, 0};
    ASSERT_TRUE(rawtransform::updateExifForNewPixels(big, 300, 200, &problem)) << problem;
    EXPECT_EQ(rawtransform::exifOrientation(big), 1);
    // The Exif IFD starts at 38, its only entry at 40 and that entry's value at 48. It held the
    // SHORT 256 and now holds 300 = 0x012c. In big-endian order a SHORT fills the first two bytes;
    // a LONG would read 00 00 01 2c.
    EXPECT_EQ(std::vector<uint8_t>(big.begin() + 48, big.begin() + 52), (std::vector<uint8_t>{0x01, 0x2c, 0, 0}));
}

// Damaged blocks are refused, untouched, without reading past their end
// (the sanitizer builds catch a read outside).
TEST(ToolExif, DamagedBlocksAreRefusedUntouched) {
    std::vector<uint8_t> entriesBeyondEnd = exifWith({{0x0112, 3, 1, 6}});
    // Byte 8 is the low byte of the entry count, right after the header.
    entriesBeyondEnd[8] = 200;  // 200 entries in a block of 26 bytes
    std::vector<uint8_t> cutShort = exifWith({{0x0112, 3, 1, 6}, {0x0100, 3, 1, 100}});
    // The whole block would be 10 + 24 + 4 = 38 bytes. The second entry runs from 22 to 34, so at
    // 30 it loses its value but keeps tag, type and count.
    cutShort.resize(30);
    const struct {
        const char *name;
        std::vector<uint8_t> block;
    } cases[] = {
        {"empty", {}},
        {"a header only", {'I', 'I', 42, 0}},
        {"no byte order", joinedBytes({{'I', 'M'}, le16(42), le32(8), le16(0), le32(0)})},
        {"not 42", joinedBytes({{'I', 'I'}, le16(43), le32(8), le16(0), le32(0)})},
        {"the IFD beyond the end", joinedBytes({{'I', 'I'}, le16(42), le32(0xfffffff0u), le16(0)})},
        {"the IFD inside the header", joinedBytes({{'I', 'I'}, le16(42), le32(2), le16(0)})},
        {"more entries than bytes", entriesBeyondEnd},
        {"the block cut inside an entry", cutShort},
        {"Orientation as a LONG", exifWith({{0x0112, 4, 1, 6}})},
        {"Orientation with two values", exifWith({{0x0112, 3, 2, 6}})},
        {"the Exif IFD beyond the end", exifWith({{0x8769, 4, 1, 0x7fffffff}})},
        {"the Exif IFD as a SHORT", exifWith({{0x8769, 3, 1, 8}})},
        {"the width as text", exifWith({{0x0100, 2, 4, 0}})},
    };
    // Several cases break just one rule. The SHORT pointer to the Exif IFD holds 8, an offset
    // inside the block, so only its type is wrong. The offset 0xfffffff0 lies so close to 2^32
    // that adding 16 in 32 bits would wrap to 0 and look valid.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Works on a copy, so that the block can be compared with the original after the refusal.
        // A partial update, such as a new Orientation before a bad width is found, would show up
        // there.
        std::vector<uint8_t> block = c.block;
        std::string problem;
        EXPECT_FALSE(rawtransform::updateExifForNewPixels(block, 10, 20, &problem));
        EXPECT_FALSE(problem.empty());
        EXPECT_EQ(block, c.block);
    }
}

TEST(ToolAtomicOutput, AFileIsReplacedOnlyWhenCompletelyWritten) {
    tooltest::ScratchDirectory dir;
    const std::string out = dir.file("out.png");
    tooltest::writeFile(out, {'o', 'l', 'd'});
    try {
        rawtransform::writeFileAtomically(out, [](FILE *f, std::string &error) {
            // Some bytes are written before the failure, so the test would notice if they went
            // straight into the existing file.
            fputs("half of it", f);
            error = "the encoder gave up";
            return false;
        });
        ADD_FAILURE() << "a failed writer was not reported";
    } catch (const Failure &failure) {
        // The writer's own text ends up in the message, after the path of the output.
        EXPECT_STREQ(failure.what(), (out + ": cannot write: the encoder gave up").c_str());
    }
    EXPECT_EQ(tooltest::readFile(out), (std::vector<uint8_t>{'o', 'l', 'd'}));
    // Listing the whole folder also catches a leftover under a name that the test can't know.
    EXPECT_EQ(tooltest::directoryEntries(dir.path()), std::vector<std::string>{"out.png"}) << "a temporary file was left";

    // fputs returns a non-negative number on success and EOF, which is negative, on failure.
    rawtransform::writeFileAtomically(out, [](FILE *f, std::string &) { return fputs("new", f) >= 0; });
    EXPECT_EQ(tooltest::readFile(out), (std::vector<uint8_t>{'n', 'e', 'w'}));
    EXPECT_EQ(tooltest::directoryEntries(dir.path()), std::vector<std::string>{"out.png"});
    struct stat info;
    ASSERT_EQ(stat(out.c_str(), &info), 0);
    // 0044 is read permission for group and others, and either bit is enough. With the common
    // umask 022 the file gets 0644 and passes; a umask that hides files from both, such as 077,
    // would fail this check.
    EXPECT_NE(info.st_mode & 0044, 0u) << "the output keeps the permissions the umask gives, not 0600";
}

TEST(ToolAtomicOutput, AFolderThatCannotHoldOutIsNamedWithWhatIsWrong) {
    tooltest::ScratchDirectory dir;
    // A regular file that the second case uses as if it were a folder.
    tooltest::writeFile(dir.file("plain"), {1});
    const struct {
        std::string out;
        std::string cause;
    } cases[] = {
        {dir.file("no/such/out.png"), "the folder " + dir.file("no/such") + " does not exist"},
        {dir.file("plain/out.png"), "a part of " + dir.file("plain") + " is not a folder"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.out);
        try {
            // The writer always succeeds, so a failure can only come from creating the file. The
            // message must tell a missing folder from a path that runs through a plain file.
            rawtransform::writeFileAtomically(c.out, [](FILE *, std::string &) { return true; });
            ADD_FAILURE() << "no failure";
        } catch (const Failure &failure) {
            EXPECT_NE(std::string(failure.what()).find(c.out + ": cannot create a file beside it: " + c.cause),
                      std::string::npos)
                << failure.what();
        }
    }
}

// The first pair differs in spelling but names one file; the second has equal contents but is two
// files. So neither the text of the path nor the bytes decide. A path that doesn't exist gives
// false instead of an error.
TEST(ToolAtomicOutput, SameFileIsRecognisedUnderAnotherName) {
    tooltest::ScratchDirectory dir;
    tooltest::writeFile(dir.file("a.png"), {1});
    tooltest::writeFile(dir.file("b.png"), {1});
    EXPECT_TRUE(rawtransform::sameExistingFile(dir.file("a.png"), dir.path() + "/./a.png"));
    EXPECT_FALSE(rawtransform::sameExistingFile(dir.file("a.png"), dir.file("b.png")));
    EXPECT_FALSE(rawtransform::sameExistingFile(dir.file("a.png"), dir.file("c.png")));
}

// The limit is 1 GiB of pixels, and the bitmaps hold their rows packed, so
// that the largest picture the decoders accept gets one: 16383 x 16383 RGBA8
// is 1,073,610,756 bytes, which with the stand-in's padded rows (65548
// bytes each) would pass 1 GiB. The pixels are not filled, so the block is
// reserved but never touched.
TEST(ToolBitmaps, APictureOfUpToAGibibyteOfPixelsGetsABitmap) {
    rawtransform::PluginSession session(rttest::pluginPath("RawTransform"), 1);
    standin::RawBitmapSibling::instance().setFillsNewPixels(false);
    {
        const rawtransform::ObjectRef bitmap = rawtransform::newBitmap(16383, 16383, 4, 8);
        // 16383 x 4 = 65532 bytes, the pixels of a row with nothing after them. The inner block
        // releases this bitmap before the next one is asked for.
        EXPECT_EQ(rawtransform::pixelRowsOf(bitmap.get()).stride, 16383u * 4);
    }
    // One column more than 16384 x 16384, which at four bytes a pixel is exactly 1 GiB: 16385 x
    // 16384 x 4 = 1,073,807,360 bytes, 65,536 over the limit.
    EXPECT_THROW(rawtransform::newBitmap(16385, 16384, 4, 8), Failure);
}

}  // namespace
