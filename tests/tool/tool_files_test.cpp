// rawtransform's files as a user meets them: outputs that are devices,
// FIFOs, links or standard output; signals in every stage; PNG compression;
// metadata kept and brought up to date; JPEG in and out; backgrounds; help,
// version and the messages of bad runs; the plug-in found when installed.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

#include "tests/support/plugin_fixture.h"
#include "tests/tool/tool_fixture.h"

namespace {

using tooltest::Samples;
using tooltest::ScratchDirectory;
using tooltest::ToolRun;
using tooltest::joined;
using tooltest::mirrored;
using tooltest::operator+;
using tooltest::smoothSamples;

// A quarter turn clockwise.
Samples turnedRight(const Samples &s) {
    // The copy brings the channel count along, and a quarter turn holds as many samples as its
    // source, so just the two extents change before the values are moved.
    Samples out = s;
    out.width = s.height;
    out.height = s.width;
    // The loop walks the destination and asks where each sample came from. For a source 3 wide and
    // 2 high the result is 2 x 3: its (0, 0) comes from (0, 1), the bottom left corner, and its
    // (1, 0) from (0, 0).
    for (int32_t y = 0; y < out.height; ++y)
        for (int32_t x = 0; x < out.width; ++x)
            for (int32_t c = 0; c < s.channels; ++c) out.at(x, y, c) = s.at(y, s.height - 1 - x, c);
    return out;
}

// lstat looks at the name itself: a symbolic link is reported as a link and not as the file it
// leads to, which is what the link check below depends on. A missing path gives false.
bool isMode(const std::string &path, mode_t type) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0 && (info.st_mode & S_IFMT) == type;
}

// Unlike isMode this follows links. The mask keeps the set-id and sticky bits beside the nine
// permission bits; a path that cannot be looked up gives 0, which matches none of the modes the
// tests expect.
mode_t permissionsOf(const std::string &path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

// The length comes from the string and not from a terminating zero, so this also suits binary
// output captured in a std::string, such as a PNG written to standard output.
std::vector<uint8_t> bytesOf(const std::string &text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// The signals that stop a run, with the exit status and the name the tool gives.
struct Interrupt {
    int signal;
    // By the shell's convention this is 128 plus the signal's number: SIGINT is 2 and gives 130,
    // SIGTERM is 15 and gives 143.
    int status;
    const char *name;
};
const Interrupt kInterrupts[] = {{SIGINT, 130, "SIGINT"}, {SIGTERM, 143, "SIGTERM"}};

// ---- outputs ---------------------------------------------------------------

TEST(ToolOutputs, DevicesFifosLinksAndStandardOutputAreWrittenIntoNotReplaced) {
    ScratchDirectory dir;
    const Samples image = tooltest::patternSamples(7, 5, 3, 8);
    const std::string in = dir.file("in.png");
    tooltest::writeFile(in, tooltest::encodePng(image));

    // A device: written into, and a full one says so.
    ToolRun run = tooltest::runTool({"flip", in, "/dev/null"});
    EXPECT_EQ(run.status, 0) << run.err;
    // Renaming a finished temporary file over OUT, the usual way to replace a file, would put a
    // regular file where the device node was; the type check after the run catches that.
    EXPECT_TRUE(isMode("/dev/null", S_IFCHR));
    run = tooltest::runTool({"flip", in, "/dev/full"});
    EXPECT_EQ(run.status, 1);
    // /dev/full accepts being opened and fails writes with ENOSPC, so the error has to come from
    // the write or the close and still carry OUT's name.
    EXPECT_NE(run.err.find("/dev/full: cannot write: No space left on device"), std::string::npos) << run.err;
    EXPECT_TRUE(isMode("/dev/full", S_IFCHR));

    // A FIFO: its reader gets the whole PNG, and it stays a FIFO.
    const std::string fifo = dir.file("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::vector<uint8_t> received;
    // Opening a FIFO blocks until its other end is open too. The reader therefore needs a thread
    // of its own while runTool waits for the tool; read on this thread, before or after the run,
    // the two would wait for one another.
    std::thread reader([&] { received = tooltest::readFile(fifo); });
    run = tooltest::runTool({"flip", in, fifo});
    // The thread fills `received`, so it must be joined before the bytes are looked at.
    reader.join();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(isMode(fifo, S_IFIFO));
    // The PNG decoder takes a path, so the bytes that came through the pipe go into a file first.
    tooltest::writeFile(dir.file("received.png"), received);
    EXPECT_EQ(tooltest::decodePngFile(dir.file("received.png")), mirrored(image));

    // A link: the file it leads to is replaced, keeping its permissions.
    const std::string target = dir.file("target.png"), link = dir.file("link.png");
    // "old" is no PNG: if the target decodes afterwards, its contents really were replaced.
    tooltest::writeFile(target, bytesOf("old"));
    ASSERT_EQ(chmod(target.c_str(), 0600), 0);
    // A relative link is resolved from the folder the link lies in, not from the tool's working
    // directory, so this also checks that the tool follows it the right way.
    ASSERT_EQ(symlink("target.png", link.c_str()), 0);
    run = tooltest::runTool({"flip", in, link});
    EXPECT_EQ(run.status, 0) << run.err;
    // Both halves are needed: the link must still be a link, and the new picture must be in the
    // file behind it. A rename over the link's own name would pass the decode through the link but
    // fail here.
    EXPECT_TRUE(isMode(link, S_IFLNK));
    EXPECT_EQ(tooltest::decodePngFile(target), mirrored(image));
    EXPECT_EQ(permissionsOf(target), 0600u);

    // A replaced regular file keeps its mode too; a new one gets the umask's.
    tooltest::writeFile(dir.file("kept.png"), bytesOf("old"));
    // The mode is set with chmod because a mode given at creation would be narrowed by the umask;
    // 0640 also differs from the 0644 a new file gets under the common umask 022.
    ASSERT_EQ(chmod(dir.file("kept.png").c_str(), 0640), 0);
    EXPECT_EQ(tooltest::runTool({"flip", in, dir.file("kept.png")}).status, 0);
    EXPECT_EQ(permissionsOf(dir.file("kept.png")), 0640u);

    // "-": PNG on standard output, or JPEG with --format; standard input as IN.
    run = tooltest::runTool({"flip", in, "-"});
    EXPECT_EQ(run.status, 0) << run.err;
    // run.out may hold zero bytes; bytesOf copies it by length, so the picture arrives whole.
    tooltest::writeFile(dir.file("stdout.png"), bytesOf(run.out));
    EXPECT_EQ(tooltest::decodePngFile(dir.file("stdout.png")), mirrored(image));
    run = tooltest::runTool({"flip", "--format", "jpeg", in, "-"});
    EXPECT_EQ(run.status, 0) << run.err;
    // An assertion, because the next lines index into the output. 0xff 0xd8 is the marker that
    // starts a JPEG stream.
    ASSERT_GE(run.out.size(), 3u);
    EXPECT_EQ(static_cast<uint8_t>(run.out[0]), 0xff);
    EXPECT_EQ(static_cast<uint8_t>(run.out[1]), 0xd8);
    // The last argument is the file the program gets as its standard input; the tool itself is
    // told just "-".
    run = tooltest::runProgram(tooltest::toolPath(), {"flip", "-", dir.file("from-stdin.png")}, in);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(tooltest::decodePngFile(dir.file("from-stdin.png")), mirrored(image));

    // The listing is sorted since directory order is unspecified. Comparing the full list shows
    // that none of the runs above left a temporary file beside its output.
    std::vector<std::string> left = tooltest::directoryEntries(dir.path());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"from-stdin.png", "in.png", "kept.png", "link.png", "pipe",
                                              "received.png", "stdout.png", "target.png"}));
}

