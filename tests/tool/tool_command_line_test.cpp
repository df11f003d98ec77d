// rawtransform's command line as people type it: the common options before
// the command, options that do not apply to the command or to OUT's format,
// numbers as people write them, a terminal or a closed pipe as OUT; several
// files into a folder, and the input's times kept.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>

#include "tests/support/plugin_fixture.h"
#include "tests/tool/tool_fixture.h"

namespace {

using tooltest::ScratchDirectory;
using tooltest::ToolRun;
using tooltest::joined;
using tooltest::operator+;

// What OUT holds before a run; finding it again afterwards shows that the tool did not replace the
// file.
std::vector<uint8_t> keep() { return {'k', 'e', 'e', 'p'}; }

// A small picture and an OUT of each format holding "keep".
struct Files {
    // `dir` must stay the first member: members are initialised in the order they are declared,
    // and the paths below are made from it.
    ScratchDirectory dir;
    std::string in = dir.file("in.png"), png = dir.file("out.png"), jpeg = dir.file("out.jpg");
    Files() {
        tooltest::writeFile(in, tooltest::encodePng(tooltest::patternSamples(6, 4, 4, 8)));
        tooltest::writeFile(png, keep());
        tooltest::writeFile(jpeg, keep());
    }
};

// The cases share one OUT and run in order. The flip writes it first and the rotation after it,
// and the remaining cases name no OUT, so the check after the loop sees the rotated picture.
TEST(ToolCommandLineConventions, CommonOptionsMayComeBeforeTheCommand) {
    Files f;
    const std::string plugin = rttest::pluginPath("RawTransform");
    const struct {
        std::vector<std::string> args;
        std::string out;  // what standard output starts with
        std::string err;  // what standard error holds ("": nothing)
    } cases[] = {
        {{"--verbose", "flip", f.in, f.png}, "", ", flip "},
        {{"--threads", "2", "--sync", "rotate", "--angle", "90", f.in, f.png}, "", ""},
        {{"--plugin=" + plugin, "--verbose", "size", "--angle", "90", "100x50"}, "50x100\n", "plug-in " + plugin},
        {{"--verbose", "size", "--help"}, "usage: rawtransform size", ""},
        // The golden check is a command too.
        {{"--plugin=" + plugin, "--verbose", "check"}, "plug-in: " + plugin + " (as built)", ""},
        {{"help", "check"}, "usage: rawtransform check", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(joined(c.args));
        const ToolRun run = tooltest::runTool(c.args);
        EXPECT_EQ(run.status, 0) << run.err;
        // rfind with position 0 can match only at the start, so this asks whether the output
        // begins with c.out. An empty c.out would match any output, which is why that case is
        // compared in full below.
        EXPECT_EQ(run.out.rfind(c.out, 0), 0u) << run.out;
        if (c.out.empty()) {
            EXPECT_EQ(run.out, "");
        }
        if (!c.err.empty()) {
            EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
        } else {
            EXPECT_EQ(run.err, "");
        }
    }
    // The input is 6 x 4, so a quarter turn is 4 wide, while the flip before it left a picture 6
    // wide.
    EXPECT_EQ(tooltest::decodePngFile(f.png).width, 4) << "the quarter turn was written";
}

// Every option that would be ignored is refused with the usage status, before
// any work: OUT keeps what it held.
TEST(ToolCommandLineConventions, AnOptionThatDoesNotApplyIsRefused) {
    // One set of files serves all the refusals: since none may write, a case that did would also
    // show in those after it.
    Files f;
    const struct {
        std::vector<std::string> args;
        const char *cause;
    } cases[] = {
        {{"flip", "--quality", "80", f.in, f.png}, "--quality applies to flip only with a JPEG OUT"},
        {{"rotate", "--angle", "30", "--quality", "80", "--format", "png", f.in, f.jpeg}, "--quality applies to rotate only with a JPEG OUT"},
        {{"flip", "--compression", "5", f.in, f.jpeg}, "--compression applies to flip only with a PNG OUT"},
        {{"rotate", "--angle", "30", "--compression", "5", f.in, f.jpeg}, "--compression applies to rotate only with a PNG OUT"},
        {{"flip", "--background", "red", f.in, f.png}, "--background applies to flip only with a JPEG OUT"},
        {{"size", "--sync", "--angle", "30", "10x10"}, "--sync is not an option of size"},
        {{"--sync", "size", "--angle", "30", "10x10"}, "--sync is not an option of size"},
        {{"--threads", "2", "size", "--angle", "30", "10x10"}, "--threads is not an option of size"},
        {{"--type", "vertical", "flip", f.in, f.png}, "--type is an option of flip: give it after the command"},
        {{"--angle", "30", "rotate", f.in, f.png}, "--angle is an option of rotate and size: give it after the command"},
        {{"--bogus", "flip", f.in, f.png}, "--bogus is not an option"},
        {{"--verbose"}, "no command given"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(joined(c.args));
        const ToolRun run = tooltest::runTool(c.args);
        // Status 2 is the usage status; a run that starts and then fails ends with 1.
        EXPECT_EQ(run.status, 2) << run.err;
        EXPECT_NE(run.err.find(c.cause), std::string::npos) << run.err;
        // Both files are compared whichever one the case names as OUT, and for the size cases,
        // which name neither.
        EXPECT_EQ(tooltest::readFile(f.png), keep());
        EXPECT_EQ(tooltest::readFile(f.jpeg), keep());
    }
    // Where they apply, they are taken.
    for (const std::vector<std::string> &args : std::vector<std::vector<std::string>>{
             {"flip", "--background", "red", "--quality", "80", f.in, f.jpeg},
             {"rotate", "--angle", "30", "--background", "red", "--compression", "5", f.in, f.png},
             {"flip", "--format", "jpeg", "--quality", "80", f.in, f.png}}) {
        // These runs do write, so they come after the refusals. The last one names a .png file but
        // asks for --format jpeg, and --quality is taken: the format given decides, not the file's
        // ending. The refusal of --quality with --format png and a .jpg name is its counterpart.
        SCOPED_TRACE(joined(args));
        const ToolRun run = tooltest::runTool(args);
        EXPECT_EQ(run.status, 0) << run.err;
    }
    // Where the picture leaves it nothing to do, a warning says so.
    const struct {
        // 3 channels are colour without alpha, 1 is grey and 2 is grey with alpha; the last two
        // get the same --sampling warning.
        int channels;
        std::vector<std::string> options;
        std::string warning;
    } unused[] = {
        {3, {"--background", "red"}, "warning: --background: " + f.in + " has no alpha channel, so nothing is flattened onto it"},
        {1, {"--sampling", "420"}, "warning: --sampling: " + f.in + " is grey, and a grey JPEG has no colour to sample"},
        {2, {"--sampling", "444"}, "warning: --sampling: " + f.in + " is grey, and a grey JPEG has no colour to sample"},
    };
    for (const auto &c : unused) {
        SCOPED_TRACE(joined(c.options));
        // IN is written anew with the case's channel count. OUT is a JPEG, so the options do apply
        // to the format and only the picture makes them idle.
        tooltest::writeFile(f.in, tooltest::encodePng(tooltest::patternSamples(6, 4, c.channels, 8)));
        const ToolRun run = tooltest::runTool(std::vector<std::string>{"flip"} + c.options + std::vector<std::string>{f.in, f.jpeg});
        // A warning leaves the run a success, unlike the refusals above with status 2.
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.err.find(c.warning), std::string::npos) << run.err;
    }
}

// Many of the refused spellings are ones the C library would take: strtod reads 0x10 as 16 and
// 0x1p3 as 8, and strtol skips a leading blank. The twenty nines are more than 64 bits hold, and
// 1e30 and -1e7 are proper numbers beyond the limit on either side.
TEST(ToolCommandLineConventions, NumbersAreDecimalAndWithinReason) {
    Files f;
    const struct {
        std::vector<std::string> options;
        const char *cause;
    } refused[] = {
        {{"flip", "--threads", "0x10"}, "--threads: '0x10' is not a whole number from 1 to 256"},
        {{"flip", "--threads", "1e1"}, "--threads: '1e1'"},
        {{"flip", "--threads", " 4"}, "--threads: ' 4'"},
        {{"flip", "--threads", "4 "}, "--threads: '4 '"},
        {{"flip", "--threads", "99999999999999999999"}, "--threads: '99999999999999999999'"},
        {{"flip", "--compression", "0x5"}, "--compression: '0x5'"},
        {{"flip", "--select", "0x1,0,2,2"}, "--select X: '0x1'"},
        {{"rotate", "--angle", "0x10"}, "--angle: '0x10' is not a number of degrees"},
        {{"rotate", "--angle", "0x1p3"}, "--angle: '0x1p3'"},
        {{"rotate", "--angle", "1e30"}, "--angle: '1e30' is beyond the 1000000 degrees"},
        {{"rotate", "--angle", "-1e7"}, "--angle: '-1e7' is beyond"},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(joined(c.options));
        const ToolRun run = tooltest::runTool(c.options + std::vector<std::string>{f.in, f.png});
        EXPECT_EQ(run.status, 2) << run.err;
        EXPECT_NE(run.err.find(c.cause), std::string::npos) << run.err;
    }
    // A point at either end, a plus sign, an exponent in either case, and the limit of 1000000
    // itself are all taken.
    for (const char *angle : {"30.", "+90", "-45.5", "1e2", "2.5E1", ".5", "1000000"}) {
        SCOPED_TRACE(angle);
        const ToolRun run = tooltest::runTool({"size", "--angle", angle, "10x10"});
        EXPECT_EQ(run.status, 0) << run.err;
    }
    // A reader that stopped at the "e" would turn by 1 degree and print another size, so the two
    // outputs must agree.
    const ToolRun run = tooltest::runTool({"size", "--angle", "1e2", "100x50"});
    EXPECT_EQ(run.out, tooltest::runTool({"size", "--angle", "100", "100x50"}).out);
}

// As gzip refuses to write compressed data to a terminal, or to read it
// from one (where the tool would wait for a picture typed in).
TEST(ToolCommandLineConventions, APictureIsNotWrittenToATerminal) {
    // Without script the test is skipped, not failed, as the machine then has no means to run it.
    if (access("/usr/bin/script", X_OK) != 0) GTEST_SKIP() << "no script(1) to give the tool a terminal";
    Files f;
    const struct {
        std::string in, out, message;
    } cases[] = {
        {f.in, "-", "standard output: is a terminal; the tool writes no PNG to one"},
        {f.in, "/dev/tty", "/dev/tty: is a terminal; the tool writes no PNG to one"},
        {"-", f.png, "standard input: is a terminal; the tool reads no picture from one"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.in + " " + c.out);
        const std::string command = tooltest::toolPath() + " flip " + c.in + " " + c.out;
        // script runs the command on a terminal of its own: -c gives the command, -e passes on its
        // exit status, -q leaves out script's own messages and -f flushes after each write. What
        // the terminal shows is recorded in the typescript file, so the tool's message is looked
        // for there and not in run.err.
        const ToolRun run = tooltest::runProgram("/usr/bin/script", {"-qefc", command, f.dir.file("typescript")});
        EXPECT_EQ(run.status, 1) << run.out << run.err;
        const std::vector<uint8_t> bytes = tooltest::readFile(f.dir.file("typescript"));
        const std::string terminal(bytes.begin(), bytes.end());
        EXPECT_NE(terminal.find(c.message), std::string::npos) << terminal;
        // Every PNG file begins with these four bytes.
        EXPECT_EQ(terminal.find("\x89PNG"), std::string::npos) << "no PNG reached the terminal";
        EXPECT_EQ(tooltest::readFile(f.png), keep());
    }
}

// `rawtransform flip in.png - | head -c 1` ends as a filter whose reader has
// gone ends: by SIGPIPE (status 128 + 13 in the shell), without a word.
TEST(ToolCommandLineConventions, AClosedPipeEndsTheToolQuietly) {
    // PIPESTATUS below is bash's own; a plain sh need not have it.
    if (access("/bin/bash", X_OK) != 0) GTEST_SKIP() << "no bash";
    ScratchDirectory dir;
    // Far more than a pipe holds, so that the tool is still writing when
    // the reader has gone.
    tooltest::writeFile(dir.file("in.png"), tooltest::encodePng(tooltest::patternSamples(600, 600, 3, 8)));
    // Standard output under both its names: the tool's "-" and the path that opens the same pipe.
    for (const std::string &how : {std::string("-"), std::string("/dev/stdout")}) {
        SCOPED_TRACE(how);
        // 600 x 600 pixels of 3 bytes are 1,080,000 bytes of samples, and a Linux pipe holds 65536
        // by default. PIPESTATUS[0] is the tool's own status; the pipeline's would be that of
        // head.
        const std::string line = "'" + tooltest::toolPath() + "' flip --compression 0 '" + dir.file("in.png") + "' " +
                                 how + " | head -c 1 >/dev/null; exit ${PIPESTATUS[0]}";
        const ToolRun run = tooltest::runProgram("/bin/bash", {"-c", line});
        EXPECT_EQ(run.status, 128 + 13) << run.err;
        EXPECT_EQ(run.err, "");
    }
}

// ---- several files into a folder --------------------------------------------------

// Good files, a bad one among them: each named with its outcome, the good
// ones written as one at a time would be, nothing at all for the bad one
// (no OUT, no temporary file), exit status 1 and the failed files named.
TEST(ToolBatch, OneBadFileAmongGoodOnesIsNamedAndTheOthersWritten) {
    ScratchDirectory dir;
    const tooltest::Samples picture = tooltest::patternSamples(6, 4, 3, 8);
    const std::string a = dir.file("a.png"), bad = dir.file("b.png"), c = dir.file("c.jpg"), out = dir.file("out");
    tooltest::writeFile(a, tooltest::encodePng(picture));
    tooltest::writeFile(bad, {'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e'});
    tooltest::writeFile(c, tooltest::encodeJpeg(tooltest::smoothSamples(48, 32, 3), 90));
    ASSERT_EQ(mkdir(out.c_str(), 0755), 0);
    ToolRun run = tooltest::runTool({"flip", "--out-dir", out, a, bad, c});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.err, "rawtransform: " + a + ": written to " + out + "/a.png\n"
                       "rawtransform: " + bad + ": not a PNG file, nor a JPEG file\n"
                       "rawtransform: " + bad + ": failed, nothing written\n"
                       "rawtransform: " + c + ": written to " + out + "/c.jpg\n"
                       "rawtransform: 2 of 3 file(s) written to " + out + "; failed: " + bad + "\n");
    EXPECT_EQ(tooltest::directoryEntries(out), (std::vector<std::string>{"a.png", "c.jpg"}));
    EXPECT_EQ(tooltest::decodePngFile(out + "/a.png"), tooltest::mirrored(picture));
    ASSERT_EQ(tooltest::runTool({"flip", c, dir.file("alone.jpg")}).status, 0);
    EXPECT_EQ(tooltest::readFile(out + "/c.jpg"), tooltest::readFile(dir.file("alone.jpg")));

    // All good: 0, with --format the extension follows OUT's format.
    run = tooltest::runTool({"rotate", "--angle", "90", "--format", "png", "--out-dir", out + "/", a, c});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "rawtransform: " + a + ": written to " + out + "/a.png\nrawtransform: " + c + ": written to " +
                           out + "/c.png\n");

