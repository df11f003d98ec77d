#include "tools/rawtransform/codecs/atomic_file.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <limits.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "tools/rawtransform/codecs/input_file.h"
#include "tools/rawtransform/command_line/failure.h"
#include "tools/rawtransform/command_line/interrupt.h"

namespace rawtransform {

namespace {

std::string directoryOf(const std::string &path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string baseNameOf(const std::string &path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "dir/.name.rawtransform-XXXXXX" beside the target, so that rename stays
// within one file system; the name says whose it is and for which file.
std::string temporaryPrefix(const std::string &path) { return "." + baseNameOf(path) + ".rawtransform-"; }

std::string temporaryTemplate(const std::string &path) { return directoryOf(path) + temporaryPrefix(path) + "XXXXXX"; }

bool isTemporaryName(const std::string &name, const std::string &prefix) {
    if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) return false;
    // mkstemp's letters and digits.
    return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    });
}

// A run holds a lock on its temporary file until the file is renamed or
// removed; the lock goes with the process, however it ends. A temporary
// file of this tool for `path` that no run holds was left by a run that was
// killed (SIGKILL, a crash, a power cut): it is removed, with a note. Only
// the user's own are touched.
void removeStaleTemporaries(const std::string &path) {
    const std::string folder = directoryOf(path), prefix = temporaryPrefix(path);
    DIR *dir = opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr) return;
    while (const dirent *entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (!isTemporaryName(name, prefix)) continue;
        const std::string stale = folder + name;
        const int fd = open(stale.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat opened, named;
        if (fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_uid == geteuid() &&
            flock(fd, LOCK_EX | LOCK_NB) == 0 && lstat(stale.c_str(), &named) == 0 && named.st_dev == opened.st_dev &&
            named.st_ino == opened.st_ino && unlink(stale.c_str()) == 0)
            fprintf(stderr, "rawtransform: note: %s: removed, a temporary file left by a run that was killed\n",
                    stale.c_str());
        close(fd);
    }
    closedir(dir);
}

// A new temporary file beside `path`, locked (see removeStaleTemporaries);
// -1 with errno set when none can be made. A file another run removed as
// stale between its making and its locking is made again.
int makeLockedTemporary(const std::string &path, std::vector<char> *name) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        const std::string pattern = temporaryTemplate(path);
        name->assign(pattern.begin(), pattern.end());
        name->push_back('\0');
        const int fd = mkstemp(name->data());
        if (fd < 0) return -1;
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            // A file system without locks: the file stays unlocked, and no
            // run takes it for stale.
            if (errno != EWOULDBLOCK) return fd;
            // A run removing stale files holds it, and removes it.
            close(fd);
            continue;
        }
        struct stat info;
        if (fstat(fd, &info) == 0 && info.st_nlink > 0) return fd;
        close(fd);  // removed as stale before it was locked
    }
    errno = EEXIST;
    return -1;
}

mode_t ordinaryPermissions() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// Runs the writer and flushes what it wrote to the disk.
bool writeAndFlush(FILE *file, const FileWriter &writer, bool syncToDisk, std::string &error) {
    bool ok = writer(file, error);
    if (ok && fflush(file) != 0) {
        ok = false;
        error = strerror(errno);
    }
    if (ok && syncToDisk && fsync(fileno(file)) != 0 && errno != EINVAL && errno != EROFS) {
        ok = false;
        error = strerror(errno);
    }
    return ok;
}

// The reader of a pipe has gone (`| head`): the tool ends as a filter
// killed by SIGPIPE ends, without a word, so that the shell sees the usual
// status of a pipeline cut short.
void endQuietlyIfTheReaderLeft(int fd) {
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISFIFO(info.st_mode)) return;
    struct pollfd p;
    p.fd = fd;
    p.events = POLLOUT;
    p.revents = 0;
    if (poll(&p, 1, 0) != 1 || (p.revents & POLLERR) == 0) return;
    signal(SIGPIPE, SIG_DFL);
    raise(SIGPIPE);
}

[[noreturn]] void failWriting(const std::string &path, const std::string &error, const char *ifInterrupted) {
    if (interruptRequested()) throwInterrupted(displayNameOfOutput(path), ifInterrupted);
    throw Failure(displayNameOfOutput(path) + ": cannot write: " + error);
}

void writeStandardOutput(const FileWriter &writer) {
    std::string error;
    if (writeAndFlush(stdout, writer, false, error)) return;
    endQuietlyIfTheReaderLeft(STDOUT_FILENO);
    failWriting("-", error, "what was written is incomplete");
}