// Root may write in any folder: as root, the tool runs as nobody, from a
// copy beside its plug-in in `bin` (a folder nobody can reach, unlike the
// build tree, which may lie in a folder only root can enter). The command
// line, the program first; empty when the copy cannot be made.
std::vector<std::string> asAnOrdinaryUser(const std::string &bin, const std::vector<std::string> &args) {
    // Without root's rights the permission bits already apply, so the tool is run directly from
    // the build tree.
    if (geteuid() != 0) return std::vector<std::string>{tooltest::toolPath()} + args;
    // The copy is made once for a given `bin`: later calls find the executable there and reuse it,
    // so tests can call this for run after run with the same folder.
    if (access((bin + "/rawtransform").c_str(), X_OK) != 0) {
        // The plug-in is copied beside the tool, where the tool looks for it. The capital X in
        // a+rX grants execute or search permission just to folders and to files that are already
        // executable, so `bin` can be entered and the tool started by another user. Callers also
        // open the scratch folder itself to 0755, or the path to `bin` would be closed.
        const std::string copy = "mkdir -p '" + bin + "' && cp '" + tooltest::toolPath() + "' '" +
                                 rttest::pluginPath("RawTransform") + "' '" + bin + "/' && chmod -R a+rX '" + bin + "'";
        if (system(copy.c_str()) != 0) return {};
    }
    // setpriv changes the ids and then executes the tool in the same process, so a signal sent to
    // the started process reaches the tool and not a wrapper. --clear-groups matters as well:
    // root's supplementary groups would otherwise be kept and could grant access by group.
    return std::vector<std::string>{"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                                    bin + "/rawtransform"} +
           args;
}

ToolRun runToolAsAnOrdinaryUser(const std::string &bin, const std::vector<std::string> &args) {
    const std::vector<std::string> command = asAnOrdinaryUser(bin, args);
    // When the copy could not be made nothing is run and a default ToolRun comes back; the
    // callers' checks of the status and messages then judge that.
    if (command.empty()) return ToolRun();
    return tooltest::runProgram(command[0], std::vector<std::string>(command.begin() + 1, command.end()));
}

// Where no file can be made beside OUT, rewriting OUT itself is the only
// way, and a kill during it leaves neither picture: refused unless the
// user takes the risk, and always when OUT is IN. Done, the rewrite reaches
// every name of the file.
TEST(ToolOutputs, AFileInAFolderThatCannotBeWrittenIsRewrittenInPlaceOnlyWhenTheRiskIsTaken) {
    // setpriv is needed just by root. An ordinary user runs the tool as himself, and the folder's
    // mode stops him in the same way.
    if (geteuid() == 0 && access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "no setpriv to run as nobody";
    ScratchDirectory dir;
    // User 65534 has to pass through the scratch folder to reach the input, the output and the
    // copied tool.
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    const Samples image = tooltest::patternSamples(5, 4, 4, 8);
    const std::vector<uint8_t> picture = tooltest::encodePng(image);
    tooltest::writeFile(dir.file("in.png"), picture);
    ASSERT_EQ(mkdir(dir.file("locked").c_str(), 0755), 0);
    // Four files for four situations: `out` can be written itself, `closed` cannot, `alias` is a
    // second name of `out`, and `self` serves as IN and OUT at once.
    const std::string out = dir.file("locked/out.png"), closed = dir.file("locked/closed.png"),
                      alias = dir.file("locked/alias.png"), self = dir.file("locked/self.png");
    tooltest::writeFile(out, bytesOf("old"));
    tooltest::writeFile(closed, bytesOf("old"));
    tooltest::writeFile(self, picture);
    // The hard link shares out.png's inode. A rewrite in place therefore shows under both names,
    // while a rename would have left alias.png with the old bytes.
    ASSERT_EQ(link(out.c_str(), alias.c_str()), 0);
    // The modes are given by chmod so that the umask cannot narrow them: the file is open to
    // anyone although its folder is not.
    ASSERT_EQ(chmod(out.c_str(), 0666), 0);
    ASSERT_EQ(chmod(closed.c_str(), 0444), 0);
    ASSERT_EQ(chmod(self.c_str(), 0666), 0);
    // This comes last, as no file can be made, linked or renamed in the folder once its write
    // permission is gone.
    ASSERT_EQ(chmod(dir.file("locked").c_str(), 0555), 0);
    // The three refusals share this beginning and differ in the reason that follows it.
    const std::string cause = ": cannot replace it: no file can be made beside it (Permission denied)";
    // The four runs are done first and judged later, so that the folder can be opened again before
    // the checks. `refused` and `run` use the same OUT: the first must decline without the option,
    // the second goes ahead with it.
    const ToolRun refused = runToolAsAnOrdinaryUser(dir.file("bin"), {"flip", dir.file("in.png"), out});
    const ToolRun run = runToolAsAnOrdinaryUser(dir.file("bin"), {"flip", "--overwrite-unsafely", dir.file("in.png"), out});
    const ToolRun unwritable =
        runToolAsAnOrdinaryUser(dir.file("bin"), {"flip", "--overwrite-unsafely", dir.file("in.png"), closed});
    // The option is given here too: it does not help when OUT is IN, because a kill half way would
    // destroy the one copy of the picture.
    const ToolRun input = runToolAsAnOrdinaryUser(dir.file("bin"), {"flip", "--overwrite-unsafely", self, self});
    // Deleting files needs write permission on their folder, which an ordinary user would
    // otherwise lack when the scratch folder is cleared away.
    chmod(dir.file("locked").c_str(), 0755);
    EXPECT_EQ(refused.status, 1);
    // The whole of standard error is compared, so an extra line or a changed word fails the test
    // as well.
    EXPECT_EQ(refused.err, "rawtransform: " + out + cause +
                               ", and a kill while the file itself is rewritten would leave it damaged; write OUT where "
                               "a file can be made, or give --overwrite-unsafely to take that risk\n");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("rewritten in place"), std::string::npos) << run.err;
    EXPECT_EQ(tooltest::decodePngFile(out), mirrored(image));
    EXPECT_EQ(tooltest::decodePngFile(alias), mirrored(image)) << "every name of the file is rewritten";
    // Rewriting in place keeps the inode and with it the mode, so 0666 must survive.
    EXPECT_EQ(permissionsOf(out), 0666u);
    EXPECT_EQ(unwritable.status, 1);
    EXPECT_EQ(unwritable.err, "rawtransform: " + closed + cause + " and it is not writable itself\n");
    EXPECT_EQ(tooltest::readFile(closed), bytesOf("old"));
    EXPECT_EQ(input.status, 1);
    EXPECT_EQ(input.err, "rawtransform: " + self + cause +
                             ", and it is IN, the only copy of the picture, which a kill while it is rewritten in "
                             "place would lose; write OUT where a file can be made\n");
    EXPECT_EQ(tooltest::readFile(self), picture);
    std::vector<std::string> left = tooltest::directoryEntries(dir.file("locked"));
    std::sort(left.begin(), left.end());
    // The same four names as before the runs: neither the refused runs nor the rewrite left
    // anything new in the folder.
    EXPECT_EQ(left, (std::vector<std::string>{"alias.png", "closed.png", "out.png", "self.png"}));
}

// OUT's bytes are watched while the tool writes a large picture, and the
// tool is killed the moment they change: OUT is then the old file or the
// new one, whole. In a folder where files can be made the change is the
// rename of the finished file; in one where none can, the tool refuses
// (by default) rather than rewrite OUT itself.
TEST(ToolOutputs, AKillWhileOutIsWrittenLeavesTheOldFileOrTheNewOneWhole) {
    if (geteuid() == 0 && access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "no setpriv to run as nobody";
    ScratchDirectory dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    // Size matters here: the write has to last long enough for the change to be noticed while the
    // tool may still be at work. 1500 x 1000 pixels x 4 channels x 2 bytes are 12,000,000 bytes,
    // and --compression 0 keeps the file about that large.
    const Samples image = tooltest::patternSamples(1500, 1000, 4, 16);  // 12 MB of samples
    tooltest::writeFile(dir.file("in.png"), tooltest::encodePng(image));
    // A small but valid PNG of another shape: it cannot be mistaken for the new picture, by its
    // bytes or when decoded.
    const std::vector<uint8_t> old = tooltest::encodePng(tooltest::patternSamples(5, 4, 3, 8));
    for (const char *folder : {"open", "locked"}) {
        SCOPED_TRACE(folder);
        const std::string out = dir.file(folder) + "/out.png";
        // The umask would narrow mkdir's mode, so the mode that counts is set by the chmod further
        // down, after out.png has been put into the folder.
        ASSERT_EQ(mkdir(dir.file(folder).c_str(), 0777), 0);
        tooltest::writeFile(out, old);
        ASSERT_EQ(chmod(out.c_str(), 0666), 0);
        ASSERT_EQ(chmod(dir.file(folder).c_str(), std::string(folder) == "open" ? 0777 : 0555), 0);
        // The state of OUT before the run, for `changed` to compare with.
        struct stat before;
        ASSERT_EQ(stat(out.c_str(), &before), 0);
        // True as soon as OUT differs in any way stat can show: a rename gives it another inode, a
        // rewrite in place alters its size or its modification time, and a name that is gone
        // counts as changed too. The nanoseconds catch a write within the same second.
        const auto changed = [&] {
            struct stat now;
            return stat(out.c_str(), &now) != 0 || now.st_ino != before.st_ino || now.st_size != before.st_size ||
                   now.st_mtim.tv_sec != before.st_mtim.tv_sec || now.st_mtim.tv_nsec != before.st_mtim.tv_nsec;
        };
        const std::vector<std::string> command =
            asAnOrdinaryUser(dir.file("bin"), {"flip", "--compression", "0", dir.file("in.png"), out});
        ASSERT_FALSE(command.empty());
        // SIGKILL cannot be handled, so the tool gets no chance to tidy up: what is in OUT at that
        // moment is what a user would find.
        const ToolRun run = tooltest::runProgramSignalledWhen(
            command[0], std::vector<std::string>(command.begin() + 1, command.end()), changed, SIGKILL);
        // Opened again before the checks, so that the folder can be emptied later whatever they
        // find.
        chmod(dir.file(folder).c_str(), 0755);
        const std::vector<uint8_t> after = tooltest::readFile(out);
        // Bytes equal to the old ones are a good outcome. Otherwise the file must decode to the
        // complete new picture; a half written one fails the comparison.
        if (after != old) {
            EXPECT_EQ(tooltest::decodePngFile(out), mirrored(image)) << "OUT is neither file whole";
        }
        // The run may end before a change is noticed, and then its own status counts: 0 in the
        // open folder, where the picture was written, and 1 in the locked one, where the tool
        // refuses and OUT stays as it is.
        if (!run.signalled) {
            EXPECT_EQ(run.status, std::string(folder) == "open" ? 0 : 1) << run.err;
        }
    }
}

// A signal while OUT is rewritten in place (the risk taken) stops the
// write and puts the old bytes back: the status of the signal, OUT as it was.
TEST(ToolOutputs, ASignalDuringARewriteInPlacePutsTheOldFileBack) {
    if (geteuid() == 0 && access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "no setpriv to run as nobody";
    ScratchDirectory dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    // 700 x 500 x 4 channels x 2 bytes make 2.8 MB, far more than the 38 or so bytes of the old
    // file it overwrites.
    tooltest::writeFile(dir.file("in.png"), tooltest::encodePng(tooltest::patternSamples(700, 500, 4, 16)));
    ASSERT_EQ(mkdir(dir.file("locked").c_str(), 0755), 0);
    const std::string out = dir.file("locked/out.png");
    // The old contents are shorter on purpose: putting them back takes more than writing the old
    // bytes over the start, as the file must also be cut to its old length, or the rest of the new
    // picture would trail behind.
    const std::vector<uint8_t> old = bytesOf("an old file, shorter than the new one");
    tooltest::writeFile(out, old);
    ASSERT_EQ(chmod(out.c_str(), 0666), 0);
    ASSERT_EQ(chmod(dir.file("locked").c_str(), 0555), 0);
    // Both rounds use the same out.png, so the second starts from what the first one put back.
    for (const Interrupt &s : kInterrupts) {
        SCOPED_TRACE(s.name);
        // The hidden option stops the tool in its rewrite stage until a signal comes, and the tool
        // prints a line when it gets there. That fixes the moment of the signal, which timing
        // alone could not.
        const std::vector<std::string> command =
            asAnOrdinaryUser(dir.file("bin"), {"flip", "--overwrite-unsafely", "--compression", "0",
                                               "--test-hold-stage-until-interrupt", "rewrite", dir.file("in.png"), out});
        ASSERT_FALSE(command.empty());
        // The signal is sent on the marker line. Unlike SIGKILL these two can be handled, so the
        // tool can restore the file before it exits with the signal's status.
        const ToolRun run = tooltest::runProgramSignalledAt(
            command[0], std::vector<std::string>(command.begin() + 1, command.end()),
            "held in rewrite until interrupted\n", s.signal);
        EXPECT_EQ(run.status, s.status) << run.err;
        EXPECT_NE(run.err.find(out + ": interrupted by " + s.name + "; the file was put back as it was"),
                  std::string::npos)
            << run.err;
        EXPECT_EQ(tooltest::readFile(out), old);
    }
    chmod(dir.file("locked").c_str(), 0755);
}

// A run killed outright (SIGKILL: no handler runs) leaves its temporary
// file; the next run for the same OUT recognises it by its name and by the
// lock no run holds, removes it and says so. A temporary file a live run
// holds, one for another file and one of another program are left alone.
TEST(ToolOutputs, ATemporaryFileAKilledRunLeftIsRemovedByTheNextRun) {
    ScratchDirectory dir;
    const Samples image = tooltest::patternSamples(64, 48, 3, 8);
    tooltest::writeFile(dir.file("in.png"), tooltest::encodePng(image));
    tooltest::writeFile(dir.file("out.png"), bytesOf("old"));
    // The encode stage is chosen because the temporary file already exists there while OUT has not
    // yet been replaced.
    const ToolRun killed = tooltest::runToolSignalledAt(
        {"flip", "--test-hold-stage-until-interrupt", "encode", dir.file("in.png"), dir.file("out.png")},
        "held in encode until interrupted\n", SIGKILL);
    // A death by signal is reported as 128 plus its number, here 137. The assertion stops the test
    // if the run ended otherwise, as there would be no leftover to look for.
    ASSERT_EQ(killed.status, 128 + SIGKILL);
    std::vector<std::string> left = tooltest::directoryEntries(dir.path());
    // in.png and out.png are two; the third entry is the temporary file, picked out below by the
    // dot its name starts with.
    ASSERT_EQ(left.size(), 3u);
    const std::string stale = *std::find_if(left.begin(), left.end(), [](const std::string &n) { return n[0] == '.'; });
    // The 22 characters are the dot, OUT's name "out.png" and ".rawtransform-"; what follows
    // differs from run to run, so it is not compared.
    EXPECT_EQ(stale.compare(0, 22, ".out.png.rawtransform-"), 0) << stale;
    EXPECT_EQ(tooltest::readFile(dir.file("out.png")), bytesOf("old"));

    // Each name misses one condition for removal: the first has the right form but will be locked,
    // the second bears another program's mark, and the third belongs to another OUT.
    const std::vector<std::string> others = {".out.png.rawtransform-Live01", ".out.png.tmp-AbC123",
                                             ".other.png.rawtransform-AbC123"};
    for (const std::string &name : others) tooltest::writeFile(dir.file(name), bytesOf("someone's"));
    // A flock lock belongs to the open file, so it lasts until this descriptor is closed, and the
    // tool, which opens the file anew, runs into it as it would into another run's lock. A
    // descriptor open for reading is enough for LOCK_EX.
    const int live = open(dir.file(others[0]).c_str(), O_RDONLY);
    ASSERT_EQ(flock(live, LOCK_EX), 0);
    const ToolRun run = tooltest::runTool({"flip", dir.file("in.png"), dir.file("out.png")});
    // Closing drops the lock, so it must wait until the tool has run.
    close(live);
    EXPECT_EQ(run.status, 0) << run.err;
    // An exact match: a note about any of the three other files would show up here.
    EXPECT_EQ(run.err, "rawtransform: note: " + dir.file(stale) + ": removed, a temporary file left by a run that was killed\n");
    EXPECT_EQ(tooltest::decodePngFile(dir.file("out.png")), mirrored(image));
    left = tooltest::directoryEntries(dir.path());
    std::sort(left.begin(), left.end());
    // The order is that of the sorted bytes: ".other" comes before ".out", and
    // ".out.png.rawtransform-" before ".out.png.tmp-". The stale file is gone, and the run's own
    // temporary file as well.
    EXPECT_EQ(left, (std::vector<std::string>{others[2], others[0], others[1], "in.png", "out.png"}));
}

// A file with other names (hard links) is replaced by a new file under the
// name given; the other names keep the old picture, and a note says so.
TEST(ToolOutputs, AHardLinkedOutIsSplitFromItsOtherNamesWithANote) {
    ScratchDirectory dir;
    const Samples image = tooltest::patternSamples(7, 5, 3, 8);
    tooltest::writeFile(dir.file("in.png"), tooltest::encodePng(image));
    tooltest::writeFile(dir.file("out.png"), bytesOf("old"));
    // The file now has a link count of 2, which the note reports as 1 other name.
    ASSERT_EQ(link(dir.file("out.png").c_str(), dir.file("alias.png").c_str()), 0);
    ToolRun run = tooltest::runTool({"flip", dir.file("in.png"), dir.file("out.png")});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "rawtransform: note: " + dir.file("out.png") +
                           ": replaced by a new file; its 1 other name (hard link) keeps the old picture\n");
    EXPECT_EQ(tooltest::decodePngFile(dir.file("out.png")), mirrored(image));
    // Still the old bytes, which shows that out.png got a new inode and that the shared one was
    // not written to.
    EXPECT_EQ(tooltest::readFile(dir.file("alias.png")), bytesOf("old"));
    // Replaced again, it has no other name left.
    run = tooltest::runTool({"flip", dir.file("in.png"), dir.file("out.png")});
    // The first run left out.png as a file with a single name, so there is nothing to note the
    // second time.
    EXPECT_EQ(run.err, "");
}

// The owner, group and permission bits of a file: what the replacement of a file has to carry
// over, and what the cases below compare.
struct Owner {
    uid_t uid;
    gid_t gid;
    mode_t mode;
};

Owner ownerOf(const std::string &path) {
    struct stat info;
    // A missing file gives root's ids with mode 0. The ids alone could pass for a file of root's,
    // but no case below expects mode 0, so a lost file is noticed by its mode.
    if (stat(path.c_str(), &info) != 0) return Owner{0, 0, 0};
    return Owner{info.st_uid, info.st_gid, info.st_mode & 07777};
}

// In a folder the user may write in, the rename would replace any file:
// the tool replaces only one the user could have written itself, and gives
// the new file the old one's owner and group where it may.
TEST(ToolOutputs, AFileTheUserMayNotWriteIsRefusedAndItsOwnersAreKeptOrNamed) {
    // Two needs: giving a file to another user takes root's rights, and so does running the tool
    // as a user who is not its owner.
    if (geteuid() != 0) GTEST_SKIP() << "making files of other owners needs root";
    if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "no setpriv to run as nobody";
    const uid_t nobody = 65534;
    ScratchDirectory dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    const Samples image = tooltest::patternSamples(5, 4, 3, 8);
    tooltest::writeFile(dir.file("in.png"), tooltest::encodePng(image));
    ASSERT_EQ(mkdir(dir.file("open").c_str(), 0777), 0);
    ASSERT_EQ(chmod(dir.file("open").c_str(), 0777), 0);  // anyone may make and replace files in it
    const struct {
        const char *name;
        // Given to the file by chown and chmod just before the run.
        Owner before;
        // True runs the tool as user 65534, false as root, which may write any file and may give
        // files away.
        bool asNobody;
        // Also decides the expected status, 0 or 1, and whether OUT must hold the new picture or
        // still "old".
        bool replaced;
        const char *message;  // on standard error ("": nothing)
        // Equal to `before` except for shared.png: nobody may write that file but may not give a
        // new one to root, so the replacement belongs to nobody and the message says what was
        // lost. read-only.png is refused although nobody owns it, since its mode denies writing.
        Owner after;
    } cases[] = {
        {"read-only.png", {nobody, nobody, 0444}, true, false, ": cannot replace it: Permission denied", {nobody, nobody, 0444}},
        {"roots.png", {0, 0, 0644}, true, false, ": cannot replace it: Permission denied", {0, 0, 0644}},
        {"shared.png", {0, 0, 0666}, true, true, ": replaced; its owner root (it is now nobody's) and its group root", {nobody, nobody, 0666}},
        {"own.png", {nobody, nobody, 0640}, true, true, "", {nobody, nobody, 0640}},
        {"given-away.png", {nobody, nobody, 0604}, false, true, "", {nobody, nobody, 0604}},  // root may keep them
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = dir.file("open/") + c.name;
        // Written by root, then given its owner and mode; each case has a name of its own, so the
        // files gather in the folder and can be counted at the end.
        tooltest::writeFile(out, bytesOf("old"));
        ASSERT_EQ(chown(out.c_str(), c.before.uid, c.before.gid), 0);
        ASSERT_EQ(chmod(out.c_str(), c.before.mode), 0);
        const std::vector<std::string> args{"flip", dir.file("in.png"), out};
        const ToolRun run = c.asNobody ? runToolAsAnOrdinaryUser(dir.file("bin"), args) : tooltest::runTool(args);
        EXPECT_EQ(run.status, c.replaced ? 0 : 1) << run.err;
        if (*c.message == '\0') {
            EXPECT_EQ(run.err, "");
        } else {
            EXPECT_NE(run.err.find(out + c.message), std::string::npos) << run.err;
            // One line must cover owner and group together, as in the message for shared.png.
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        }
        if (c.replaced) {
            EXPECT_EQ(tooltest::decodePngFile(out), mirrored(image));
        } else {
            EXPECT_EQ(tooltest::readFile(out), bytesOf("old"));
        }
        const Owner after = ownerOf(out);
        EXPECT_EQ(after.uid, c.after.uid);
        EXPECT_EQ(after.gid, c.after.gid);
        EXPECT_EQ(after.mode, c.after.mode);
    }
    // One file for each case and nothing more, counting the runs that were refused as well.
    EXPECT_EQ(tooltest::directoryEntries(dir.file("open")).size(), std::size(cases)) << "a temporary file was left";
    // A new file in a folder nobody may write in says so.
    const ToolRun run = runToolAsAnOrdinaryUser(dir.file("bin"), {"flip", dir.file("in.png"), dir.file("new.png")});
    // The scratch folder belongs to root with mode 0755, so the tool cannot make its temporary
    // file there. new.png does not exist, and the message speaks of the folder instead of a file
    // that cannot be replaced.
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(dir.file("new.png") + ": cannot create a file beside it: the folder " + dir.path() +
                           " may not be written in (Permission denied)"),
              std::string::npos)
        << run.err;
}

// ---- signals ---------------------------------------------------------------

TEST(ToolSignals, EveryStageStopsRemovesItsFileAndExitsWithTheSignalsStatus) {
    const struct {
        // Used to label a failure; the stage itself is chosen by the options in `hold`.
        const char *stage;  // held where
        std::vector<std::string> hold;
        // The line the tool prints once it is held. The signal is sent when this line appears, so
        // it surely arrives within the stage.
        const char *marker;
        const char *what;  // in the message
    } stages[] = {
        {"decode", {"--test-hold-stage-until-interrupt", "decode"}, "held in decode until interrupted\n", "nothing was written"},
        {"job", {"--test-hold-job-until-interrupt"}, "job held until interrupted\n", "the job was cancelled"},
        {"encode", {"--test-hold-stage-until-interrupt", "encode"}, "held in encode until interrupted\n", "nothing was written"},
    };
    // Three stages, two signals and two output names make twelve runs, each in a scratch folder of
    // its own so that leftovers cannot carry over.
    for (const auto &stage : stages) {
        for (const Interrupt &s : kInterrupts) {
            // The extension picks the format, so the encode stage is stopped once in the PNG
            // writer and once in the JPEG writer.
            for (const char *outName : {"out.png", "out.jpg"}) {
                SCOPED_TRACE(std::string(stage.stage) + " " + s.name + " " + outName);
                ScratchDirectory dir;
                tooltest::writeFile(dir.file("in.png"), tooltest::encodePng(tooltest::patternSamples(64, 48, 3, 8)));
                tooltest::writeFile(dir.file(outName), bytesOf("keep"));
                // The hold options go between the command with its angle and the two paths; the
                // joining is done by tooltest's operator+ for vectors.
                const ToolRun run = tooltest::runToolSignalledAt(
                    std::vector<std::string>{"rotate", "--angle", "90"} + stage.hold +
                        std::vector<std::string>{dir.file("in.png"), dir.file(outName)},
                    stage.marker, s.signal);
                EXPECT_EQ(run.status, s.status) << run.err;
                EXPECT_NE(run.err.find(dir.file(outName) + ": interrupted by " + s.name + "; " + stage.what),
                          std::string::npos)
                    << run.err;
                EXPECT_EQ(tooltest::readFile(dir.file(outName)), bytesOf("keep"));
                // The two are in.png and the untouched OUT; a temporary file would be the third.
                EXPECT_EQ(tooltest::directoryEntries(dir.path()).size(), 2u) << "a temporary file was left";
            }
        }
    }
}

// ---- progress -----------------------------------------------------------------

TEST(ToolProgress, ReadingAndWritingShowABarOnATerminalOnly) {
    if (access("/usr/bin/script", X_OK) != 0) GTEST_SKIP() << "no script(1) to give the tool a terminal";
    ScratchDirectory dir;
    tooltest::writeFile(dir.file("in.png"), tooltest::encodePng(tooltest::patternSamples(64, 48, 3, 8)));
    // script(1) takes the command as one string, which it hands to a shell.
    const std::string command = tooltest::toolPath() + " flip " + dir.file("in.png") + " " + dir.file("out.png");
    const ToolRun run = tooltest::runProgram("/usr/bin/script", {"-qfc", command, dir.file("typescript")});
    ASSERT_EQ(run.status, 0) << run.err;
    // script records what its pseudo-terminal received in this file, so the bars are looked for
    // here and not in run.out or run.err.
    const std::vector<uint8_t> bytes = tooltest::readFile(dir.file("typescript"));
    const std::string terminal(bytes.begin(), bytes.end());
    // The carriage return brings the cursor back to the start of the line, so that each drawing of
    // a bar covers the one before it.
    EXPECT_NE(terminal.find("\rreading  ["), std::string::npos) << terminal;
    EXPECT_NE(terminal.find("\rwriting  [##############################] 100%"), std::string::npos) << terminal;
    // A return followed by the escape sequence that erases to the end of the line: the bar
    // disappears instead of staying above the next output.
    EXPECT_NE(terminal.find("\r\033[K"), std::string::npos) << "each bar is removed";
    // Not on a file.
    const ToolRun quiet = tooltest::runTool({"flip", dir.file("in.png"), dir.file("out.png")});
    // Here standard error is captured and is no terminal. The exact match also shows that a plain
    // successful run prints nothing at all.
    EXPECT_EQ(quiet.err, "");
}

// ---- PNG compression ---------------------------------------------------------

TEST(ToolPngCompression, EveryLevelGivesThePicturesSamplesAndTheVerboseTimes) {
    ScratchDirectory dir;
    // The last is cut into several strips of rows, compressed on three threads.
    for (const Samples &image : {tooltest::patternSamples(33, 21, 4, 16), tooltest::patternSamples(40, 30, 3, 8),
                                 tooltest::patternSamples(2000, 300, 4, 16)}) {
        tooltest::writeFile(dir.file("in.png"), tooltest::encodePng(image));
        // Sizes of the files from levels 0 and 9, the two ends of the range, for the comparison
        // after the loop.
        size_t stored = 0, smallest = 0;
        for (int level = 0; level <= 9; ++level) {
            SCOPED_TRACE(level);
            const ToolRun run =
                tooltest::runTool({"flip", "--verbose", "--threads", "3", "--compression", std::to_string(level),
                                   dir.file("in.png"), dir.file("out.png")});
            ASSERT_EQ(run.status, 0) << run.err;
            // The three pieces come from the line --verbose prints; the times between them vary,
            // so only the words around them are looked for.
            EXPECT_NE(run.err.find("read "), std::string::npos) << run.err;
            EXPECT_NE(run.err.find(", flip "), std::string::npos) << run.err;
            EXPECT_NE(run.err.find(", write "), std::string::npos) << run.err;
            // The compression level may change the file's size but not one sample.
            EXPECT_EQ(tooltest::decodePngFile(dir.file("out.png")), mirrored(image));
            const size_t size = tooltest::readFile(dir.file("out.png")).size();
            if (level == 0) stored = size;
            if (level == 9) smallest = size;
        }
        // Only the two ends are compared: zlib does not promise that each level gives a smaller
        // file than the one below it.
        EXPECT_LT(smallest, stored);
    }
    for (const std::vector<std::string> &bad : std::vector<std::vector<std::string>>{
             {"--compression", "10"}, {"--compression", "-1"}, {"--quality", "0"}, {"--quality", "101"}, {"--format", "tiff"}}) {
        // Each value is just outside its range or not a known format: levels run from 0 to 9 and
        // qualities from 1 to 100. a.png and b.png are never made, so status 2, that of a bad
        // command line, shows that the options are judged before the files.
        SCOPED_TRACE(joined(bad));
        const ToolRun run = tooltest::runTool(std::vector<std::string>{"flip"} + bad + std::vector<std::string>{"a.png", "b.png"});
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find(bad[0]), std::string::npos) << run.err;
    }
}