    // Refused before any work: two INs of one name, a folder that is none.
    ASSERT_EQ(mkdir(dir.file("sub").c_str(), 0755), 0);
    tooltest::writeFile(dir.file("sub/a.png"), tooltest::encodePng(picture));
    const std::string empty = dir.file("empty");
    ASSERT_EQ(mkdir(empty.c_str(), 0755), 0);
    run = tooltest::runTool({"flip", "--out-dir", empty, a, dir.file("sub/a.png")});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "rawtransform: " + a + " and " + dir.file("sub/a.png") + " would both be written to " + empty +
                           "/a.png; give them in two runs\n");
    run = tooltest::runTool({"flip", "--out-dir", a, c});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "rawtransform: --out-dir " + a + ": is not a folder\n");
    run = tooltest::runTool({"flip", "--out-dir", dir.file("none"), c});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "rawtransform: --out-dir " + dir.file("none") + ": No such file or directory\n");
    EXPECT_TRUE(tooltest::directoryEntries(empty).empty());

    // A signal ends the run where it is: the file being written is removed,
    // the next is not begun, and the status is the signal's.
    run = tooltest::runToolSignalledAt({"flip", "--test-hold-stage-until-interrupt", "encode", "--out-dir", empty, a, c},
                                       "held in encode", SIGINT);
    EXPECT_EQ(run.status, 130) << run.err;
    EXPECT_TRUE(tooltest::directoryEntries(empty).empty());
}

