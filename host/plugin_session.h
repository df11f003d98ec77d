// A plug-in in the stand-in platform as a Xojo program meets it: the host and
// siblings put back to their defaults, the library loaded by path and its
// REALPluginMain called, instances created by class name, methods called by
// their declarations, and the completion routine a program hands to the
// asynchronous methods. The tests, the rawtransform tool and the benchmark
// all load the plug-in through this one class.
#ifndef RAWTRANSFORM_HOST_PLUGIN_SESSION_H
#define RAWTRANSFORM_HOST_PLUGIN_SESSION_H

#include <string>
#include <vector>

#include "host/filter_base_sibling.h"
#include "host/plugin_library.h"
#include "host/raw_bitmap_sibling.h"
#include "host/standin_host.h"

namespace standin {

// One call of the completion routine, as the host program saw it.
struct Completion {
    HostObject target;
    HostObject filter;
};

class PluginSession {
public:
    // A fresh platform (see resetPlatform) with no library loaded yet, so
    // that host switches can be set before the library sees the host.
    PluginSession();
    // Lets running background jobs finish, then unloads the library.
    ~PluginSession();
    PluginSession(const PluginSession &) = delete;
    PluginSession &operator=(const PluginSession &) = delete;

    // The path of library `baseName` ("RawTransform") beside the running
    // program, with this platform's file ending.
    static std::string besideExecutable(const std::string &baseName);

    // Host and siblings back to their defaults and the completions
    // forgotten. allowLive: objects still alive are dropped without a word
    // (a test that already reported them); otherwise they are fatal.
    void resetPlatform(bool allowLive = false);

    // Loads the library at `path` (a bare file name: the file in the current
    // directory) and calls its REALPluginMain with the host's resolver;
    // false, with error() saying why, when the file cannot be read or is no
    // plug-in. The platform is not reset here.
    bool load(const std::string &path);
    // Unloads the library; the classes it registered stay in the host until
    // the next reset, so no instance of them may be left.
    void unload();
    bool loaded() const { return library_.loaded(); }
    const std::string &error() const { return error_; }

    // The base's pool of worker threads; 0 or less keeps its size.
    void setThreadCount(int threads);

    // A new instance of the class registered as `className` with one
    // reference, the caller's; nil when no class has that name.
    HostObject create(const std::string &className);

    // A method of `instance` called by its declaration, as Xojo calls it.
    template <typename Result = void, typename... Args>
    Result call(HostObject instance, const std::string &declaration, Args... args) {
        return host().call<Result>(instance, declaration, args...);
    }

    // The completion routine to pass to an asynchronous method: it records
    // every call it gets, in order, until the next reset.
    static void *completionRoutine();
    static const std::vector<Completion> &completions();
    // Whether the routine was called for this filter since the last reset.
    static bool hasCompleted(HostObject filter);
    static void forgetCompletions();

    // Delivers queued completions on this (the host's) thread; how many.
    size_t pumpCompletions() { return base().pumpEvents(); }
    // Pumps until no background job is left; false when the time ran out.
    bool waitForBackgroundJobs(int timeoutMilliseconds = 30000) {
        return base().waitForBackgroundJobs(timeoutMilliseconds);
    }

    Host &host() const { return Host::instance(); }
    RawBitmapSibling &bitmaps() const { return RawBitmapSibling::instance(); }
    FilterBaseSibling &base() const { return FilterBaseSibling::instance(); }

private:
    PluginLibrary library_;
    std::string error_;
};

}  // namespace standin

#endif