// ---- metadata ----------------------------------------------------------------

std::vector<uint8_t> word32(uint32_t v) {
    // Most significant byte first, the order PNG and ICC use, whatever the host's own order is:
    // 11811 is 0x2e23 and becomes 00 00 2e 23.
    return {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
}

// An EXIF block: IFD0 holds Orientation (SHORT) and the Exif IFD's offset;
// the Exif IFD holds PixelXDimension (SHORT) and PixelYDimension (LONG).
std::vector<uint8_t> exifBlock(bool bigEndian, uint16_t orientation, uint32_t width, uint32_t height) {
    // The block is 68 bytes long: an 8 byte header; IFD0 at 8 with its count, entries at 10 and 22
    // and the next-IFD offset at 34; the Exif IFD at 38 with entries at 40 and 52 and its last
    // word at 64. exifFieldsOf reads at these same places, so the two functions have to change
    // together.
    std::vector<uint8_t> b;
    // Appends 16 bits in the block's byte order; higher bits of v are dropped.
    auto half = [&](uint32_t v) {
        if (bigEndian) {
            b.push_back(static_cast<uint8_t>(v >> 8));
            b.push_back(static_cast<uint8_t>(v));
        } else {
            b.push_back(static_cast<uint8_t>(v));
            b.push_back(static_cast<uint8_t>(v >> 8));
        }
    };
    // Appends 32 bits as two halves, whose order also depends on the byte order.
    auto word = [&](uint32_t v) {
        if (bigEndian) {
            half(v >> 16);
            half(v & 0xffff);
        } else {
            half(v & 0xffff);
            half(v >> 16);
        }
    };
    // An entry takes 12 bytes: tag, type, a count of 1 and a value field of four bytes.
    auto entry = [&](uint16_t tag, uint16_t type, uint32_t value) {
        half(tag);
        half(type);
        word(1);
        // Type 3 is SHORT. A value shorter than the field is stored at its start in either byte
        // order, so the padding comes after it; writing it as one 32-bit word would put it in the
        // wrong half when the block is big-endian.
        if (type == 3) {
            half(value);
            half(0);
        } else {
            word(value);
        }
    };
    // "II" announces little-endian data and "MM" big-endian; the number 42 after it marks a TIFF
    // header, and the 8 says that IFD0 follows the header directly.
    b.push_back(bigEndian ? 'M' : 'I');
    b.push_back(bigEndian ? 'M' : 'I');
    half(42);
    word(8);
    half(2);
    entry(0x0112, 3, orientation);
    // 38 is where the Exif IFD starts: 8 bytes of header, 2 for the count, 2 x 12 for the entries
    // and 4 for the next-IFD offset.
    entry(0x8769, 4, 38);
    // An offset of 0 ends the chain of IFDs.
    word(0);
    half(2);
    // The width goes in as a SHORT and must stay below 65536, the height as a LONG, so that an
    // update by the tool meets both types.
    entry(0xa002, 3, width);
    entry(0xa003, 4, height);
    word(0);
    return b;
}

// Orientation, PixelXDimension and PixelYDimension of a block exifBlock
// made (the same offsets; the types may have grown from SHORT to LONG).
struct ExifFields {
    uint32_t orientation = 0, width = 0, height = 0;
};
ExifFields exifFieldsOf(const std::vector<uint8_t> &b) {
    ExifFields f;
    // Too short to be a block of exifBlock's: the fields stay 0, which no test expects, and
    // nothing is read past the end.
    if (b.size() < 68) return f;
    const bool big = b[0] == 'M';
    // Reads 16 bits at an offset in the block's byte order.
    auto half = [&](size_t at) { return big ? uint32_t{b[at]} << 8 | b[at + 1] : uint32_t{b[at + 1]} << 8 | b[at]; };
    // Looks at the type two bytes into the entry. A SHORT is the first half of the value field at
    // +8; for any other type both halves are joined, the high one first if the block is big-endian
    // and second if it is not.
    auto value = [&](size_t entry) {
        if (half(entry + 2) == 3) return half(entry + 8);
        return big ? half(entry + 8) << 16 | half(entry + 10) : half(entry + 10) << 16 | half(entry + 8);
    };
    // The entries of Orientation, width and height. The one at 22, which points to the Exif IFD,
    // is passed over: the offsets are fixed and not followed.
    f.orientation = value(10);
    f.width = value(40);
    f.height = value(52);
    return f;
}

// An RGB display profile with one private tag of 256 bytes that do not
// compress: libpng reads no profile whose compressed chunk is shorter than
// its first read of the chunk.
std::vector<uint8_t> smallIccProfile() {
    // 400 bytes are the 128 of the ICC header, 4 for the number of tags, 12 for the one tag's
    // entry and 256 of data. What is not set below stays 0.
    std::vector<uint8_t> p(400, 0);
    // The profile begins with its own length, which has to agree with the bytes there are.
    const std::vector<uint8_t> size = word32(400);
    std::copy(size.begin(), size.end(), p.begin());
    const uint8_t version[] = {2, 0x10, 0, 0};
    std::copy(version, version + 4, p.begin() + 8);
    // Three signatures of four characters from byte 12 on: a display device, RGB data and XYZ as
    // the connection space. "acsp" at byte 36 is the mark an ICC profile must bear.
    memcpy(&p[12], "mntrRGB XYZ ", 12);
    memcpy(&p[36], "acsp", 4);
    const uint32_t words[] = {0x0000f6d6, 0x00010000, 0x0000d32d};  // the D50 illuminant
    for (int i = 0; i < 3; ++i) {
        const std::vector<uint8_t> w = word32(words[i]);
        std::copy(w.begin(), w.end(), p.begin() + 68 + 4 * i);
    }
    // The tag table: one tag, whose data starts at 144, right after the table (128 + 4 + 12), and
    // fills the remaining 256 bytes.
    const std::vector<uint8_t> count = word32(1), offset = word32(144), length = word32(256);
    std::copy(count.begin(), count.end(), p.begin() + 128);
    memcpy(&p[132], "zzzz", 4);
    std::copy(offset.begin(), offset.end(), p.begin() + 136);
    std::copy(length.begin(), length.end(), p.begin() + 140);
    // The product is cut to its low byte, which scatters the values: i = 0 gives 11 x 5 = 55, i =
    // 1 gives 48 x 96 = 4608, whose low byte is 0. Being computed, the bytes are the same in each
    // run, and the tests can compare the profile exactly.
    for (uint32_t i = 0; i < 256; ++i) p[144 + i] = static_cast<uint8_t>((i * 37 + 11) * (i * 91 + 5));
    return p;
}

// Joins the parts in order; a part written as {1} is a single byte, which is how the tests add a
// unit to two 32-bit words.
std::vector<uint8_t> concat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto &p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The length is given because the texts contain zero bytes, at which a plain C string would end.
std::vector<uint8_t> textBytes(const char *text, size_t length) { return std::vector<uint8_t>(text, text + length); }

TEST(ToolMetadata, PngChunksAreKeptAndTheResolutionAndExifFollowTheTurn) {
    const std::vector<uint8_t> icc = smallIccProfile();
    // An iCCP chunk is a name, a zero, a compression method (0 is deflate) and the compressed
    // profile: "Display" and the two zeros make the 9 bytes. zTXt is built the same way, and
    // "Comment" has 7 letters too.
    const std::vector<uint8_t> iccp = concat({textBytes("Display\0\0", 9), tooltest::deflateAll(icc)});
    const std::vector<uint8_t> ztxt = concat({textBytes("Comment\0\0", 9), tooltest::deflateAll(bytesOf("a long comment"))});
    // Keyword, zero, compression flag, method, language, zero, translated keyword, zero and text:
    // 5 + 1 + 1 + 1 + 2 + 1 + 5 + 1 + 4 = 21 bytes.
    const std::vector<uint8_t> itxt = textBytes("Title\0\0\0en\0Titel\0Rose", 21);
    const std::vector<uint8_t> text = textBytes("Author\0Someone", 14);
    // Pixels per metre across and down, then unit 1 for the metre. The two differ, 300 and 150
    // dots per inch, so that a swap can be seen.
    const std::vector<uint8_t> phys = concat({word32(11811), word32(5906), {1}});
    // PNG stores gamma and chromaticities times 100000: 45455 stands for 1/2.2, and the white
    // point below is 0.3127, 0.3290.
    const std::vector<uint8_t> gama = word32(45455);
    const std::vector<uint8_t> chrm = concat({word32(31270), word32(32900), word32(64000), word32(33000), word32(30000),
                                              word32(60000), word32(15000), word32(6000)});
    const Samples image = tooltest::patternSamples(6, 4, 3, 8);
    for (bool bigEndian : {false, true}) {
        // The flip is the counterpart to the turn: with it the resolution and the EXIF extents
        // must stay where they are.
        for (bool turn : {true, false}) {
            SCOPED_TRACE(std::string(bigEndian ? "big-endian EXIF, " : "little-endian EXIF, ") + (turn ? "rotate 90" : "flip"));
            ScratchDirectory dir;
            // Stored upright: an Orientation to apply first is tool_orientation_test.cpp's.
            const std::vector<uint8_t> exif = exifBlock(bigEndian, 1, 6, 4);
            tooltest::writeFile(dir.file("in.png"),
                                tooltest::encodePngWithChunks(image, {{"gAMA", gama}, {"cHRM", chrm}, {"iCCP", iccp},
                                                                      {"pHYs", phys}, {"tEXt", text}, {"zTXt", ztxt},
                                                                      {"iTXt", itxt}, {"eXIf", exif}}));
            const std::vector<std::string> command =
                turn ? std::vector<std::string>{"rotate", "--angle", "90"} : std::vector<std::string>{"flip"};
            const ToolRun run = tooltest::runTool(command + std::vector<std::string>{dir.file("in.png"), dir.file("out.png")});
            ASSERT_EQ(run.status, 0) << run.err;
            // Nothing was lost and nothing had to be guessed, so there must be no note or warning.
            EXPECT_EQ(run.err, "");
            // The chunks are read raw and compared by their bytes; the comparison with a list of
            // one also fails if a chunk is written twice.
            const tooltest::PngChunks out = tooltest::readPngChunks(dir.file("out.png"));
            EXPECT_EQ(tooltest::chunksOfType(out, "gAMA"), std::vector<std::vector<uint8_t>>{gama});
            EXPECT_EQ(tooltest::chunksOfType(out, "cHRM"), std::vector<std::vector<uint8_t>>{chrm});
            const auto profiles = tooltest::chunksOfType(out, "iCCP");
            // An assertion, as the lines below index the first profile.
            ASSERT_EQ(profiles.size(), 1u);
            EXPECT_EQ(std::string(profiles[0].begin(), profiles[0].begin() + 7), "Display");
            // The 9 bytes of name, zero and method are skipped. The profile is compared after
            // inflating, because the compressed bytes depend on how the tool compresses.
            EXPECT_EQ(tooltest::inflateAll(std::vector<uint8_t>(profiles[0].begin() + 9, profiles[0].end())), icc);
            // A quarter turn makes the old vertical direction the horizontal one, so the two
            // densities change places.
            const std::vector<uint8_t> turnedPhys = concat({word32(5906), word32(11811), {1}});
            EXPECT_EQ(tooltest::chunksOfType(out, "pHYs"), std::vector<std::vector<uint8_t>>{turn ? turnedPhys : phys});
            EXPECT_EQ(tooltest::chunksOfType(out, "tEXt"), std::vector<std::vector<uint8_t>>{text});
            EXPECT_EQ(tooltest::chunksOfType(out, "iTXt"), std::vector<std::vector<uint8_t>>{itxt});
            const auto ztxts = tooltest::chunksOfType(out, "zTXt");
            ASSERT_EQ(ztxts.size(), 1u);
            EXPECT_EQ(tooltest::inflateAll(std::vector<uint8_t>(ztxts[0].begin() + 9, ztxts[0].end())), bytesOf("a long comment"));
            const auto exifs = tooltest::chunksOfType(out, "eXIf");
            ASSERT_EQ(exifs.size(), 1u);
            const ExifFields f = exifFieldsOf(exifs[0]);
            EXPECT_EQ(f.orientation, 1u);
            // 6 x 4 becomes 4 x 6 when turned; the flip leaves both as they were.
            EXPECT_EQ(f.width, turn ? 4u : 6u);
            EXPECT_EQ(f.height, turn ? 6u : 4u);
        }
    }
}

TEST(ToolMetadata, SrgbIsKeptAndADamagedExifIsLeftOutWithAWarning) {
    ScratchDirectory dir;
    const Samples image = tooltest::patternSamples(5, 3, 4, 8);
    // An Orientation of 3 would be applied if the block could be read, but the damage hides it.
    std::vector<uint8_t> damaged = exifBlock(false, 3, 5, 3);
    // Byte 4 is the low byte of the little-endian offset to IFD0: 8 becomes 0xf0 = 240, while the
    // block has 68 bytes.
    damaged[4] = 0xf0;  // the first IFD far beyond the block
    tooltest::writeFile(dir.file("in.png"), tooltest::encodePngWithChunks(image, {{"sRGB", {0}}, {"eXIf", damaged}}));
    const ToolRun run = tooltest::runTool({"rotate", "--angle", "270", dir.file("in.png"), dir.file("out.png")});
    // Damaged metadata does not fail the run: the picture is written and the status is 0, with the
    // warning as the sole trace.
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("warning: " + dir.file("in.png") + ": its EXIF block is damaged"), std::string::npos) << run.err;
    const tooltest::PngChunks out = tooltest::readPngChunks(dir.file("out.png"));
    // The one byte is the rendering intent. That it is kept shows that just the damaged chunk is
    // dropped and not the metadata as a whole.
    EXPECT_EQ(tooltest::chunksOfType(out, "sRGB"), std::vector<std::vector<uint8_t>>{{0}});
    EXPECT_TRUE(tooltest::chunksOfType(out, "eXIf").empty());
}