// ---- --preserve ------------------------------------------------------------------

struct timespec modificationTime(const std::string &path) {
    struct stat st;
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    return st.st_mtim;
}

// OUT gets IN's times to the nanosecond: re-encoded, moved losslessly, in a
// batch and over IN itself; without it, OUT is as new as its writing.
TEST(ToolPreserve, OutGetsTheInputsModificationTime) {
    ScratchDirectory dir;
    const std::string png = dir.file("in.png"), jpeg = dir.file("in.jpg");
    tooltest::writeFile(png, tooltest::encodePng(tooltest::patternSamples(6, 4, 3, 8)));
    tooltest::writeFile(jpeg, tooltest::encodeJpeg(tooltest::smoothSamples(48, 32, 3), 90));
    // 2001-09-09 01:46:40 and a fraction.
    const struct timespec old[2] = {{1000000000, 123456789}, {1000000000, 987654321}};
    for (const std::string &in : {png, jpeg}) ASSERT_EQ(utimensat(AT_FDCWD, in.c_str(), old, 0), 0);
    ASSERT_EQ(mkdir(dir.file("out").c_str(), 0755), 0);
    const struct {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"flip", "--preserve", png, dir.file("out.png")}, dir.file("out.png")},
        {{"rotate", "--angle", "90", "--preserve", jpeg, dir.file("out.jpg")}, dir.file("out.jpg")},
        {{"rotate", "--angle", "90", "--reencode", "--preserve", jpeg, dir.file("out.jpg")}, dir.file("out.jpg")},
        {{"flip", "--preserve", "--out-dir", dir.file("out"), png, jpeg}, dir.file("out/in.jpg")},
        {{"flip", "--preserve", png, png}, png},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(joined(c.args));
        const ToolRun run = tooltest::runTool(c.args);
        ASSERT_EQ(run.status, 0) << run.err;
        const struct timespec got = modificationTime(c.out);
        EXPECT_EQ(got.tv_sec, old[1].tv_sec);
        EXPECT_EQ(got.tv_nsec, old[1].tv_nsec);
    }
    ASSERT_EQ(tooltest::runTool({"flip", png, dir.file("new.png")}).status, 0);
    EXPECT_GT(modificationTime(dir.file("new.png")).tv_sec, time(nullptr) - 600);
}

}  // namespace
