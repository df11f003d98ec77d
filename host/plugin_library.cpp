/*
 * Keeps one dynamic library open at a time and holds its handle and entry point as a pair, set by
 * load and cleared by unload. Callers load first and then call the entry point, which is fatal
 * without a loaded library. Free functions put the host and siblings into a known state and build
 * the library's file name and directory.
 */
#include "host/plugin_library.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>
#endif

#include "host/checked_call.h"
#include "host/filter_base_sibling.h"
#include "host/raw_bitmap_sibling.h"
#include "host/standin_host.h"

namespace standin {

void resetPlatform(bool allowLive) {
    RawBitmapSibling::instance().install();
    FilterBaseSibling::instance().install();
    // Runs ahead of the other two resets because it waits for running jobs, which hold references
    // to host objects.
    FilterBaseSibling::instance().reset();
    RawBitmapSibling::instance().reset();
    Host::instance().reset(allowLive);
}

bool PluginLibrary::load(const std::string &path) {
    // Dropping the old library first means a failed load leaves nothing loaded.
    unload();
#if defined(_WIN32)
    HMODULE module = LoadLibraryA(path.c_str());
    if (module == nullptr) {
        error_ = "LoadLibrary failed with error " + std::to_string(GetLastError());
        return false;
    }
    main_ = reinterpret_cast<void *>(GetProcAddress(module, "REALPluginMain"));
    handle_ = module;
#else
    void *module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        // dlerror may return null, which std::string must not be built from.
        const char *why = dlerror();
        error_ = why ? why : "dlopen failed";
        return false;
    }
    main_ = dlsym(module, "REALPluginMain");
    handle_ = module;
#endif
    // handle_ is already set here, so unload can close a library that lacks the entry point.
    if (main_ == nullptr) {
        error_ = "the library exports no REALPluginMain";
        unload();
        return false;
    }
    return true;
}

void PluginLibrary::callPluginMain() {
    if (main_ == nullptr) fatal("REALPluginMain of a library that is not loaded");
    // The resolver's address is passed as one 32-bit argument, so this compiles only where
    // pointers fit in 32 bits.
    callChecked(main_, {reinterpret_cast<uint32_t>(&Host::resolve)}, Convention::CallerCleans,
                "REALPluginMain");
}

void PluginLibrary::unload() {
    // Makes repeated calls harmless, as when the destructor follows an explicit unload.
    if (handle_ == nullptr) return;
#if defined(_WIN32)
    FreeLibrary(static_cast<HMODULE>(handle_));
#else
    dlclose(handle_);
#endif
    handle_ = nullptr;
    main_ = nullptr;
}

std::string pluginFileName(const std::string &baseName) {
#if defined(_WIN32)
    return baseName + ".dll";
#else
    return baseName + ".so";
#endif
}

std::string executableDirectory() {
    char path[4096] = {0};
#if defined(_WIN32)
    const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path - 1);
    std::string full(path, length);
    const size_t slash = full.find_last_of("\\/");
#else
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    // readlink returns -1 on failure, which becomes an empty path, and writes no terminator, so
    // the length bounds the string.
    std::string full(path, length > 0 ? static_cast<size_t>(length) : 0);
    const size_t slash = full.find_last_of('/');
#endif
    // For "/opt/app/tool" the last slash is at 8, so the first 9 characters, "/opt/app/", are
    // returned.
    return slash == std::string::npos ? std::string() : full.substr(0, slash + 1);
}

}  // namespace standin
