// A camera's EXIF Orientation: the flip and quarter turn a viewer applies to
// the stored pixels to show the picture. The tool applies it first, with
// the plug-in's own classes, so that a user's flip or rotation works on the
// picture as the user saw it.
#ifndef RAWTRANSFORM_TOOL_ORIENTATION_H
#define RAWTRANSFORM_TOOL_ORIENTATION_H

#include <stdint.h>

#include <string>

#include "tools/rawtransform/codecs/jpeg_lossless.h"
#include "tools/rawtransform/plugin/plugin_session.h"

namespace rawtransform {

// What a viewer does to the stored pixels for an Orientation: a flip (in
// place), then a clockwise turn. 1 and values outside 1 to 8 do nothing.
struct OrientationSteps {
    bool flip = false;
    int32_t flipType = kFlipHorizontal;
    double turn = 0;  // 0, 90 or 270 degrees clockwise
};
OrientationSteps stepsForOrientation(int32_t orientation);

// The same steps as one move of a JPEG's blocks.
RightAngleMove moveOfOrientation(int32_t orientation);

// The orientation that was applied: 1 when none was.
struct AppliedOrientation {
    int32_t orientation = 1;
    bool quarterTurn = false;  // the view is the stored picture turned by a quarter (5 to 8)
};

// Replaces `source` by the picture moved by `steps` with FlipEffectRaw and
// RotateEffectRaw. Throws Failure, `failurePrefix` before the method and its
// errorCode, when the plug-in returns no bitmap; Interrupted when a signal
// arrived.
void applyOrientationSteps(PluginSession &session, ObjectRef &source, const OrientationSteps &steps,
                           const RunMode &mode, const std::string &failurePrefix);

// Replaces `source` by the picture as a viewer shows it, when `orientation`
// (the EXIF block's, read once by the caller) is one from 2 to 8. Throws
// Failure naming `name` when the plug-in returns no bitmap, Interrupted when
// a signal arrived.
AppliedOrientation showAsViewed(PluginSession &session, ObjectRef &source, int32_t orientation, const RunMode &mode,
                                const std::string &name);

}  // namespace rawtransform

#endif
