// The plug-in as a Xojo program sees it: loaded into the stand-in host the
// way the host loads it, its classes created by name and their methods
// called by their declarations. Nothing here reaches into the plug-in.
#ifndef RAWTRANSFORM_TOOL_PLUGIN_SESSION_H
#define RAWTRANSFORM_TOOL_PLUGIN_SESSION_H

#include <stdint.h>

#include <string>

#include "host/plugin_session.h"
#include "plugin/host_records.h"
#include "tools/rawtransform/codecs/image.h"
#include "tools/rawtransform/command_line/interrupt.h"
#include "tools/rawtransform/command_line/options.h"

namespace rawtransform {

// One reference on a host object, dropped when this goes.
class ObjectRef {
public:
    ObjectRef() {}
    explicit ObjectRef(HostObject adopted) : object_(adopted) {}
    ObjectRef(ObjectRef &&other) : object_(other.release()) {}
    ObjectRef &operator=(ObjectRef &&other);
    ObjectRef(const ObjectRef &) = delete;
    ObjectRef &operator=(const ObjectRef &) = delete;
    ~ObjectRef() { reset(); }
    HostObject get() const { return object_; }
    HostObject release();
    void reset();
    explicit operator bool() const { return object_ != nullptr; }

private:
    HostObject object_ = nullptr;
};

// How a transformation is run.
struct RunMode {
    bool synchronous = false;
    bool showProgress = false;           // a bar on standard error
    bool holdJobUntilInterrupt = false;  // tests only (see Options)
};

// What a transformation gave.
struct Outcome {
    ObjectRef result;        // nil when the plug-in returned none
    int32_t errorCode = 0;   // the filter's errorCode after the call
    bool interrupted = false;  // Ctrl-C: the job was asked to cancel
    double milliseconds = 0;   // from the call to the job's completion
};

// A flip as FlipEffectRaw is told it.
struct FlipRequest {
    int32_t flipType = kFlipHorizontal;
    bool hasSelection = false;
    Selection selection;
    bool inPlace = false;
};

// A rotation as RotateEffectRaw.Apply is told it.
struct RotateRequest {
    double angle = 0;
    uint32_t backColor = 0;
    int32_t method = kRotationNormal;
};

class PluginSession {
public:
    // Loads the plug-in at `path` (empty: defaultPluginPath()) and calls
    // its REALPluginMain; throws Failure when it cannot be loaded.
    PluginSession(const std::string &path, int32_t threads);
    ~PluginSession();
    PluginSession(const PluginSession &) = delete;
    PluginSession &operator=(const PluginSession &) = delete;

    const std::string &path() const { return path_; }
    // Throws Failure unless the plug-in registered the class, derived from
    // VURuvarArudevEzu, with each method the tool calls on it.
    void requireFlip() const;
    void requireRotate() const;
    void requireDestinationSize() const;

    ObjectRef bitmapFromImage(const Image &image) const;
    Image imageFromBitmap(HostObject bitmap) const;

    Outcome flip(HostObject source, const FlipRequest &request, const RunMode &mode);
    Outcome rotate(HostObject source, const RotateRequest &request, const RunMode &mode);
    // CalculateDestinationSize's answer.
    void destinationSize(int32_t width, int32_t height, double angle, int32_t *outWidth, int32_t *outHeight);

private:
    void requireMethods(const char *className, const char *const *declarations, size_t count) const;
    Outcome finishAsynchronous(HostObject filter, const RunMode &mode, const char *label);
    std::string path_;
    standin::PluginSession session_;
    ObjectRef completionTarget_;
};

// What an errorCode of the plug-in means, for a message.
std::string describeErrorCode(int32_t code);

// With --verbose: which plug-in library was loaded, on standard error.
void reportPlugin(const Options &options, const PluginSession &session);

}  // namespace rawtransform

#endif