// A device or a FIFO: written into as it is; an open that waits for a
// reader gives way to a signal.
void writeStraightInto(const std::string &path, const FileWriter &writer) {
    int fd;
    do {
        fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR && !interruptRequested());
    if (fd < 0 && interruptRequested()) throwInterrupted(path, "nothing was written");
    if (fd < 0) throw Failure(path + ": cannot open for writing: " + strerror(errno));
    FILE *file = fdopen(fd, "wb");
    if (file == nullptr) {
        close(fd);
        throw Failure(path + ": cannot write: " + strerror(errno));
    }
    std::string error;
    bool ok = writeAndFlush(file, writer, false, error);
    if (!ok) endQuietlyIfTheReaderLeft(fd);
    if (fclose(file) != 0 && ok) {
        ok = false;
        error = strerror(errno);
    }
    if (!ok) failWriting(path, error, "what was written is incomplete");
}

// The folder a path lies in, as a user would name it.
std::string folderOf(const std::string &path) {
    const std::string dir = directoryOf(path);
    return dir.empty() ? "." : dir.size() > 1 ? dir.substr(0, dir.size() - 1) : dir;
}

// Why no file can be made beside `path`, in words.
std::string whyNoFileBeside(const std::string &path, int why) {
    const std::string folder = folderOf(path);
    struct stat info;
    if (why == ENOENT && stat(folder.c_str(), &info) != 0)
        return "the folder " + folder + " does not exist";
    if (why == ENOTDIR) return "a part of " + folder + " is not a folder";
    if (why == EACCES || why == EPERM) return "the folder " + folder + " may not be written in (" + strerror(why) + ")";
    if (why == EROFS) return "the folder " + folder + " is on a read-only file system";
    return "in " + folder + ": " + strerror(why);
}

std::string userName(uid_t uid) {
    const struct passwd *entry = getpwuid(uid);
    return entry != nullptr ? entry->pw_name : std::to_string(uid);
}

std::string groupName(gid_t gid) {
    const struct group *entry = getgrgid(gid);
    return entry != nullptr ? entry->gr_name : std::to_string(gid);
}

// Gives the new file the replaced one's owner and group, as far as the
// process may (only root gives a file away; an owner gives it only a group
// the owner is in), and its mode after that, as chown clears the set-id
// bits. Returns what could not be kept, in words, or "".
std::string keepOwnersAndMode(int fd, const struct stat &existing) {
    if (fchown(fd, existing.st_uid, existing.st_gid) != 0 && fchown(fd, static_cast<uid_t>(-1), existing.st_gid) != 0) {
        // Neither: the new file keeps the process's owner and group.
    }
    fchmod(fd, existing.st_mode & 07777);
    struct stat now;
    if (fstat(fd, &now) != 0) return "";
    std::string lost;
    if (now.st_uid != existing.st_uid)
        lost = "its owner " + userName(existing.st_uid) + " (it is now " + userName(now.st_uid) + "'s)";
    if (now.st_gid != existing.st_gid)
        lost += (lost.empty() ? "its group " : " and its group ") + groupName(existing.st_gid) + " (now " +
                groupName(now.st_gid) + ")";
    return lost;
}

// The pieces a file rewritten in place is written in: between two, the
// rewrite looks for a signal.
const size_t kRewritePiece = 1 << 20;

enum class Rewrite { Whole, Stopped, Failed };

// Writes `bytes` over the file from its start, piece by piece. When
// `stopForInterrupt`, a signal stops it after the piece being written;
// `hold` (the tests) waits for one after the first piece. Failed sets `why`.
Rewrite writeOver(int fd, const char *bytes, size_t size, bool stopForInterrupt, bool hold, int *why) {
    size_t done = 0;
    while (done < size) {
        const ssize_t put = pwrite(fd, bytes + done, std::min(size - done, kRewritePiece), static_cast<off_t>(done));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            *why = put < 0 ? errno : EIO;
            return Rewrite::Failed;
        }
        if (hold && done == 0) {
            fprintf(stderr, "rawtransform: held in rewrite until interrupted\n");
            while (!interruptRequested()) usleep(5000);
        }
        done += static_cast<size_t>(put);
        if (stopForInterrupt && interruptRequested()) return Rewrite::Stopped;
    }
    return Rewrite::Whole;
}