// ---- JPEG ------------------------------------------------------------------------

// The largest difference of two pictures of one shape.
uint32_t largestDifference(const Samples &a, const Samples &b) {
    // Pictures of different shapes have no samples to pair. The largest uint32_t exceeds any limit
    // a test sets, so the comparison fails.
    if (a.width != b.width || a.height != b.height || a.channels != b.channels) return 0xffffffffu;
    uint32_t worst = 0;
    // The samples are unsigned, so the smaller is taken from the larger: 3 - 5 would wrap round to
    // a huge number.
    for (size_t i = 0; i < a.values.size(); ++i)
        worst = std::max(worst, a.values[i] > b.values[i] ? a.values[i] - b.values[i] : b.values[i] - a.values[i]);
    return worst;
}

TEST(ToolJpeg, JpegInAndOutKeepsProfileAndExifAndTurnsThePixels) {
    const std::vector<uint8_t> icc = smallIccProfile();
    // One channel is a grey JPEG and three a colour one; the limit on the loss further down
    // depends on which it is.
    for (int32_t channels : {1, 3}) {
        SCOPED_TRACE(std::to_string(channels) + " channel(s)");
        ScratchDirectory dir;
        // Smooth content keeps the loss of JPEG small, so that a fixed limit can tell a right
        // picture from a wrongly turned one.
        const Samples image = smoothSamples(24, 16, channels);
        tooltest::writeFile(dir.file("in.jpg"), tooltest::encodeJpeg(image, 100, exifBlock(true, 1, 24, 16), icc));
        // JPEG is lossy, so the reference is what in.jpg decodes to and not the samples it was
        // made from.
        const Samples decoded = tooltest::decodeJpegFile(dir.file("in.jpg")).samples;
        ASSERT_EQ(decoded.width, 24);

        // JPEG to PNG: the decoded picture turned exactly.
        ToolRun run = tooltest::runTool({"rotate", "--angle", "90", dir.file("in.jpg"), dir.file("out.png")});
        ASSERT_EQ(run.status, 0) << run.err;
        // An exact comparison is possible because the turn moves samples without altering them and
        // PNG stores them without loss.
        EXPECT_EQ(tooltest::decodePngFile(dir.file("out.png")), turnedRight(decoded));
        const auto exifs = tooltest::chunksOfType(tooltest::readPngChunks(dir.file("out.png")), "eXIf");
        ASSERT_EQ(exifs.size(), 1u);
        EXPECT_EQ(exifFieldsOf(exifs[0]).orientation, 1u);

        // JPEG to JPEG: profile, EXIF brought up to date, pixels close.
        run = tooltest::runTool({"rotate", "--angle", "90", "--quality", "100", dir.file("in.jpg"), dir.file("out.JPEG")});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        // The name ends in .JPEG, so this also shows that an extension in capitals is recognised.
        const tooltest::JpegFile out = tooltest::decodeJpegFile(dir.file("out.JPEG"));
        EXPECT_EQ(out.samples.channels, channels);
        // Quality 100 still halves the colour resolution (4:2:0).
        EXPECT_LE(largestDifference(out.samples, turnedRight(decoded)), channels == 1 ? 8u : 40u);
        // The profile is compared whole after its passage through the JPEG's own markers.
        EXPECT_EQ(out.icc, icc);
        const ExifFields f = exifFieldsOf(out.exif);
        EXPECT_EQ(f.orientation, 1u);
        // The block said 24 x 16; after the quarter turn it must say 16 x 24.
        EXPECT_EQ(f.width, 16u);
        EXPECT_EQ(f.height, 24u);
    }
}

