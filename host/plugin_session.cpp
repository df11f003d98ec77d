#include "host/plugin_session.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

namespace standin {

namespace {

#if defined(_WIN32)
const char kDirectorySeparators[] = "/\\:";
#else
const char kDirectorySeparators[] = "/";
#endif

// The routine is a plain cdecl function (a Xojo program passes its address),
// so what it saw lives here; one platform per process means one list.
std::vector<Completion> gCompletions;

void RT_CDECL RT_REALIGNS_STACK recordCompletion(HostObject target, HostObject filter) {
    gCompletions.push_back(Completion{target, filter});
}

}  // namespace

PluginSession::PluginSession() { resetPlatform(); }

PluginSession::~PluginSession() {
    waitForBackgroundJobs();
    unload();
}

std::string PluginSession::besideExecutable(const std::string &baseName) {
    return executableDirectory() + pluginFileName(baseName);
}

void PluginSession::resetPlatform(bool allowLive) {
    standin::resetPlatform(allowLive);
    forgetCompletions();
}

bool PluginSession::load(const std::string &path) {
    // The loaders' own messages for a missing or unreadable file are vague
    // (a bare error number on Windows); the file system says it plainly.
    FILE *file = fopen(path.c_str(), "rb");
    if (file == nullptr) {
        error_ = strerror(errno);
        return false;
    }
    fclose(file);
    // The loaders search their library path for a bare file name; the file
    // just opened is the one in the current directory.
    const bool bareName = path.find_first_of(kDirectorySeparators) == std::string::npos;
    if (!library_.load(bareName ? "./" + path : path)) {
        error_ = library_.error();
        return false;
    }
    error_.clear();
    library_.callPluginMain();
    return true;
}

void PluginSession::unload() { library_.unload(); }

void PluginSession::setThreadCount(int threads) {
    if (threads > 0) base().setThreadCount(threads);
}

HostObject PluginSession::create(const std::string &className) {
    HostClass *cls = host().classNamed(className);
    return cls == nullptr ? nullptr : host().createInstance(cls);
}

void *PluginSession::completionRoutine() { return reinterpret_cast<void *>(&recordCompletion); }

const std::vector<Completion> &PluginSession::completions() { return gCompletions; }

bool PluginSession::hasCompleted(HostObject filter) {
    for (const Completion &c : gCompletions) {
        if (c.filter == filter) return true;
    }
    return false;
}

void PluginSession::forgetCompletions() { gCompletions.clear(); }

}  // namespace standin