// The file's bytes as they are, to put back should the rewrite be cut
// short; false when they cannot be read (a file one may write but not read,
// or one too large to hold beside the picture).
bool readWholeFile(int fd, std::vector<char> *bytes) {
    struct stat info;
    if (fstat(fd, &info) != 0 || static_cast<uint64_t>(info.st_size) > kMaxInputFileBytes) return false;
    bytes->resize(static_cast<size_t>(info.st_size));
    size_t done = 0;
    while (done < bytes->size()) {
        const ssize_t got = pread(fd, bytes->data() + done, bytes->size() - done, static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        done += static_cast<size_t>(got);
    }
    return true;
}

bool putBack(int fd, const std::vector<char> &old) {
    int why = 0;
    return writeOver(fd, old.data(), old.size(), false, false, &why) == Rewrite::Whole &&
           ftruncate(fd, static_cast<off_t>(old.size())) == 0 && fsync(fd) == 0;
}

// A rewrite in place can be cut short (SIGKILL, a crash, a power cut)
// into a file that is neither the old picture nor the new one: it is done
// only when the user says so, and never to IN, the picture's only copy.
void refuseRewriteInPlace(const std::string &path, const std::string &whyNotBeside, const OutputPolicy &policy) {
    const std::string cause = path + ": cannot replace it: no file can be made beside it (" + whyNotBeside + ")";
    if (access(path.c_str(), W_OK) != 0) throw Failure(cause + " and it is not writable itself");
    if (policy.isInput)
        throw Failure(cause + ", and it is IN, the only copy of the picture, which a kill while it is rewritten "
                              "in place would lose; write OUT where a file can be made");
    if (!policy.overwriteUnsafely)
        throw Failure(cause + ", and a kill while the file itself is rewritten would leave it damaged; write OUT "
                              "where a file can be made, or give --overwrite-unsafely to take that risk");
}

// No file can be made beside `path`, and the user accepted the risk: the
// whole output is made in memory, room for it reserved, and only then
// written over the file. A signal during the write stops it and puts the
// old bytes back (a second one waits for that); where they could not be
// read, the write goes on to its end instead.
void rewriteInPlace(const std::string &path, const FileWriter &writer, const std::string &whyNotBeside,
                    const OutputPolicy &policy) {
    refuseRewriteInPlace(path, whyNotBeside, policy);
    char *buffer = nullptr;
    size_t size = 0;
    FILE *memory = open_memstream(&buffer, &size);
    if (memory == nullptr) throw Failure(path + ": cannot write: " + strerror(errno));
    std::string error;
    bool ok = writer(memory, error);
    fclose(memory);
    std::unique_ptr<char, decltype(&free)> owned(buffer, &free);
    if (!ok) failWriting(path, error, "nothing was written");
    if (interruptRequested()) throwInterrupted(path, "nothing was written");
    SecondInterruptDeferred deferred;
    int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    const bool readable = fd >= 0;
    if (!readable) fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) throw Failure(path + ": cannot open for writing: " + strerror(errno));
    std::vector<char> old;
    const bool canPutBack = readable && readWholeFile(fd, &old);
    // Reserving the room first means a full disk leaves the file as it was.
    if (size > 0 && fallocate(fd, 0, 0, static_cast<off_t>(size)) != 0 && errno != EOPNOTSUPP && errno != ENOSYS) {
        const int why = errno;
        if (canPutBack) putBack(fd, old);
        close(fd);
        throw Failure(path + ": cannot write: " + strerror(why) + "; the file was left as it was");
    }
    int why = 0;
    const Rewrite written = writeOver(fd, buffer, size, canPutBack, policy.holdInRewrite, &why);
    const bool finished = written == Rewrite::Whole && ftruncate(fd, static_cast<off_t>(size)) == 0 && fsync(fd) == 0;
    if (written == Rewrite::Whole && !finished) why = errno;
    if (canPutBack && (!finished || interruptRequested())) {
        const bool back = putBack(fd, old);
        close(fd);
        const char *outcome = back ? "the file was put back as it was" : "the file could not be put back as it was";
        if (interruptRequested()) throwInterrupted(path, outcome);
        throw Failure(path + ": cannot write: " + strerror(why) + "; " + outcome);
    }
    if (close(fd) != 0 && finished) why = errno;
    if (!finished || why != 0) throw Failure(path + ": cannot write: " + strerror(why));
    if (interruptRequested())
        throwInterrupted(path, "the file was rewritten whole, as its old bytes could not be read to put back");
    fprintf(stderr, "rawtransform: note: %s: rewritten in place, as no file can be made beside it (%s)\n",
            path.c_str(), whyNotBeside.c_str());
}

// The other names a file had (hard links) keep the file that was replaced.
void noteLinksSplit(const std::string &path, const struct stat *existing) {
    if (existing == nullptr || existing->st_nlink < 2) return;
    const unsigned long others = static_cast<unsigned long>(existing->st_nlink) - 1;
    const bool one = others == 1;
    fprintf(stderr, "rawtransform: note: %s: replaced by a new file; its %lu other name%s (hard link%s) keep%s the old "
                    "picture\n",
            path.c_str(), others, one ? "" : "s", one ? "" : "s", one ? "s" : "");
}