TEST(ToolJpeg, TheResolutionCrossesFormatsAndFollowsTheTurn) {
    ScratchDirectory dir;
    // The last three arguments are the density unit, 1 for dots per inch, and the densities across
    // and down.
    tooltest::writeFile(dir.file("in.jpg"), tooltest::encodeJpeg(smoothSamples(8, 6, 3), 90, {}, {}, 1, 300, 150));
    // 300 x 150 dots per inch, turned: 150 x 300, per metre in a PNG.
    ToolRun run = tooltest::runTool({"rotate", "--angle", "-90", dir.file("in.jpg"), dir.file("out.png")});
    ASSERT_EQ(run.status, 0) << run.err;
    // 150 / 0.0254 = 5905.5, rounded to 5906, and 300 / 0.0254 = 11811.02, rounded to 11811.
    EXPECT_EQ(tooltest::chunksOfType(tooltest::readPngChunks(dir.file("out.png")), "pHYs"),
              std::vector<std::vector<uint8_t>>{concat({word32(5906), word32(11811), {1}})});
    // And back into a JPEG: per metre that is a whole number of dots per inch.
    run = tooltest::runTool({"flip", dir.file("out.png"), dir.file("back.jpg")});
    ASSERT_EQ(run.status, 0) << run.err;
    const tooltest::JpegFile back = tooltest::decodeJpegFile(dir.file("back.jpg"));
    // 5906 x 0.0254 = 150.01 and 11811 x 0.0254 = 299.999: both round to the whole numbers they
    // came from. A flip does not exchange the axes, so 150 stays across.
    EXPECT_EQ(back.densityUnit, 1);
    EXPECT_EQ(back.xDensity, 150);
    EXPECT_EQ(back.yDensity, 300);
}

