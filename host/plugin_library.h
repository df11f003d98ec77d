// Loading a plug-in library as the Xojo host does: by path, then calling its
// REALPluginMain with the stand-in's resolver.
#ifndef RAWTRANSFORM_HOST_PLUGIN_LIBRARY_H
#define RAWTRANSFORM_HOST_PLUGIN_LIBRARY_H

#include <string>

namespace standin {

// Installs the sibling classes once and puts host and siblings back to their
// defaults (see Host::reset).
void resetPlatform(bool allowLive = false);

class PluginLibrary {
public:
    PluginLibrary() {}
    ~PluginLibrary() { unload(); }
    PluginLibrary(const PluginLibrary &) = delete;
    PluginLibrary &operator=(const PluginLibrary &) = delete;

    // Loads the library; false with error() set when it cannot be loaded or
    // exports no REALPluginMain.
    bool load(const std::string &path);
    // Calls REALPluginMain with the stand-in's resolver.
    void callPluginMain();
    void unload();
    bool loaded() const { return handle_ != nullptr; }
    const std::string &error() const { return error_; }

private:
    void *handle_ = nullptr;
    void *main_ = nullptr;
    std::string error_;
};

// The library file name on this platform ("RawTransform.so" or ".dll").
std::string pluginFileName(const std::string &baseName);
// The directory of the running executable, with a trailing separator.
std::string executableDirectory();

}  // namespace standin

#endif
