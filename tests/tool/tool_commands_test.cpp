// rawtransform as a user runs it: every command on 8- and 16-bit images of
// every colour type, results checked against the expected picture and
// against the plug-in driven through the host, bad input of every kind, a
// cancelled run, and the demo's gallery.
#include <gtest/gtest.h>
#include <math.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "host/class_declarations.h"
#include "tests/support/plugin_fixture.h"
#include "tests/support/flip_model.h"
#include "tests/tool/tool_fixture.h"

// Runs the tool as its users do and judges it by the files, text and exit status it leaves. Most
// picture tests follow one path: generated Samples become a PNG in a scratch folder, the tool
// turns it into OUT, and OUT is decoded back into Samples and compared for equality. Flips and
// right-angle turns are compared with models computed here, general turns and sizes with the
// plug-in loaded into the test process. A test that depends on a plug-in class first asks for it
// in a short session of its own. PluginThroughHost is opened only after that, and start() must
// come before its other calls and finish() after them.
extern char **environ;

namespace {

using tooltest::Samples;
using tooltest::ScratchDirectory;
using tooltest::ToolRun;
using tooltest::joined;
using tooltest::operator+;
using rttest::Region;

using xojocall::kRotateApply;
constexpr const char *kDestinationSize = xojocall::kRotateCalculateDestinationSize;

// The RawBitmapFormat the tool promises for each channel count, 8 and 16 bits.
int32_t promisedFormat(int32_t channels, int32_t bits) {
    // The first row is for 8 bits, the second for 16, and the column is the channel count less
    // one, so `channels` must be 1 to 4. Three channels at 16 bits read formats[1][2], which is
    // 10.
    const int32_t formats[2][4] = {{0, 1, 2, 5}, {8, 9, 10, 11}};
    return formats[bits == 8 ? 0 : 1][channels - 1];
}

std::string describe(const Samples &s) {
    return std::to_string(s.channels) + " channel(s), " + std::to_string(s.bits) + " bits";
}

// The images every command runs on: each colour type at both depths.
std::vector<Samples> everyColourType(int32_t width, int32_t height) {
    // Gives eight images in a fixed order: 1 to 4 channels at 8 bits, then 1 to 4 channels at 16.
    std::vector<Samples> all;
    for (int32_t bits : {8, 16})
        for (int32_t channels = 1; channels <= 4; ++channels)
            all.push_back(tooltest::patternSamples(width, height, channels, bits));
    return all;
}

// An all-zero picture of a new size that keeps the channel count and depth of `s`, so that it can
// be compared with pictures of the same kind. The width is widened to size_t before the product is
// taken, which keeps the multiplication out of 32-bit signed arithmetic.
Samples blankLike(const Samples &s, int32_t width, int32_t height) {
    Samples out = s;
    out.width = width;
    out.height = height;
    out.values.assign(static_cast<size_t>(width) * height * s.channels, 0);
    return out;
}

// The channel count comes from `from`, so `to` must have at least as many channels; a picture made
// by blankLike from the same source has.
void copyPixel(const Samples &from, int32_t fx, int32_t fy, Samples &to, int32_t tx, int32_t ty) {
    for (int32_t c = 0; c < from.channels; ++c) to.at(tx, ty, c) = from.at(fx, fy, c);
}

// The region a selection covers: it keeps the right and bottom edges it
// reaches and is cut to the image.
Region regionOf(const Samples &s, int32_t x, int32_t y, int32_t w, int32_t h) {
    // On a 7x5 image the selection 2,1,40,40 gives left 2, top 1, width min(42, 7) - 2 = 5 and
    // height min(41, 5) - 1 = 4. A start at or past the right or bottom edge is pulled back to
    // that edge, so the size comes out 0 and not negative. The position and size passed in must
    // not be negative.
    const int32_t left = std::min(x, s.width), top = std::min(y, s.height);
    return Region{left, top, std::min(x + w, s.width) - left, std::min(y + h, s.height) - top};
}

// The region of `s` flipped; into its own picture or in place. A pixel of
// samples is moved whole, so the tests' model of a flip serves here too.
Samples flipped(const Samples &s, int32_t type, Region r, bool inPlace) {
    // A sample takes four bytes in `values` whatever the picture's depth, so a pixel of four
    // channels is 16 bytes here at 8 bits as well as at 16. The byte model only has to move such
    // blocks and needs to know nothing of channels.
    const int32_t pixelBytes = s.channels * static_cast<int32_t>(sizeof(uint32_t));
    std::vector<uint8_t> bytes(s.values.size() * sizeof(uint32_t));
    // An empty vector may give a null data(), which memcpy must not be passed even for zero bytes;
    // the copy back below is guarded for the same reason.
    if (!bytes.empty()) memcpy(bytes.data(), s.values.data(), bytes.size());
    bytes = rttest::flippedBytes(bytes, s.width, pixelBytes, r, type);
    // The cut comes after the flip because `r` is given in the whole picture's coordinates and row
    // width. The flip stays within the region, so cutting it out afterwards leaves exactly the
    // flipped part.
    if (!inPlace) bytes = rttest::cutOut(bytes, s.width, pixelBytes, r);
    // The size chosen here must match the bytes about to be copied in: the full picture in place,
    // or the region's width times height otherwise.
    Samples out = inPlace ? s : blankLike(s, r.width, r.height);
    if (!bytes.empty()) memcpy(out.values.data(), bytes.data(), bytes.size());
    return out;
}

// A clockwise turn by a right angle.
Samples turned(const Samples &s, int32_t degrees) {
    // A quarter turn swaps the sides, so 7x5 becomes 5x7, while a half turn keeps them. `degrees`
    // must be 90, 180 or 270; for another value no branch below copies anything and the picture
    // stays zero.
    const bool sideways = degrees != 180;
    Samples out = blankLike(s, sideways ? s.height : s.width, sideways ? s.width : s.height);
    for (int32_t y = 0; y < out.height; ++y) {
        for (int32_t x = 0; x < out.width; ++x) {
            // Each output pixel looks up its source, so none is left out or written twice. For a
            // 7x5 source turned by 90, output (0,0) comes from (0,4), the bottom left corner;
            // turned by 270 it comes from (6,0), the top right corner.
            if (degrees == 90) copyPixel(s, y, s.height - 1 - x, out, x, y);
            if (degrees == 180) copyPixel(s, s.width - 1 - x, s.height - 1 - y, out, x, y);
            if (degrees == 270) copyPixel(s, s.width - 1 - y, x, out, x, y);
        }
    }
    return out;
}

// The plug-in driven as a Xojo program drives it, in this process.
class PluginThroughHost : public rttest::PluginTest {
public:
    PluginThroughHost() : PluginTest("RawTransform") {}
    // The base class is a test fixture and requires a test body; an empty one lets this class be
    // created as an ordinary object inside other tests.
    void TestBody() override {}
    // The test framework calls SetUp and TearDown only for the fixture of the running test, so an
    // object made by hand has to call them itself. The plug-in is loaded once SetUp has run.
    void start() {
        SetUp();
        loadPlugin();
    }
    void finish() { TearDown(); }

