/*
 * Reads a whole file or standard input into memory, repeating calls that a signal cut short and
 * throwing once an interrupt was requested. The descriptor is opened, checked with fstat, then
 * read to its end in pieces of up to 64 KiB. A regular file's size is held against the limit
 * before reading, and the running total again at each piece.
 */
#include "tools/rawtransform/codecs/input_file.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tools/rawtransform/command_line/failure.h"
#include "tools/rawtransform/command_line/interrupt.h"

namespace rawtransform {

namespace {

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        // Standard input stays open, as do descriptors 1 and 2; a higher one is closed on return
        // and on a throw alike.
        if (fd_ > STDERR_FILENO) close(fd_);
    }
    int get() const { return fd_; }

private:
    int fd_;
};

std::string limitText() { return std::to_string(kMaxInputFileBytes >> 20) + " MiB"; }

}  // namespace

std::string displayNameOfInput(const std::string &path) { return path == "-" ? "standard input" : path; }
std::string displayNameOfOutput(const std::string &path) { return path == "-" ? "standard output" : path; }

std::vector<uint8_t> readInputBytes(const std::string &path) {
    const std::string name = displayNameOfInput(path);
    int fd = STDIN_FILENO;
    if (path != "-") {
        do {
            fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        } while (fd < 0 && errno == EINTR && !interruptRequested());
        if (fd < 0 && interruptRequested()) throw Interrupted();
        if (fd < 0) throw Failure(name + ": cannot open: " + strerror(errno));
    }
    Descriptor file(fd);
    struct stat info;
    if (fstat(fd, &info) != 0) throw Failure(name + ": cannot read: " + strerror(errno));
    if (S_ISDIR(info.st_mode)) throw Failure(name + ": is a directory, not a picture file");
    std::vector<uint8_t> bytes;
    if (S_ISREG(info.st_mode)) {
        if (static_cast<uint64_t>(info.st_size) > kMaxInputFileBytes)
            throw Failure(name + ": the file is larger than the limit of " + limitText());
        bytes.reserve(static_cast<size_t>(info.st_size));
    }
    uint8_t buffer[1 << 16];
    for (;;) {
        if (interruptRequested()) throw Interrupted();
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got == 0) break;
        if (got < 0) {
            // Back to the top of the loop, where a requested interrupt throws; after any other
            // signal the read is simply repeated.
            if (errno == EINTR) continue;
            throw Failure(name + ": cannot read: " + strerror(errno));
        }
        // Tested before the insert, so a pipe, or a file that grew after fstat, cannot push bytes
        // past the limit; exactly 1 GiB still passes.
        if (bytes.size() + static_cast<size_t>(got) > kMaxInputFileBytes)
            throw Failure(name + ": the file is larger than the limit of " + limitText());
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
    return bytes;
}

}  // namespace rawtransform
