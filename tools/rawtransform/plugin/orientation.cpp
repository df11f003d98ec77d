#include "tools/rawtransform/plugin/orientation.h"

#include "tools/rawtransform/command_line/failure.h"
#include "tools/rawtransform/command_line/interrupt.h"

namespace rawtransform {

namespace {

// Transpose (5) and transverse (7) are a left-to-right mirror and then a
// quarter turn; 3, a half turn, is both flips.
const OrientationSteps kSteps[9] = {
    {},                             // 0: not an orientation
    {},                             // 1: as stored
    {true, kFlipHorizontal, 0},     // 2: mirrored left to right
    {true, kFlipBoth, 0},           // 3: upside down
    {true, kFlipVertical, 0},       // 4: mirrored top to bottom
    {true, kFlipHorizontal, 270},   // 5: transposed
    {false, kFlipHorizontal, 90},   // 6: turned a quarter clockwise to be seen
    {true, kFlipHorizontal, 90},    // 7: transversed
    {false, kFlipHorizontal, 270},  // 8: turned a quarter anticlockwise to be seen
};

void requireResult(const Outcome &outcome, const char *method, const std::string &failurePrefix) {
    if (outcome.interrupted) throw Interrupted();
    if (!outcome.result)
        throw Failure(failurePrefix + method + " returned nil (errorCode " + std::to_string(outcome.errorCode) + ": " +
                      describeErrorCode(outcome.errorCode) + ")");
}

}  // namespace

OrientationSteps stepsForOrientation(int32_t orientation) {
    return orientation >= 0 && orientation <= 8 ? kSteps[orientation] : OrientationSteps();
}

// The viewer's flip comes first, then its turn, as showAsViewed does them.
RightAngleMove moveOfOrientation(int32_t orientation) {
    const OrientationSteps steps = stepsForOrientation(orientation);
    const RightAngleMove flip = steps.flip ? moveOfFlip(steps.flipType) : RightAngleMove();
    return flip.then(moveOfTurn(static_cast<int32_t>(steps.turn)));
}

void applyOrientationSteps(PluginSession &session, ObjectRef &source, const OrientationSteps &steps,
                           const RunMode &mode, const std::string &failurePrefix) {
    if (steps.flip) {
        session.requireFlip();
        FlipRequest request;
        request.flipType = steps.flipType;
        request.inPlace = true;
        Outcome outcome = session.flip(source.get(), request, mode);
        requireResult(outcome, mode.synchronous ? "FlipEffectRaw.ApplyInPlace" : "FlipEffectRaw.ApplyInPlaceAsync",
                      failurePrefix);
        source = std::move(outcome.result);
    }
    if (steps.turn != 0) {
        session.requireRotate();
        RotateRequest request;
        request.angle = steps.turn;
        Outcome outcome = session.rotate(source.get(), request, mode);
        requireResult(outcome, mode.synchronous ? "RotateEffectRaw.Apply" : "RotateEffectRaw.ApplyAsync", failurePrefix);
        source = std::move(outcome.result);
    }
}

AppliedOrientation showAsViewed(PluginSession &session, ObjectRef &source, int32_t orientation, const RunMode &mode,
                                const std::string &name) {
    AppliedOrientation applied;
    const OrientationSteps steps = stepsForOrientation(orientation);
    if (!steps.flip && steps.turn == 0) return applied;
    applyOrientationSteps(session, source, steps, mode,
                          name + ": showing it as its EXIF Orientation " + std::to_string(orientation) + " says: ");
    applied.orientation = orientation;
    applied.quarterTurn = steps.turn != 0;
    return applied;
}

}  // namespace rawtransform