    // A RawBitmap of the promised format holding the samples.
    HostObject bitmapOf(const Samples &s) {
        // The caller owns the bitmap returned and must unlock it, as rotate() does.
        HostObject bitmap = bitmaps().create(s.width, s.height, promisedFormat(s.channels, s.bits));
        const RawBitmapRecord *rec = bitmaps().record(bitmap);
        for (int32_t y = 0; y < s.height; ++y)
            for (int32_t x = 0; x < s.width; ++x)
                for (int32_t c = 0; c < s.channels; ++c) {
                    // The address of a channel is the pixel's first byte plus the offset stored in
                    // the bitmap's own record. The order of the channels in memory is therefore
                    // taken from the format and not assumed here.
                    uint8_t *at = bitmaps().pixel(bitmap, x, y) + offsetOf(*rec, c);
                    if (s.bits == 8) {
                        *at = static_cast<uint8_t>(s.at(x, y, c));
                    } else {
                        // Two bytes are copied in the machine's own byte order. Using memcpy
                        // avoids treating a byte pointer as a uint16_t pointer, which would need
                        // suitable alignment.
                        const uint16_t v = static_cast<uint16_t>(s.at(x, y, c));
                        memcpy(at, &v, 2);
                    }
                }
        return bitmap;
    }
    // `like` supplies only the channel count and depth. The size is read from the bitmap's record,
    // because a turned result is usually larger than its source.
    Samples samplesOf(HostObject bitmap, const Samples &like) {
        const RawBitmapRecord *rec = bitmaps().record(bitmap);
        Samples s = blankLike(like, rec->width, rec->height);
        for (int32_t y = 0; y < s.height; ++y)
            for (int32_t x = 0; x < s.width; ++x)
                for (int32_t c = 0; c < s.channels; ++c) {
                    const uint8_t *at = bitmaps().pixel(bitmap, x, y) + offsetOf(*rec, c);
                    // At 8 bits the first byte is the whole value; at 16 bits it is overwritten by
                    // both bytes, in the same order in which bitmapOf stored them.
                    uint16_t v = at[0];
                    if (s.bits == 16) memcpy(&v, at, 2);
                    s.at(x, y, c) = v;
                }
        return s;
    }
    // Applies the plug-in's rotation to a bitmap made from `source` and reads the result back.
    // When Apply returns null, the Samples comes back as it was constructed, which is why the
    // caller checks the width before it compares.
    Samples rotate(const Samples &source, double angle, uint32_t color, int32_t method) {
        HostObject filter = host().createInstance("RotateEffectRaw");
        HostObject bitmap = bitmapOf(source);
        HostObject result = host().call<HostObject>(filter, kRotateApply, bitmap, angle, color, method);
        Samples out;
        if (result != nullptr) out = samplesOf(result, source);
        // The pixels have been copied out by now, so the result can be released. The source bitmap
        // and the filter are released on either path, with or without a result.
        if (result != nullptr) host().unlock(result);
        host().unlock(bitmap);
        host().unlock(filter);
        return out;
    }
    // `dw` and `dh` are handed straight to the plug-in, so they hold whatever it writes. The
    // caller presets them to see whether it wrote anything.
    void destinationSize(int32_t w, int32_t h, double angle, int32_t *dw, int32_t *dh) {
        HostObject filter = host().createInstance("RotateEffectRaw");
        host().call(filter, kDestinationSize, w, h, angle, dw, dh);
        host().unlock(filter);
    }

private:
    // Maps a sample's index to its byte offset in the pixel. With two channels the second sample
    // is alpha and not green, so it needs its own case; a grey value is found at the red offset.
    // `c` must be 0 to 3.
    static uint8_t offsetOf(const RawBitmapRecord &rec, int32_t c) {
        const uint8_t offsets[4] = {rec.redOffset, rec.greenOffset, rec.blueOffset, rec.alphaOffset};
        if (rec.channelCount == 2 && c == 1) return rec.alphaOffset;
        return offsets[c];
    }
};

// Answers false in three cases: the plug-in does not load, the class is unknown, or the class has
// no methods. The answer is put into a bool before the session is reset, because `cls` was
// obtained from that session's host.
bool pluginRegisters(const char *className) {
    standin::PluginSession session;
    if (!session.load(rttest::pluginPath("RawTransform"))) return false;
    standin::HostClass *cls = session.host().classNamed(className);
    const bool hasMethods = cls != nullptr && !cls->methods.empty();
    session.resetPlatform(true);
    return hasMethods;
}

// A macro and not a function, because a fatal assertion returns only from the function that
// contains it. Expanded in the test body, it ends the test itself.
#define REQUIRE_CLASS(name) ASSERT_TRUE(pluginRegisters(name)) << "the plug-in registers no methods of " << name

// Runs the tool on IN (written from `input`) and returns OUT as read back.
Samples runOn(const Samples &input, const std::vector<std::string> &options, ToolRun *run) {
    // Each run has a scratch directory of its own, so an OUT from an earlier run cannot pass for
    // this one's. OUT is decoded before the directory goes out of scope. `run` is filled in
    // whether or not the tool succeeded, and callers check its status before they trust the
    // picture.
    ScratchDirectory dir;
    tooltest::writeFile(dir.file("in.png"), tooltest::encodePng(input));
    *run = tooltest::runTool(options + std::vector<std::string>{dir.file("in.png"), dir.file("out.png")});
    return tooltest::decodePngFile(dir.file("out.png"));
}

// The picture must not depend on how the work is carried out, so the same result is expected by
// default, with --sync and with three threads.
const std::vector<std::vector<std::string>> kRunModes = {{}, {"--sync"}, {"--threads", "3"}};

// Seven cases on eight images in three modes make 168 runs. The sides 7 and 5 are odd, so a middle
// column or row has to stay in place, and unequal, so mixing up the axes shows.
TEST(ToolCommands, FlipsEveryColourTypeAtBothDepths) {
    REQUIRE_CLASS("FlipEffectRaw");
    const struct {
        std::vector<std::string> options;
        int32_t type;
        int32_t select[4];  // width 0: no selection
        bool inPlace;
    } cases[] = {
        {{"flip"}, 0, {0, 0, 0, 0}, false},
        {{"flip", "--type", "vertical"}, 1, {0, 0, 0, 0}, false},
        {{"flip", "--type", "both"}, 2, {0, 0, 0, 0}, false},
        {{"flip", "--select", "1,1,3,2"}, 0, {1, 1, 3, 2}, false},
        {{"flip", "--type", "both", "--select", "2,1,40,40"}, 2, {2, 1, 40, 40}, false},
        {{"flip", "--type", "vertical", "--select", "2,1,4,4", "--in-place"}, 1, {2, 1, 4, 4}, true},
        {{"flip", "--select", "0,0,7,5", "--in-place"}, 0, {0, 0, 7, 5}, true},
    };
    for (const Samples &input : everyColourType(7, 5)) {
        for (const auto &c : cases) {
            for (const auto &mode : kRunModes) {
                SCOPED_TRACE(describe(input) + ": " + joined(c.options + mode));
                // A selection width of 0 stands for no selection, and the whole picture is then
                // the region.
                const Region region = c.select[2] == 0 ? Region{0, 0, input.width, input.height}
                                                       : regionOf(input, c.select[0], c.select[1], c.select[2], c.select[3]);
                ToolRun run;
                const Samples out = runOn(input, c.options + mode, &run);
                ASSERT_EQ(run.status, 0) << run.err;
                // A flip that succeeds must also be silent: a stray warning fails the test even
                // when the picture is right.
                EXPECT_EQ(run.err, "");
                EXPECT_EQ(out, flipped(input, c.type, region, c.inPlace));
            }
        }
    }
}

TEST(ToolCommands, TurnsByRightAnglesExactly) {
    REQUIRE_CLASS("RotateEffectRaw");
    // Angles outside one turn must fold back into it: -90 + 360 is 270, and 450 - 360 is 90.
    const struct {
        const char *angle;
        int32_t degrees;
    } cases[] = {{"90", 90}, {"180", 180}, {"270", 270}, {"-90", 270}, {"450", 90}};
    for (const Samples &input : everyColourType(7, 5)) {
        for (const auto &c : cases) {
            for (const auto &mode : kRunModes) {
                SCOPED_TRACE(describe(input) + ": rotate " + c.angle + " " + joined(mode));
                ToolRun run;
                const Samples out = runOn(input, std::vector<std::string>{"rotate", "--angle", c.angle} + mode, &run);
                ASSERT_EQ(run.status, 0) << run.err;
                // The pictures must be equal sample for sample, with no tolerance, since a right
                // angle only moves pixels and mixes none.
                EXPECT_EQ(out, turned(input, c.degrees));
            }
        }
    }
}

// Rec. 601 luma of a Color word, rounded, in red, green and blue; its alpha kept.
uint32_t greyOf(uint32_t color) {
    // Adding 500 before the division by 1000 rounds to the nearest value. For 0x00e0a030 the sum
    // is 66976 + 93920 + 5472 = 166368, which gives 166 or 0xa6, and so the word 0x00a6a6a6. White
    // gives exactly 255, so the luma fits a byte and the multiplication by 0x010101 copies it into
    // three bytes without a carry.
    const uint32_t luma = (299 * ((color >> 16) & 0xff) + 587 * ((color >> 8) & 0xff) + 114 * (color & 0xff) + 500) / 1000;
    return (color & 0xff000000u) | luma * 0x010101u;
}

TEST(ToolCommands, GeneralTurnsEqualThePluginsResultThroughTheHost) {
    REQUIRE_CLASS("RotateEffectRaw");
    // The top byte of `color` runs opposite to the alpha on the command line: #3070C080 has alpha
    // 0x80 and becomes 0x7f3070c0, as 255 - 128 = 127. A background without alpha is opaque and
    // gets 0x00, while #10203000 is fully transparent and gets 0xff. Method 0 is nearest and 1 is
    // blend; the first row shows what is expected when neither option is given.
    const struct {
        std::vector<std::string> options;
        double angle;
        uint32_t color;
        int32_t method;
    } cases[] = {
        {{"--angle", "30"}, 30, 0xff000000u, 0},
        {{"--angle", "30", "--method", "blend", "--background", "#E0A030"}, 30, 0x00e0a030u, 1},
        {{"--angle", "-45", "--method", "nearest", "--background", "#3070C080"}, -45, 0x7f3070c0u, 0},
        {{"--angle", "45", "--method", "blend", "--background", "#10203000"}, 45, 0xff102030u, 1},
        {{"--angle", "0"}, 0, 0, 0},
    };
    PluginThroughHost plugin;
    plugin.start();
    for (const Samples &input : everyColourType(9, 6)) {
        for (const auto &c : cases) {
            // A grey image is given the colour's grey, as the plug-in takes
            // the red byte of the Color for grey.
            const uint32_t color = input.channels <= 2 ? greyOf(c.color) : c.color;
            // Computed once for each image and case, outside the loop over the modes, so that all
            // three runs of the tool are held to the same picture.
            const Samples expected = plugin.rotate(input, c.angle, color, c.method);
            // Stops when the plug-in gave no result, which would otherwise make the comparison
            // below meaningless.
            ASSERT_NE(expected.width, 0);
            for (const auto &mode : kRunModes) {
                SCOPED_TRACE(describe(input) + ": rotate " + joined(c.options + mode));
                ToolRun run;
                const Samples out = runOn(input, std::vector<std::string>{"rotate"} + c.options + mode, &run);
                ASSERT_EQ(run.status, 0) << run.err;
                EXPECT_EQ(out, expected);
            }
        }
    }
    plugin.finish();
}

TEST(ToolCommands, SizeAnswersAsCalculateDestinationSize) {
    REQUIRE_CLASS("RotateEffectRaw");
    // The sizes round up: 100x50 at 30 degrees spans 86.6 + 25 = 111.6 by 50 + 43.3 = 93.3 and is
    // printed as 112x94. An empty picture still gives 1x1. A null `printed` means that the row is
    // compared with the plug-in alone.
    const struct {
        const char *size, *angle, *printed;
        int32_t w, h;
        double degrees;
    } cases[] = {
        {"100x50", "30", "112x94\n", 100, 50, 30}, {"100x50", "45", "107x107\n", 100, 50, 45},
        {"100x50", "90", "50x100\n", 100, 50, 90}, {"100x50", "-180", "100x50\n", 100, 50, -180},
        {"0x0", "45", "1x1\n", 0, 0, 45},          {"640x480", "12.5", nullptr, 640, 480, 12.5},
    };
    PluginThroughHost plugin;
    plugin.start();
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.size) + " at " + c.angle);
        // Preset to a size that cannot occur, so that a call which writes nothing shows up as
        // -1x-1 instead of passing by chance.
        int32_t w = -1, h = -1;
        plugin.destinationSize(c.w, c.h, c.degrees, &w, &h);
        const ToolRun run = tooltest::runTool({"size", "--angle", c.angle, c.size});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, std::to_string(w) + "x" + std::to_string(h) + "\n");
        // The fixed text guards against the tool and the plug-in drifting together, which
        // comparing one with the other would not show.
        if (c.printed != nullptr) {
            EXPECT_EQ(run.out, c.printed);
        }
    }
    plugin.finish();
}

