#include "tools/rawtransform/atomic_file.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "tools/rawtransform/failure.h"

namespace rawtransform {

namespace {

// "dir/.name.tmp-XXXXXX" beside the target, so that rename stays within one
// file system.
std::string temporaryTemplate(const std::string &path) {
    const size_t slash = path.find_last_of('/');
    const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return dir + "." + name + ".tmp-XXXXXX";
}

// mkstemp makes the file 0600; an output file gets what the umask allows.
void giveOrdinaryPermissions(int fd) {
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
}

}  // namespace

void writeFileAtomically(const std::string &path, const FileWriter &writer) {
    const std::string pattern = temporaryTemplate(path);
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = mkstemp(name.data());
    if (fd < 0) throw Failure(path + ": cannot create a file beside it: " + strerror(errno));
    giveOrdinaryPermissions(fd);
    FILE *file = fdopen(fd, "wb");
    if (file == nullptr) {
        const int why = errno;
        close(fd);
        unlink(name.data());
        throw Failure(path + ": cannot write: " + strerror(why));
    }
    std::string error;
    bool ok = writer(file, error);
    if (ok && (fflush(file) != 0 || fsync(fileno(file)) != 0)) {
        ok = false;
        error = strerror(errno);
    }
    if (fclose(file) != 0 && ok) {
        ok = false;
        error = strerror(errno);
    }
    if (ok && rename(name.data(), path.c_str()) != 0) {
        ok = false;
        error = std::string("cannot replace it: ") + strerror(errno);
    }
    if (!ok) {
        unlink(name.data());
        throw Failure(path + ": cannot write: " + error);
    }
}

bool sameExistingFile(const std::string &a, const std::string &b) {
    struct stat sa, sb;
    if (stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace rawtransform
