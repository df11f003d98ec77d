#include "tools/rawtransform/atomic_file.h"

#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <limits.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <vector>

#include "tools/rawtransform/failure.h"
#include "tools/rawtransform/interrupt.h"
#include "tools/rawtransform/input_file.h"

namespace rawtransform {

namespace {

std::string directoryOf(const std::string &path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// "dir/.name.tmp-XXXXXX" beside the target, so that rename stays within one
// file system.
std::string temporaryTemplate(const std::string &path) {
    const size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return directoryOf(path) + "." + name + ".tmp-XXXXXX";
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

// No file can be made beside `path`: the whole output is made in memory,
// room for it reserved, and only then written over the file.
void rewriteInPlace(const std::string &path, const FileWriter &writer, const std::string &whyNotBeside) {
    if (access(path.c_str(), W_OK) != 0)
        throw Failure(path + ": cannot replace it: no file can be made beside it (" + whyNotBeside +
                      ") and it is not writable itself");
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
    const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) throw Failure(path + ": cannot open for writing: " + strerror(errno));
    // Reserving the room first means a full disk leaves the file as it was.
    if (size > 0 && fallocate(fd, 0, 0, static_cast<off_t>(size)) != 0 && errno != EOPNOTSUPP && errno != ENOSYS) {
        const int why = errno;
        close(fd);
        throw Failure(path + ": cannot write: " + strerror(why) + "; the file was left as it was");
    }
    size_t done = 0;
    while (done < size) {
        const ssize_t put = write(fd, buffer + done, size - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            const int why = errno;
            close(fd);
            throw Failure(path + ": cannot write: " + strerror(why));
        }
        done += static_cast<size_t>(put);
    }
    const bool finished = ftruncate(fd, static_cast<off_t>(size)) == 0 && fsync(fd) == 0;
    const int why = errno;
    if (close(fd) != 0 || !finished) throw Failure(path + ": cannot write: " + strerror(finished ? errno : why));
    fprintf(stderr, "rawtransform: note: %s: rewritten in place, as no file can be made beside it (%s)\n",
            path.c_str(), whyNotBeside.c_str());
}

void replaceRegularFile(const std::string &path, const FileWriter &writer, const struct stat *existing) {
    const std::string pattern = temporaryTemplate(path);
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = mkstemp(name.data());
    if (fd < 0) {
        const int why = errno;
        if (existing != nullptr && (why == EACCES || why == EPERM)) return rewriteInPlace(path, writer, strerror(why));
        throw Failure(path + ": cannot create a file beside it: " + whyNoFileBeside(path, why));
    }
    // The rename would replace a file the user may not write (read-only,
    // or someone else's) just because the folder is the user's: refuse, as
    // the user could not have written the file itself.
    if (existing != nullptr && access(path.c_str(), W_OK) != 0) {
        const int why = errno;
        close(fd);
        unlink(name.data());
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
    setFileToRemoveOnSecondInterrupt("");
    if (!ok) failWriting(path, error, "nothing was written");
    if (!ownersLost.empty())
        fprintf(stderr, "rawtransform: note: %s: replaced; %s, as the tool may not give a file to another owner or group\n",
                path.c_str(), ownersLost.c_str());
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

void writeFileAtomically(const std::string &path, const FileWriter &writer) {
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
        return replaceRegularFile(target, writer, nullptr);
    }
    if (S_ISDIR(info.st_mode)) throw Failure(path + ": is a directory");
    if (S_ISREG(info.st_mode)) return replaceRegularFile(target, writer, &info);
    writeStraightInto(target, writer);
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