// A bad run: its exit status, one line on standard error naming the file
// and the cause, OUT as it was and no file left beside it.
TEST(ToolCommands, BadInputIsNamedAndLosesNothing) {
    ScratchDirectory dir;
    const Samples image = tooltest::patternSamples(6, 4, 3, 8);
    const std::string in = dir.file("in.png"), out = dir.file("out.png"), text = dir.file("notes.txt");
    tooltest::writeFile(in, tooltest::encodePng(image));
    tooltest::writeFile(text, {'h', 'e', 'l', 'l', 'o', '\n'});
    std::vector<uint8_t> truncated = tooltest::encodePng(image);
    // A PNG ends with an IEND chunk of 12 bytes, so cutting 20 removes it and reaches into the
    // chunk before it.
    truncated.resize(truncated.size() - 20);
    tooltest::writeFile(dir.file("truncated.png"), truncated);
    // A header that claims 30000 x 30000 RGBA at 16 bits: 6.7 GiB of pixels.
    tooltest::writeFile(dir.file("huge.png"), tooltest::encodePngRaw(30000, 30000, 6, 16, {}));
    // A plug-in that loads but registers neither transformation class, which tells that failure
    // apart from a file that cannot be loaded at all.
    const std::string probe = rttest::pluginPath("GlueProbe");
    REQUIRE_CLASS("FlipEffectRaw");
    REQUIRE_CLASS("RotateEffectRaw");
    // Status 2 is for a command line that cannot be understood, 1 for a failure once the work is
    // under way. "30deg" is no number and gives 2, whereas "inf" and "nan" are accepted as numbers
    // and refused by Apply, which gives 1. The selection 6,0,2,2 begins exactly at the width of 6,
    // the first column outside. Another spelling of IN's path as OUT is refused, unlike the
    // identical path given twice.
    const struct {
        std::vector<std::string> args;
        int status;
        std::string names;  // the file the line must name
        std::string cause;
    } cases[] = {
        {{"flip", dir.file("missing.png"), out}, 1, dir.file("missing.png"), "cannot open: No such file or directory"},
        {{"flip", text, out}, 1, text, "not a PNG file"},
        {{"rotate", "--angle", "30", dir.file("truncated.png"), out}, 1, dir.file("truncated.png"), "damaged PNG"},
        {{"flip", dir.file("huge.png"), out}, 1, dir.file("huge.png"), "image too large"},
        {{"flip", "--type", "sideways", in, out}, 2, "--type", "'sideways' is not one of"},
        {{"rotate", "--angle", "30deg", in, out}, 2, "--angle", "'30deg' is not a number"},
        {{"flip", "--threads", "-2", in, out}, 2, "--threads", "is not a whole number"},
        {{"flip", in}, 2, "flip", "takes two files, IN and OUT"},
        {{"flip", "--plugin", dir.file("none.so"), in, out}, 1, dir.file("none.so"), "cannot load the plug-in"},
        {{"flip", "--plugin", text, in, out}, 1, text, "cannot load the plug-in"},
        {{"flip", "--plugin", probe, in, out}, 1, probe, "does not register class FlipEffectRaw"},
        {{"rotate", "--angle", "1", "--plugin", probe, in, out}, 1, probe, "does not register class RotateEffectRaw"},
        {{"rotate", "--angle", "inf", in, out}, 1, in, "returned nil (errorCode 14: the angle is not finite)"},
        {{"rotate", "--angle", "nan", "--sync", in, out}, 1, in, "returned nil (errorCode 14"},
        {{"flip", "--select", "6,0,2,2", in, out}, 1, in, "the selection 6,0,2,2 lies outside the 6x4 image"},
        {{"flip", in, dir.path() + "/./in.png"}, 1, dir.path() + "/./in.png", "is the input"},
        {{"flip", in, dir.file("no/such/dir.png")}, 1, dir.file("no/such/dir.png"), "cannot create a file beside it"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(joined(c.args));
        // OUT is written afresh for each case, so one case cannot hide what another did to it. Its
        // content is no PNG, so even a valid picture written there would be noticed.
        tooltest::writeFile(out, {'k', 'e', 'e', 'p'});
        const std::vector<uint8_t> inBefore = tooltest::readFile(in);
        const ToolRun run = tooltest::runTool(c.args);
        EXPECT_EQ(run.status, c.status) << run.err;
        ASSERT_FALSE(run.err.empty());
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_EQ(run.err.rfind("rawtransform: ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find(c.names), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(c.cause), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(tooltest::readFile(out), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
        EXPECT_EQ(tooltest::readFile(in), inBefore);
        // The five are in.png, notes.txt, truncated.png, huge.png and out.png; a temporary file
        // left behind would make a sixth. A case that adds a file to this folder has to change the
        // count.
        EXPECT_EQ(tooltest::directoryEntries(dir.path()).size(), 5u) << "a file was left beside OUT";
    }
}

// A turn whose result passes what one bitmap holds (1 GiB of pixels) is
// refused from IN's header, with the bytes it needs: the files below are
// headers with no image data, which decoding would call damaged. A palette
// counts as RGB, as RGBA with a tRNS chunk; a right angle needs no more
// than IN, and is not refused here.
TEST(ToolCommands, ATurnNoBitmapCanHoldIsRefusedBeforeDecoding) {
    REQUIRE_CLASS("RotateEffectRaw");
    ScratchDirectory dir;
    // At 11000 a side, IN takes 968000000 bytes and fits into 1 GiB, but turned by 30 degrees it
    // becomes 15027x15027, or 1806485832 bytes at 8 per pixel. At 13000 the turn gives
    // 17759x17759: 946146243 bytes at 3 per pixel still fit, 1261528324 at 4 do not. The palette's
    // transparency alone therefore decides between the last two rows.
    const struct {
        uint32_t side;
        int colourType, depth;
        bool transparency;
        const char *angle;
        int bytesPerPixel;  // 0: not refused
    } cases[] = {
        {11000, 6, 16, false, "30", 8},
        {11000, 6, 16, false, "-30", 8},
        {11000, 6, 16, false, "90", 0},
        {13000, 3, 8, false, "30", 0},
        {13000, 3, 8, true, "30", 4},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.side) + ", colour type " + std::to_string(c.colourType) +
                     (c.transparency ? " with tRNS" : "") + ", " + c.angle + " degrees");
        const std::string in = dir.file("header.png");
        // Colour type 3 needs a palette, so those rows get one entry of three bytes, and the
        // transparent one a single alpha byte as well. The other rows pass both as empty.
        tooltest::writeFile(in, tooltest::encodePngRaw(c.side, c.side, c.colourType, c.depth, {},
                                                       c.colourType == 3 ? std::vector<uint8_t>{1, 2, 3} : std::vector<uint8_t>{},
                                                       c.transparency ? std::vector<uint8_t>{0} : std::vector<uint8_t>{}));
        const ToolRun run = tooltest::runTool({"rotate", "--angle", c.angle, in, dir.file("out.png")});
        // Both outcomes end with status 1 and no OUT, so only the message tells a refusal by size
        // from a failed decoding.
        EXPECT_EQ(run.status, 1);
        EXPECT_FALSE(tooltest::fileExists(dir.file("out.png")));
        if (c.bytesPerPixel == 0) {
            // The size check let the header through, and decoding then failed on the absent image
            // data. This message proves that the turn was not refused for its size.
            EXPECT_NE(run.err.find("damaged PNG"), std::string::npos) << run.err;
            continue;
        }
        const std::string side = std::to_string(c.side);
        // The expected size comes from the tool's own size command, which another test compares
        // with the plug-in, so no rounding rule is repeated here.
        const ToolRun size = tooltest::runTool({"size", "--angle", c.angle, side + "x" + side});
        ASSERT_EQ(size.status, 0) << size.err;
        // Drops the line's newline, leaving WxH both to be split at the x and to be put into the
        // expected message.
        const std::string result = size.out.substr(0, size.out.size() - 1);
        const size_t cross = result.find('x');
        const uint64_t bytes = std::stoull(result.substr(0, cross)) * std::stoull(result.substr(cross + 1)) * c.bytesPerPixel;
        // The whole message is compared, so any change of its wording has to be made here too. The
        // MiB figure is rounded up by adding one less than a MiB before the shift: 1806485832
        // bytes become 1723 MiB.
        EXPECT_EQ(run.err, "rawtransform: " + in + ": turned by " + c.angle + " degrees, the " + side + "x" + side +
                               " picture becomes " + result + " pixels of " + std::to_string(c.bytesPerPixel) +
                               " bytes, " + std::to_string(bytes) + " bytes (" + std::to_string((bytes + (1 << 20) - 1) >> 20) +
                               " MiB); a bitmap of this 32-bit process holds at most 1024 MiB, as IN's and the result's "
                               "must both fit into its 4 GiB of addresses beside the program, so RotateEffectRaw.Apply "
                               "would return nil (errorCode 18); nothing was decoded\n");
    }
}

TEST(ToolCommands, TheSamePathTwiceReplacesTheInputOnPurpose) {
    REQUIRE_CLASS("FlipEffectRaw");
    ScratchDirectory dir;
    const Samples image = tooltest::patternSamples(6, 4, 4, 16);
    tooltest::writeFile(dir.file("a.png"), tooltest::encodePng(image));
    const ToolRun run = tooltest::runTool({"flip", dir.file("a.png"), dir.file("a.png")});
    ASSERT_EQ(run.status, 0) << run.err;
    // The expected picture is computed from the samples in memory, since the file they were
    // written to has been replaced by now.
    EXPECT_EQ(tooltest::decodePngFile(dir.file("a.png")), flipped(image, 0, Region{0, 0, 6, 4}, false));
    // Only the replaced file may remain, with no temporary file or copy of the old picture beside
    // it.
    EXPECT_EQ(tooltest::directoryEntries(dir.path()), std::vector<std::string>{"a.png"});
}

// Starts the tool with its job held, interrupts it once the job is there,
// and returns its exit status and standard error.
ToolRun interruptHeldJob(const std::vector<std::string> &args) {
    return tooltest::runToolSignalledAt(args, "job held until interrupted\n", SIGINT);
}

TEST(ToolCommands, InterruptCancelsTheJobAndLeavesOutUntouched) {
    const struct {
        const char *className;
        std::vector<std::string> options;
    } cases[] = {
        {"FlipEffectRaw", {"flip", "--type", "both"}},
        {"FlipEffectRaw", {"flip", "--select", "1,1,3,3", "--in-place"}},
        {"RotateEffectRaw", {"rotate", "--angle", "33", "--method", "blend"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(joined(c.options));
        // Asked for in each round because the cases need different classes.
        REQUIRE_CLASS(c.className);
        ScratchDirectory dir;
        tooltest::writeFile(dir.file("in.png"), tooltest::encodePng(tooltest::patternSamples(64, 48, 4, 8)));
        tooltest::writeFile(dir.file("out.png"), {'k', 'e', 'e', 'p'});
        const ToolRun run = interruptHeldJob(c.options + std::vector<std::string>{
                                                 "--test-hold-job-until-interrupt", dir.file("in.png"), dir.file("out.png")});
        // 130 is 128 plus 2, the number of SIGINT, as a shell reports a program ended by that
        // signal.
        EXPECT_EQ(run.status, 130) << run.err;
        EXPECT_NE(run.err.find(dir.file("out.png") + ": interrupted"), std::string::npos) << run.err;
        EXPECT_EQ(tooltest::readFile(dir.file("out.png")), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
        // IN and OUT alone: the cancelled run must remove any file it had begun.
        EXPECT_EQ(tooltest::directoryEntries(dir.path()).size(), 2u);
    }
}

TEST(ToolCommands, DemoWritesEveryTransformationAndTheGallery) {
    REQUIRE_CLASS("FlipEffectRaw");
    REQUIRE_CLASS("RotateEffectRaw");
    ScratchDirectory dir;
    const std::string out = dir.file("gallery");
    const ToolRun run = tooltest::runTool({"demo", out});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, out + "/index.html\n");
    const std::vector<uint8_t> html = tooltest::readFile(out + "/index.html");
    const std::string page(html.begin(), html.end());
    // Thirteen pictures, each expected at both depths under the name stem-8.png or stem-16.png.
    const char *stems[] = {"card", "flip-horizontal", "flip-vertical", "flip-both", "flip-selection-new",
                           "flip-selection-in-place", "rotate-90", "rotate-180", "rotate-270", "rotate-30-nearest",
                           "rotate-30-blend", "rotate-45-nearest", "rotate-45-blend"};
    for (int32_t bits : {8, 16}) {
        // The card is the picture that the others are made from. It is read back from the gallery,
        // so the expected results below rest on what the demo wrote and not on a second copy of
        // its drawing.
        const Samples card = tooltest::decodePngFile(out + "/card-" + std::to_string(bits) + ".png");
        ASSERT_EQ(card.bits, bits);
        ASSERT_EQ(card.channels, 4);
        for (const char *stem : stems) {
            const std::string file = std::string(stem) + "-" + std::to_string(bits) + ".png";
            SCOPED_TRACE(file);
            const Samples image = tooltest::decodePngFile(out + "/" + file);
            EXPECT_EQ(image.bits, bits);
            // The page must state each picture's real width and height, so the text searched for
            // is built from the decoded file.
            EXPECT_NE(page.find("src=\"" + file + "\" width=\"" + std::to_string(image.width) + "\" height=\"" +
                                std::to_string(image.height) + "\""),
                      std::string::npos);
        }
        const auto at = [&](const char *stem) {
            return tooltest::decodePngFile(out + "/" + stem + "-" + std::to_string(bits) + ".png");
        };
        const Region whole{0, 0, card.width, card.height};
        EXPECT_EQ(at("flip-horizontal"), flipped(card, 0, whole, false));
        EXPECT_EQ(at("flip-vertical"), flipped(card, 1, whole, false));
        EXPECT_EQ(at("flip-both"), flipped(card, 2, whole, false));
        // Both pictures flip the same 100x70 selection at 10,10. The new one holds the region
        // alone; the one in place keeps the card's size and everything around the region.
        EXPECT_EQ(at("flip-selection-new"), flipped(card, 0, regionOf(card, 10, 10, 100, 70), false));
        EXPECT_EQ(at("flip-selection-in-place"), flipped(card, 0, regionOf(card, 10, 10, 100, 70), true));
        // Right angles have an exact model to compare with. The turns by 30 and 45 degrees are
        // checked in this test only for their depth and their entry in the page.
        EXPECT_EQ(at("rotate-90"), turned(card, 90));
        EXPECT_EQ(at("rotate-180"), turned(card, 180));
        EXPECT_EQ(at("rotate-270"), turned(card, 270));
    }
}

}  // namespace