TEST(ToolJpeg, AlphaIsFlattenedOntoTheBackgroundWithAWarning) {
    ScratchDirectory dir;
    Samples image = tooltest::patternSamples(16, 16, 4, 16);
    // With alpha 0 everywhere the flattened picture is the plain background, whatever colours the
    // pattern has, so one pixel is enough to judge it.
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x) image.at(x, y, 3) = 0;  // wholly transparent
    tooltest::writeFile(dir.file("in.png"), tooltest::encodePng(image));
    const struct {
        std::vector<std::string> options;
        // Sample 0, the red one. Black and #0F0 both have red 0, so it is the name in the message
        // that tells those two cases apart.
        uint32_t expected;
        // The colour as the message writes it, in six digits: the short #0F0 is doubled to
        // #00FF00, and a word such as black is spelt out as well.
        const char *named;
    } cases[] = {{{}, 255, "#FFFFFF"}, {{"--background", "black"}, 0, "#000000"}, {{"--background", "#0F0"}, 0, "#00FF00"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(joined(c.options));
        const ToolRun run = tooltest::runTool(std::vector<std::string>{"flip"} + c.options +
                                              std::vector<std::string>{dir.file("in.png"), dir.file("out.jpg")});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.err.find(std::string("flattened onto ") + c.named), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("16-bit samples are rounded"), std::string::npos) << run.err;
        const Samples out = tooltest::decodeJpegFile(dir.file("out.jpg")).samples;
        ASSERT_EQ(out.channels, 3);
        // The 3.0 allows for JPEG's rounding; black and white are 255 apart.
        EXPECT_NEAR(static_cast<double>(out.at(5, 5, 0)), c.expected, 3.0);
    }
}

