/*
 * Runs one command line from parsing to exit status. The flip and rotate commands take the same
 * path: check the two file names, open a plug-in session, read the PNG, turn it into a bitmap, run
 * the job, and let finish write the result or report its absence. The size command needs only the
 * session and prints its answer. Failures travel as exceptions up to runCommandLine, which alone
 * turns them into a message and a status.
 */
#include "tools/rawtransform/commands.h"

#include <stdio.h>
#include <unistd.h>

#include <algorithm>

#include "tools/rawtransform/atomic_file.h"
#include "tools/rawtransform/failure.h"
#include "tools/rawtransform/plugin_session.h"
#include "tools/rawtransform/png_io.h"

namespace rawtransform {

namespace {

RunMode runModeOf(const Options &options) {
    RunMode mode;
    mode.synchronous = options.synchronous;
    // A synchronous run shows no progress, and neither does one whose standard error is
    // redirected, where the bar's carriage returns would clutter a log.
    mode.showProgress = !options.synchronous && isatty(STDERR_FILENO) != 0;
    mode.holdJobUntilInterrupt = options.holdJobUntilInterrupt;
    return mode;
}

// OUT may replace IN only when both are given as the very same path.
void refuseHiddenOverwrite(const std::string &in, const std::string &out) {
    // Equal strings pass without a look at the file system, which is how a deliberate replacement
    // gets through.
    if (in != out && sameExistingFile(in, out))
        throw Failure(out + ": is the input " + in + " under another name; give the same path twice to replace it");
}

std::string selectionText(const Selection &s) {
    return std::to_string(s.x) + "," + std::to_string(s.y) + "," + std::to_string(s.width) + "," +
           std::to_string(s.height);
}

// A selection keeps the edge it reaches and is cut to the image; one that
// starts outside the image holds no pixel, and the tool says so rather than
// write an unchanged (in place) or no (new bitmap) image.
void requireSelectionInside(const Options &options, const Image &image, const std::string &in) {
    if (!options.hasSelection) return;
    const Selection &s = options.selection;
    // Only the starting corner is tested: in an image 10 pixels wide, x = 9 passes whatever the
    // selection's width, and x = 10 is refused.
    if (s.x >= static_cast<uint32_t>(image.width) || s.y >= static_cast<uint32_t>(image.height))
        throw Failure(in + ": the selection " + selectionText(s) + " lies outside the " + std::to_string(image.width) +
                      "x" + std::to_string(image.height) + " image");
}

void writeImage(const std::string &path, const Image &image) {
    writeFileAtomically(path, [&image](FILE *file, std::string &error) { return writePng(file, image, error); });
}

// Writes the result, or reports why there is none.
int finish(PluginSession &session, const Outcome &outcome, const std::string &in, const std::string &out,
           const char *method) {
    // Tested before the missing result, so that a cancelled job ends with its own exit status
    // instead of being reported as a nil result.
    if (outcome.interrupted) {
        fprintf(stderr, "rawtransform: %s: interrupted; the job was cancelled and nothing was written\n", out.c_str());
        return kExitInterrupted;
    }
    if (!outcome.result)
        throw Failure(in + ": " + method + " returned nil (errorCode " + std::to_string(outcome.errorCode) + ": " +
                      describeErrorCode(outcome.errorCode) + ")");
    writeImage(out, session.imageFromBitmap(outcome.result.get()));
    return kExitOk;
}

}  // namespace

// Expects both paths to be present, as it indexes them unchecked. The overwrite check comes first,
// so a refused pair of names costs no plug-in load or decoding. The session is declared before the
// source and the outcome and is therefore destroyed after them, while their references are already
// released; keep that order.
int runFlip(const Options &options) {
    const std::string &in = options.paths[0];
    const std::string &out = options.paths[1];
    refuseHiddenOverwrite(in, out);
    PluginSession session(options.plugin, options.threads);
    session.requireFlip();
    const Image image = readPng(in);
    requireSelectionInside(options, image, in);
    ObjectRef source = session.bitmapFromImage(image);
    FlipRequest request;
    request.flipType = options.flipType;
    request.hasSelection = options.hasSelection;
    request.selection = options.selection;
    request.inPlace = options.inPlace;
    const Outcome outcome = session.flip(source.get(), request, runModeOf(options));
    // The method name serves only the message for a nil result.
    return finish(session, outcome, in, out, options.inPlace ? "FlipEffectRaw.ApplyInPlace" : "FlipEffectRaw.Apply");
}

// Follows the same order as runFlip, for the same reasons, but passes no selection: the whole
// image is turned.
int runRotate(const Options &options) {
    const std::string &in = options.paths[0];
    const std::string &out = options.paths[1];
    refuseHiddenOverwrite(in, out);
    PluginSession session(options.plugin, options.threads);
    session.requireRotate();
    const Image image = readPng(in);
    ObjectRef source = session.bitmapFromImage(image);
    RotateRequest request;
    request.angle = options.angle;
    request.backColor = options.background;
    request.method = options.method;
    const Outcome outcome = session.rotate(source.get(), request, runModeOf(options));
    return finish(session, outcome, in, out, "RotateEffectRaw.Apply");
}

int runSize(const Options &options) {
    PluginSession session(options.plugin, options.threads);
    session.requireDestinationSize();
    int32_t width = 0, height = 0;
    session.destinationSize(options.width, options.height, options.angle, &width, &height);
    // The size goes to standard output and errors to standard error, so a script can capture it.
    printf("%dx%d\n", width, height);
    return kExitOk;
}

// Parsing happens inside the try block, so a usage Failure is reported like any other and its own
// status becomes the exit status. Exceptions other than the two types caught here pass on to the
// caller.
int runCommandLine(int argc, const char *const *argv) {
    try {
        const Options options = parseCommandLine(argc, argv);
        switch (options.command) {
        case Command::Help: fputs(usageText(), stdout); return kExitOk;
        case Command::Flip: return runFlip(options);
        case Command::Rotate: return runRotate(options);
        case Command::Size: return runSize(options);
        case Command::Demo: return runDemo(options);
        }
        return kExitUsage;
    } catch (const Failure &failure) {
        fprintf(stderr, "rawtransform: %s\n", failure.what());
        return failure.status();
    } catch (const std::bad_alloc &) {
        fprintf(stderr, "rawtransform: out of memory\n");
        return kExitFailure;
    }
}

}  // namespace rawtransform