void replaceRegularFile(const std::string &path, const FileWriter &writer, const struct stat *existing,
                        const OutputPolicy &policy) {
    removeStaleTemporaries(path);
    std::vector<char> name;
    const int fd = makeLockedTemporary(path, &name);
    if (fd < 0) {
        const int why = errno;
        if (existing != nullptr && (why == EACCES || why == EPERM))
            return rewriteInPlace(path, writer, strerror(why), policy);
        throw Failure(path + ": cannot create a file beside it: " + whyNoFileBeside(path, why));
    }
    // The lock lives as long as this descriptor, until the file is renamed
    // or removed.
    const int lock = dup(fd);
    // The rename would replace a file the user may not write (read-only,
    // or someone else's) just because the folder is the user's: refuse, as
    // the user could not have written the file itself.
    if (existing != nullptr && access(path.c_str(), W_OK) != 0) {
        const int why = errno;
        close(fd);
        unlink(name.data());
        close(lock);
        throw Failure(path + ": cannot replace it: " + strerror(why) + " (the file is not writable for you)");
    }
    setFileToRemoveOnSecondInterrupt(name.data());
    // mkstemp makes the file 0600: a new file gets what the umask allows, a
    // replaced one keeps its permissions and, where allowed, its owners.
    const std::string ownersLost = existing != nullptr ? keepOwnersAndMode(fd, *existing) : "";
    if (existing == nullptr) fchmod(fd, ordinaryPermissions());
    FILE *file = fdopen(fd, "wb");
    if (file == nullptr) {
        const int why = errno;
        close(fd);
        unlink(name.data());
        close(lock);
        setFileToRemoveOnSecondInterrupt("");
        throw Failure(path + ": cannot write: " + strerror(why));
    }
    std::string error;
    bool ok = writeAndFlush(file, writer, true, error);
    if (fclose(file) != 0 && ok) {
        ok = false;
        error = strerror(errno);
    }
    if (ok && interruptRequested()) ok = false;
    if (ok && rename(name.data(), path.c_str()) != 0) {
        ok = false;
        error = std::string("cannot replace it: ") + strerror(errno);
    }
    if (!ok) unlink(name.data());
    if (lock >= 0) close(lock);
    setFileToRemoveOnSecondInterrupt("");
    if (!ok) failWriting(path, error, "nothing was written");
    if (!ownersLost.empty())
        fprintf(stderr, "rawtransform: note: %s: replaced; %s, as the tool may not give a file to another owner or group\n",
                path.c_str(), ownersLost.c_str());
    noteLinksSplit(path, existing);
}

}  // namespace

std::string followLinks(const std::string &path) {
    std::string current = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info;
        if (lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return current;
        std::vector<char> target(PATH_MAX + 1);
        const ssize_t length = readlink(current.c_str(), target.data(), PATH_MAX);
        if (length < 0) return current;
        const std::string next(target.data(), static_cast<size_t>(length));
        current = next[0] == '/' ? next : directoryOf(current) + next;
    }
    throw Failure(path + ": cannot write: " + strerror(ELOOP));
}

void writeFileAtomically(const std::string &path, const FileWriter &writer, const OutputPolicy &policy) {
    if (path == "-") return writeStandardOutput(writer);
    // A link to a device, a FIFO or a pipe (/dev/stdout leads to
    // /proc/self/fd/1, and that to "pipe:[...]", no path at all) is written
    // through, as the kernel follows it.
    struct stat info;
    if (stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode))
        return writeStraightInto(path, writer);
    const std::string target = followLinks(path);
    if (stat(target.c_str(), &info) != 0) {
        if (errno != ENOENT && errno != ENOTDIR) throw Failure(path + ": cannot write: " + strerror(errno));
        return replaceRegularFile(target, writer, nullptr, policy);
    }
    if (S_ISDIR(info.st_mode)) throw Failure(path + ": is a directory");
    if (S_ISREG(info.st_mode)) return replaceRegularFile(target, writer, &info, policy);
    writeStraightInto(target, writer);
}

void refuseUnwritableOutput(const std::string &path, const OutputPolicy &policy) {
    if (path == "-") return;
    struct stat info;
    const std::string target = followLinks(path);
    if (stat(target.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return;
    const std::string folder = folderOf(target);
    if (access(folder.c_str(), W_OK | X_OK) == 0 || (errno != EACCES && errno != EPERM)) return;
    refuseRewriteInPlace(target, strerror(errno), policy);
}

bool isTerminal(const std::string &path) {
    if (path == "-") return isatty(STDOUT_FILENO) != 0;
    struct stat info;
    if (stat(followLinks(path).c_str(), &info) != 0 || !S_ISCHR(info.st_mode)) return false;
    const int fd = open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    const bool terminal = isatty(fd) != 0;
    close(fd);
    return terminal;
}

bool sameExistingFile(const std::string &a, const std::string &b) {
    struct stat sa, sb;
    if (stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace rawtransform