TEST(ToolJpeg, DamagedAndUnknownFilesAreRefusedByName) {
    ScratchDirectory dir;
    std::vector<uint8_t> jpeg = tooltest::encodeJpeg(smoothSamples(32, 32, 3), 90);
    tooltest::writeFile(dir.file("in.png"), tooltest::encodePng(tooltest::patternSamples(4, 4, 3, 8)));
    // Half of the file still begins as a JPEG, so the format is recognised and the fault is found
    // later, while decoding.
    jpeg.resize(jpeg.size() / 2);
    tooltest::writeFile(dir.file("cut.jpg"), jpeg);
    const struct {
        std::vector<std::string> args;
        // 1 is for a run that failed on its files, 2 for a command line the tool cannot carry out,
        // such as an output name of an unknown format.
        int status;
        const char *cause;
    } cases[] = {
        {{"flip", dir.file("cut.jpg"), dir.file("out.png")}, 1, "cut.jpg: damaged JPEG: the file ends early"},
        {{"flip", dir.file("in.png"), dir.file("out.tif")}, 2, "out.tif: the tool writes PNG (.png) and JPEG (.jpg, .jpeg) files"},
        {{"flip", dir.file("in.png"), dir.file("out.webp")}, 2, "not .webp"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(joined(c.args));
        const ToolRun run = tooltest::runTool(c.args);
        EXPECT_EQ(run.status, c.status);
        EXPECT_NE(run.err.find(c.cause), std::string::npos) << run.err;
        // in.png and cut.jpg alone: a refused run leaves neither an OUT nor a temporary file.
        EXPECT_EQ(tooltest::directoryEntries(dir.path()).size(), 2u);
    }
    // --format writes any name.
    EXPECT_EQ(tooltest::runTool({"flip", "--format", "png", dir.file("in.png"), dir.file("out.tif")}).status, 0);
    EXPECT_EQ(tooltest::decodePngFile(dir.file("out.tif")).width, 4);
}

// Every cut of a file with metadata fails with one line and leaves OUT as
// it was (the sanitizer builds catch a read past a buffer on the way).
TEST(ToolDamagedFiles, JpegAndPngCutAnywhereFailCleanly) {
    ScratchDirectory dir;
    // The EXIF block and the profile are there to be cut through: with them some of the cuts fall
    // inside metadata and not just in the picture's data.
    const std::vector<uint8_t> jpeg =
        tooltest::encodeJpeg(smoothSamples(40, 30, 3), 80, exifBlock(false, 6, 40, 30), smallIccProfile());
    const std::vector<uint8_t> png = tooltest::encodePngWithChunks(
        tooltest::patternSamples(20, 10, 4, 16),
        {{"eXIf", exifBlock(true, 3, 20, 10)}, {"pHYs", concat({word32(100), word32(100), {1}})}});
    for (const auto &file : {std::make_pair(std::string("jpg"), jpeg), std::make_pair(std::string("png"), png)}) {
        for (size_t step = 0; step < 24; ++step) {
            // 24 cuts at even distances. Step 0 leaves an empty file and step 23 leaves 23/24 of
            // it, so the whole file, which would succeed, is never among them.
            const size_t cut = file.second.size() * step / 24;
            SCOPED_TRACE(file.first + " cut to " + std::to_string(cut) + " bytes");
            tooltest::writeFile(dir.file("cut." + file.first),
                                std::vector<uint8_t>(file.second.begin(), file.second.begin() + cut));
            // Written anew for each cut, so that one failure cannot spoil the checks of the next.
            tooltest::writeFile(dir.file("out.png"), bytesOf("keep"));
            const ToolRun run = tooltest::runTool({"rotate", "--angle", "90", dir.file("cut." + file.first), dir.file("out.png")});
            EXPECT_EQ(run.status, 1) << run.err;
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
            EXPECT_EQ(tooltest::readFile(dir.file("out.png")), bytesOf("keep"));
        }
    }
}

TEST(ToolJpeg, PngTextAJpegCannotHoldIsNamedAndCommentsCrossBothWays) {
    ScratchDirectory dir;
    // Two texts with different fates: a JPEG has a comment segment, where Comment can go, but no
    // place for a keyword such as Author.
    tooltest::writeFile(dir.file("in.png"),
                        tooltest::encodePngWithChunks(tooltest::patternSamples(8, 8, 3, 8),
                                                      {{"tEXt", textBytes("Author\0Someone", 14)},
                                                       {"tEXt", textBytes("Comment\0Hello", 13)}}));
    ToolRun run = tooltest::runTool({"flip", dir.file("in.png"), dir.file("out.jpg")});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("a JPEG has no place for the PNG text (Author)"), std::string::npos) << run.err;
    run = tooltest::runTool({"flip", dir.file("out.jpg"), dir.file("back.png")});
    ASSERT_EQ(run.status, 0) << run.err;
    // Just the Comment chunk comes back, with its keyword restored: 7 letters, a zero and 5
    // letters make 13 bytes. Author was lost on the way into the JPEG, as the warning said.
    EXPECT_EQ(tooltest::chunksOfType(tooltest::readPngChunks(dir.file("back.png")), "tEXt"),
              std::vector<std::vector<uint8_t>>{textBytes("Comment\0Hello", 13)});
}

// ---- backgrounds -------------------------------------------------------------

TEST(ToolBackgrounds, TheDefaultFitsThePictureAndOnlyAGivenOpacityItCannotHoldWarns) {
    ScratchDirectory dir;
    // Marks a value the case does not look at; the pictures here have 8-bit samples, so no real
    // sample can equal it.
    const uint32_t unchecked = 0xffffffffu;
    // The warning for a given background that is not opaque, when the picture has no alpha to hold
    // that; a default background must not cause it.
    const char *opaque = "has no alpha channel, so the background";
    // A right angle fills the destination completely, so a given background has nothing to colour
    // and the user is told.
    const char *unused = "warning: --background: a turn by a right angle leaves no corners";
    const struct {
        int32_t channels;
        std::vector<std::string> options;
        const char *warning;  // nullptr: none, nothing on standard error
        uint32_t corner;      // sample 0 of the top left pixel
        uint32_t alpha;       // its alpha, for pictures that have one
    } cases[] = {
        {3, {"--angle", "30"}, nullptr, 0, unchecked},  // opaque black by default
        {1, {"--angle", "30"}, nullptr, 0, unchecked},
        {4, {"--angle", "30"}, nullptr, 0, 0},  // transparent black by default
        {2, {"--angle", "30", "--method", "blend"}, nullptr, 0, 0},
        {3, {"--angle", "30", "--background", "none"}, opaque, 0, unchecked},
        {3, {"--angle", "30", "--background", "#FF8040"}, nullptr, 0xff, unchecked},
        {3, {"--angle", "90", "--background", "none"}, unused, unchecked, unchecked},
        {4, {"--angle", "30", "--background", "#FF804000"}, nullptr, 0xff, 0},
        {1, {"--angle", "30", "--background", "#FF8040"}, nullptr, 159, unchecked},  // (299 x 255 + 587 x 128 + 114 x 64) / 1000
        {2, {"--angle", "30", "--background", "#FF804080"}, nullptr, 159, 0x80},
        {1, {"--angle", "30", "--background", "#FF804080"}, opaque, 159, unchecked},
    };
    // in.png and out.png are overwritten by each case; the picture is 9 x 6 with the channel count
    // under test.
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.channels) + " channel(s): " + joined(c.options));
        tooltest::writeFile(dir.file("in.png"), tooltest::encodePng(tooltest::patternSamples(9, 6, c.channels, 8)));
        const ToolRun run = tooltest::runTool(std::vector<std::string>{"rotate"} + c.options +
                                              std::vector<std::string>{dir.file("in.png"), dir.file("out.png")});
        ASSERT_EQ(run.status, 0) << run.err;
        // With no warning expected, standard error must be empty and not merely free of the known
        // texts.
        if (c.warning == nullptr) {
            EXPECT_EQ(run.err, "");
        } else {
            EXPECT_NE(run.err.find(c.warning), std::string::npos) << run.err;
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        }
        const Samples out = tooltest::decodePngFile(dir.file("out.png"));
        // After a turn by 30 degrees the top left pixel lies outside the picture and shows the
        // background alone. In a grey picture the colour becomes its luma: 158.677 for #FF8040,
        // rounded to 159.
        if (c.corner != unchecked) {
            EXPECT_EQ(out.at(0, 0, 0), c.corner);
        }
        if (c.alpha != unchecked) {
            // Alpha is the last channel: index 1 in a picture of two channels and 3 in one of
            // four.
            EXPECT_EQ(out.at(0, 0, c.channels - 1), c.alpha);
        }
    }
    // A JPEG OUT: the corners of a picture without alpha are black as for a
    // PNG; those of one with alpha are transparent, flattened onto white.
    for (const auto &c : {std::make_pair(3, 0.0), std::make_pair(4, 255.0)}) {
        SCOPED_TRACE(std::to_string(c.first) + " channel(s) into a JPEG");
        tooltest::writeFile(dir.file("in.png"), tooltest::encodePng(smoothSamples(32, 24, c.first)));
        const ToolRun run = tooltest::runTool({"rotate", "--angle", "30", dir.file("in.png"), dir.file("out.jpg")});
        ASSERT_EQ(run.status, 0) << run.err;
        // No background was given, so the flattening of the default one must not be blamed on an
        // option.
        EXPECT_EQ(run.err.find("background"), std::string::npos) << run.err;
        EXPECT_NEAR(static_cast<double>(tooltest::decodeJpegFile(dir.file("out.jpg")).samples.at(0, 0, 0)), c.second, 8.0);
    }
}

// ---- the command line --------------------------------------------------------

TEST(ToolCommandLine, HelpVersionAndUnknownOptionsWhereverTheyStand) {
    const struct {
        std::vector<std::string> args;
        int status;
        const char *out;  // what standard output starts with
        // nullptr means that standard error must be empty.
        const char *err;  // what standard error holds
    } cases[] = {
        {{"--help"}, 0, "usage:\n", nullptr},
        {{"-h"}, 0, "usage:\n", nullptr},
        {{"flip", "--help"}, 0, "usage: rawtransform flip", nullptr},
        {{"rotate", "a.png", "b.png", "-h"}, 0, "usage: rawtransform rotate", nullptr},
        {{"size", "--bogus", "--help"}, 0, "usage: rawtransform size", nullptr},
        {{"help", "demo"}, 0, "usage: rawtransform demo", nullptr},
        {{"--version"}, 0, "rawtransform ", nullptr},
        {{"flip", "a.png", "b.png", "--version"}, 0, "rawtransform ", nullptr},
        {{"flip", "a.png", "b.png", "--bogus"}, 2, "", "--bogus is not an option"},
        {{"flip", "--bogus", "a.png", "b.png"}, 2, "", "--bogus is not an option"},
        {{"flip", "-t", "vertical", "a.png", "b.png"}, 2, "", "-t is not an option: the only short option is -h"},
        {{"-x"}, 2, "", "-x is not an option"},
        {{"flip", "a.png", ""}, 2, "", "OUT is an empty path"},
        {{"flip", "", "b.png"}, 2, "", "IN is an empty path"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(joined(c.args));
        const ToolRun run = tooltest::runTool(c.args);
        EXPECT_EQ(run.status, c.status) << run.err;
        // rfind with position 0 matches at the start or not at all, so this tests for a prefix.
        // The empty prefix of the failing cases matches whatever was printed.
        EXPECT_EQ(run.out.rfind(c.out, 0), 0u) << run.out;
        if (c.err != nullptr) {
            EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
        } else {
            EXPECT_EQ(run.err, "");
        }
    }
    const ToolRun version = tooltest::runTool({"--version"});
    // The table checks just the name; here the version line must also hold a digit and end with a
    // newline.
    EXPECT_NE(version.out.find_first_of("0123456789"), std::string::npos);
    EXPECT_EQ(version.out.back(), '\n');
}

// `size` works out the destination's extents without a picture, so extents near the limit of
// int32_t, 2147483647, can be tried with no memory for samples. The errors must be those of a real
// turn, even at 90 degrees, where the sides merely change places.
TEST(ToolCommandLine, SizeFailsAsRotateWould) {
    const struct {
        std::vector<std::string> args;
        const char *cause;
    } cases[] = {
        {{"size", "--angle", "nan", "100x50"}, "errorCode 14: the angle is not finite"},
        {{"size", "--angle", "inf", "100x50"}, "errorCode 14"},
        {{"size", "--angle", "30", "2147483647x2147483647"}, "errorCode 16: the destination would be too large"},
        {{"size", "--angle", "90", "2147483647x2147483647"}, "errorCode 16"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(joined(c.args));
        const ToolRun run = tooltest::runTool(c.args);
        EXPECT_EQ(run.status, 1);
        // A script that reads the size must get nothing on failure: the message goes to standard
        // error alone.
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find(c.cause), std::string::npos) << run.err;
    }
}

TEST(ToolCommandLine, MessagesSayWhatHappened) {
    ScratchDirectory dir;
    const Samples image = tooltest::patternSamples(6, 4, 3, 8);
    std::vector<uint8_t> truncated = tooltest::encodePng(image);
    // The closing IEND chunk takes 12 bytes, so cutting 20 also removes the last 8 of the chunk
    // before it.
    truncated.resize(truncated.size() - 20);
    tooltest::writeFile(dir.file("truncated.png"), truncated);
    tooltest::writeFile(dir.file("empty.png"), {});
    tooltest::writeFile(dir.file("in.png"), tooltest::encodePng(image));
    // 8000 x 6000 RGB at 16 bits (288 MB) is within the limit: its missing
    // data is what fails, not its size.
    tooltest::writeFile(dir.file("large.png"), tooltest::encodePngRaw(8000, 6000, 2, 16, {}));
    const struct {
        std::vector<std::string> args;
        const char *cause;
        // Text that must not appear, such as a bare library message or a wrong cause; nullptr when
        // there is nothing to exclude.
        const char *notCause;
    } cases[] = {
        {{"flip", dir.path(), dir.file("out.png")}, "is a directory", "not a PNG"},
        {{"flip", dir.file("truncated.png"), dir.file("out.png")}, "damaged PNG: the file ends early", "Read Error"},
        {{"flip", dir.file("empty.png"), dir.file("out.png")}, "an empty file", nullptr},
        {{"flip", dir.file("large.png"), dir.file("out.png")}, "damaged PNG", "too large"},
        {{"flip", dir.file("in.png"), dir.path()}, "is a directory", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(joined(c.args));
        const ToolRun run = tooltest::runTool(c.args);
        // All five are faults of the files and not of the command line's form, hence 1 and not 2.
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(c.cause), std::string::npos) << run.err;
        if (c.notCause != nullptr) {
            EXPECT_EQ(run.err.find(c.notCause), std::string::npos) << run.err;
        }
    }
}

// ---- installed -----------------------------------------------------------------

TEST(ToolInstalled, ThePluginIsFoundBesideTheToolOrInItsLibFolder) {
    for (const char *layout : {"bin/", "lib/rawtransform/", "lib/"}) {
        SCOPED_TRACE(layout);
        ScratchDirectory dir;
        // For the first layout both names mean the same folder, which mkdir -p accepts; in the
        // other two the plug-in lies apart from the tool.
        const std::string bin = dir.file("bin"), lib = dir.file(layout);
        const std::string copy = "mkdir -p '" + bin + "' '" + lib + "' && cp '" + tooltest::toolPath() + "' '" + bin +
                                 "/' && cp '" + rttest::pluginPath("RawTransform") + "' '" + lib + "'";
        ASSERT_EQ(system(copy.c_str()), 0);
        // The copied tool is started by its new path, and `size` is enough to need the plug-in, as
        // the result comes from the same code a turn uses.
        const ToolRun run = tooltest::runProgram(bin + "/rawtransform", {"size", "--angle", "90", "100x50"});
        EXPECT_EQ(run.status, 0) << run.err;
        // A quarter turn exchanges the sides of 100x50.
        EXPECT_EQ(run.out, "50x100\n");
    }
    // The counterpart: the tool is copied alone, so no plug-in lies in the places tried above.
    ScratchDirectory empty;
    ASSERT_EQ(system(("cp '" + tooltest::toolPath() + "' '" + empty.path() + "/'").c_str()), 0);
    const ToolRun run = tooltest::runProgram(empty.file("rawtransform"), {"size", "--angle", "90", "100x50"});
    EXPECT_EQ(run.status, 1);
    // The message must name the full path beside the tool, which tells the user where the plug-in
    // was expected.
    EXPECT_NE(run.err.find(empty.file("RawTransform.so") + ": cannot load the plug-in"), std::string::npos) << run.err;
}

}  // namespace
