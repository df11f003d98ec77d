#include "tools/rawtransform/plugin/plugin_session.h"

#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <chrono>

#include "host/class_declarations.h"
#include "host/filter_base_sibling.h"
#include "host/raw_bitmap_sibling.h"
#include "host/standin_host.h"
#include "tools/rawtransform/codecs/decoding.h"
#include "tools/rawtransform/command_line/failure.h"
#include "tools/rawtransform/command_line/progress.h"
#include "tools/rawtransform/plugin/plugin_location.h"

namespace rawtransform {

using namespace xojocall;

namespace {

const char kBaseClass[] = "VURuvarArudevEzu";
const char kFlipClass[] = "FlipEffectRaw";
const char kRotateClass[] = "RotateEffectRaw";
// The object a Xojo program would pass as completeTarget (a window, say).
const char kCompletionTargetClass[] = "RawTransformCompletionTarget";

// The completion routine: remembers which filter finished.
HostObject gLastCompleted = nullptr;
void RT_CDECL onJobComplete(HostObject target, HostObject filter) {
    (void)target;
    // Only the address is kept, without a reference; finishAsynchronous compares it and does not
    // follow it.
    gLastCompleted = filter;
}
void *completionRoutine() { return reinterpret_cast<void *>(&onJobComplete); }

standin::Host &host() { return standin::Host::instance(); }
standin::FilterBaseSibling &base() { return standin::FilterBaseSibling::instance(); }
standin::RawBitmapSibling &bitmaps() { return standin::RawBitmapSibling::instance(); }

// A steady clock is not moved by changes to the system time, so a measured duration cannot come
// out negative.
typedef std::chrono::steady_clock Clock;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Sample c (in grey/alpha or RGB/A order) of a bitmap's pixel: its byte
// offset in the pixel as the record gives it.
uint8_t sampleOffset(const RawBitmapRecord &rec, int32_t c) {
    // The first index is the channel count less one, and grey uses redOffset. With two channels,
    // sample 1 is byChannel[1][1], the alpha offset. The count must be 1 to 4, which
    // imageFromBitmap checks before it calls this, and c must be below the count.
    const uint8_t byChannel[4][4] = {{rec.redOffset},
                                     {rec.redOffset, rec.alphaOffset},
                                     {rec.redOffset, rec.greenOffset, rec.blueOffset},
                                     {rec.redOffset, rec.greenOffset, rec.blueOffset, rec.alphaOffset}};
    return byChannel[rec.channelCount - 1][c];
}

// The stand-in pads each row of its bitmaps (13 bytes, the pitch then
// rounded to 4) so that the tests see guard bytes between rows, and counts
// the padding against its storage limit. The tool's limit is on pixels, 1
// GiB: its bitmaps' rows are packed, so that a picture the decoders accept
// is one the stand-in can hold (16383 x 16383 RGBA8 needs 1,073,610,756
// bytes, which with padded rows would pass 1 GiB).
void useRowsWithoutPadding() {
    // The current layout is read, changed and set back, so that its other fields keep their
    // values.
    standin::RawBitmapSibling::PixelLayout layout = bitmaps().pixelLayout();
    layout.rowPadding = 0;
    layout.roundsPitchTo4 = false;
    bitmaps().setPixelLayout(layout);
    bitmaps().setStorageLimit(kMaxImageBytes);
}

// Formats 13 to 16 keep transparency where the others keep opacity.
bool holdsTransparency(int32_t format) { return format >= 13 && format <= 16; }

}  // namespace

// Drops the reference held so far and takes over the other's. Without the self test, an object
// assigned to itself would be unlocked and its pointer lost.
ObjectRef &ObjectRef::operator=(ObjectRef &&other) {
    if (this != &other) {
        reset();
        object_ = other.release();
    }
    return *this;
}

// Hands the reference to the caller without unlocking it; the caller must adopt it or unlock it.
HostObject ObjectRef::release() {
    HostObject object = object_;
    object_ = nullptr;
    return object;
}

// Clearing the pointer makes a second call do nothing, so the destructor may follow an explicit
// reset.
void ObjectRef::reset() {
    if (object_ != nullptr) host().unlock(object_);
    object_ = nullptr;
}

// session_ has put the platform back to its defaults before this runs.
PluginSession::PluginSession(const std::string &path, int32_t threads)
    : path_(path.empty() ? defaultPluginPath() : path) {
    // dlopen searches the library path for a bare name; a file name given on
    // the command line means the file in the current directory.
    if (path_.find('/') == std::string::npos) path_ = "./" + path_;
    // The host is shared, so an earlier session may already have defined this class.
    if (host().classNamed(kCompletionTargetClass) == nullptr)
        host().defineSiblingClass(kCompletionTargetClass, "", 4, nullptr, nullptr);
    session_.setThreadCount(threads);
    useRowsWithoutPadding();
    // A throw here skips the destructor below, but the members already built, session_ among them,
    // are still destroyed.
    if (!session_.load(path_)) throw Failure(path_ + ": cannot load the plug-in: " + session_.error());
    completionTarget_ = ObjectRef(session_.create(kCompletionTargetClass));
}

// The target goes first; session_ then waits for the jobs and unloads.
PluginSession::~PluginSession() {
    // A job still running was given this target for its completion call, so the jobs end before
    // the reference is dropped.
    session_.waitForBackgroundJobs();
    completionTarget_.reset();
}

// Checks the registration, then the base class, then each declaration, and throws at the first one
// missing. The declarations must match the keys of the class's method table exactly.
void PluginSession::requireMethods(const char *className, const char *const *wanted, size_t count) const {
    standin::HostClass *cls = host().classNamed(className);
    // A class can be known by name and yet have no description; it counts as not registered.
    if (cls == nullptr || cls->description == nullptr)
        throw Failure(path_ + ": the plug-in does not register class " + className);
    // Outcomes are read through the filter base's record of the object, so a class that is not
    // built on that base cannot be used.
    if (!standin::Host::derivesFrom(cls, host().classNamed(kBaseClass)))
        throw Failure(path_ + ": class " + className + " does not derive from " + kBaseClass);
    for (size_t i = 0; i < count; ++i) {
        if (cls->methods.count(wanted[i]) == 0)
            throw Failure(path_ + ": class " + className + " has no method \"" + wanted[i] + "\"");
    }
}

void PluginSession::requireFlip() const {
    const char *const wanted[] = {kFlipApply, kFlipApplyInPlace, kFlipSetSelection, kFlipApplyAsync,
                                  kFlipApplyInPlaceAsync};
    requireMethods(kFlipClass, wanted, sizeof wanted / sizeof wanted[0]);
    // requireMethods has already thrown if the class or its description is missing, so both
    // pointers can be followed here.
    const ClassDescription *d = host().classNamed(kFlipClass)->description;
    // flip sets FlipType by name as a property, so the method table does not cover it and the
    // property list is searched.
    for (int32_t i = 0; i < d->propertyCount; ++i) {
        if (strcmp(d->properties[i].name, "FlipType") == 0) return;
    }
    throw Failure(path_ + ": class FlipEffectRaw has no property FlipType");
}

void PluginSession::requireRotate() const {
    const char *const wanted[] = {kRotateApply, kRotateApplyAsync};
    requireMethods(kRotateClass, wanted, sizeof wanted / sizeof wanted[0]);
}

// Kept apart from requireRotate, so that a plug-in without this method can still be used to
// rotate.
void PluginSession::requireDestinationSize() const {
    const char *const wanted[] = {kRotateCalculateDestinationSize};
    requireMethods(kRotateClass, wanted, 1);
}

ObjectRef PluginSession::bitmapFromImage(const Image &image) const {
    const int32_t format = rawBitmapFormatFor(image.channels, image.bits);
    ObjectRef bitmap(bitmaps().create(image.width, image.height, format));
    const RawBitmapRecord *rec = bitmaps().record(bitmap.get());
    if (rec == nullptr || rec->pixels == nullptr || rec->width != image.width || rec->height != image.height)
        throw Failure("no RawBitmap of " + std::to_string(image.width) + "x" + std::to_string(image.height) +
                      " could be made (out of memory)");
    // Rows are copied one at a time because the bitmap's pitch and the image's row length may
    // differ. The bytes are not reordered, so the bitmap's format must have the same sample order
    // as the Image.
    for (int32_t y = 0; y < image.height; ++y)
        memcpy(rec->pixels + static_cast<size_t>(y) * rec->rowBytes, image.row(y), image.rowBytes());
    return bitmap;
}

// Reads every sample through the record's offsets, pitch and pixel size, so the plug-in's result
// may have another layout than bitmapFromImage made. The Image it returns holds opacity, whatever
// the bitmap's format.
Image PluginSession::imageFromBitmap(HostObject bitmap) const {
    const RawBitmapRecord *rec = bitmaps().record(bitmap);
    if (rec == nullptr || rec->channelCount < 1 || rec->channelCount > 4 || rec->width <= 0 || rec->height <= 0)
        throw Failure("the plug-in's result is not a RawBitmap with pixels");
    const int32_t bits = rec->bitsPerChannel == 8 ? 8 : 16;
    Image image = blankImage(rec->width, rec->height, rec->channelCount, bits);
    const uint32_t maximum = bits == 8 ? 0xff : 0xffff;
    // Only layouts of two or four channels have an alpha sample, hence the test for an even count.
    const bool invertAlpha = holdsTransparency(rec->format) && (rec->channelCount % 2 == 0);
    for (int32_t y = 0; y < rec->height; ++y) {
        const uint8_t *row = rec->pixels + static_cast<size_t>(y) * rec->rowBytes;
        for (int32_t x = 0; x < rec->width; ++x) {
            const uint8_t *pixel = row + static_cast<size_t>(x) * rec->bytesPerPixel;
            for (int32_t c = 0; c < rec->channelCount; ++c) {
                const uint8_t *at = pixel + sampleOffset(*rec, c);
                uint32_t value = at[0];
                if (bits == 16) {
                    uint16_t machine;
                    // Copied by bytes because the address need not be aligned for a 16-bit read;
                    // the value is in the machine's byte order.
                    memcpy(&machine, at, 2);
                    value = machine;
                }
                const bool isAlpha = c == rec->channelCount - 1 && invertAlpha;
                // Transparency becomes opacity: at 8 bits a stored 55 gives 255 - 55 = 200, and a
                // stored 0 gives 255, fully opaque.
                image.setSample(x, y, c, isAlpha ? maximum - value : value);
            }
        }
    }
    return image;
}

// Each call makes its own filter, so no selection or error code is carried over from an earlier
// flip. The type and selection are set before the method is called, since neither is among its
// arguments.
Outcome PluginSession::flip(HostObject source, const FlipRequest &request, const RunMode &mode) {
    ObjectRef filter(host().createInstance(kFlipClass));
    host().setProperty(filter.get(), "FlipType", request.flipType);
    if (request.hasSelection) {
        const Selection &s = request.selection;
        host().call(filter.get(), kFlipSetSelection, s.x, s.y, s.width, s.height);
    }
    const Clock::time_point start = Clock::now();
    if (mode.synchronous) {
        Outcome outcome;
        if (request.inPlace) {
            host().call(filter.get(), kFlipApplyInPlace, source);
            // The result is the source itself. The caller keeps its own reference and the Outcome
            // will drop one, so a second is taken here. In applyOrientationSteps the count goes
            // from one to two, then back to one when the result replaces the source.
            host().lock(source);
            outcome.result = ObjectRef(source);
        } else {
            outcome.result = ObjectRef(host().call<HostObject>(filter.get(), kFlipApply, source));
        }
        outcome.milliseconds = millisecondsSince(start);
        outcome.errorCode = base().record(filter.get())->errorCode;
        // A synchronous call is not cancelled; a Ctrl-C during it is only noted once it has
        // returned.
        outcome.interrupted = interruptRequested();
        return outcome;
    }
    // Set before the job starts, or the job could run before the hold applies. In an ordinary run
    // this passes false, which also clears an earlier hold.
    base().holdBackgroundJobs(mode.holdJobUntilInterrupt);
    host().call(filter.get(), request.inPlace ? kFlipApplyInPlaceAsync : kFlipApplyAsync, source,
                completionTarget_.get(), completionRoutine());
    Outcome outcome = finishAsynchronous(filter.get(), mode, "flip");
    outcome.milliseconds = millisecondsSince(start);
    return outcome;
}

// Works as flip does, except that the angle, colour and method travel as arguments, so nothing is
// set on the filter first.
Outcome PluginSession::rotate(HostObject source, const RotateRequest &request, const RunMode &mode) {
    ObjectRef filter(host().createInstance(kRotateClass));
    const Clock::time_point start = Clock::now();
    if (mode.synchronous) {
        Outcome outcome;
        outcome.result = ObjectRef(host().call<HostObject>(filter.get(), kRotateApply, source, request.angle,
                                                           request.backColor, request.method));
        outcome.milliseconds = millisecondsSince(start);
        outcome.errorCode = base().record(filter.get())->errorCode;
        outcome.interrupted = interruptRequested();
        return outcome;
    }
    base().holdBackgroundJobs(mode.holdJobUntilInterrupt);
    host().call(filter.get(), kRotateApplyAsync, source, request.angle, request.backColor, request.method,
                completionTarget_.get(), completionRoutine());
    Outcome outcome = finishAsynchronous(filter.get(), mode, "rotate");
    outcome.milliseconds = millisecondsSince(start);
    return outcome;
}

// Waits for the completion routine as a Xojo program's event loop would,
// showing progress, and turns Ctrl-C into the job's cancel.
Outcome PluginSession::finishAsynchronous(HostObject filter, const RunMode &mode, const char *label) {
    Outcome outcome;
    ProgressBar bar(mode.showProgress, strcmp(label, "flip") == 0 ? "flipping" : "rotating");
    // If the call started no job, nothing is held and the message is not printed.
    bool held = mode.holdJobUntilInterrupt && base().hasRunningJob(filter);
    if (held) fprintf(stderr, "rawtransform: job held until interrupted\n");
    // A new filter can get the address of an earlier one, and a stale value would then end the
    // wait at once.
    gLastCompleted = nullptr;
    // The second test ends the loop even if the completion routine was not seen, for instance when
    // the job was over before the line above.
    while (gLastCompleted != filter && base().hasRunningJob(filter)) {
        // The cancel is requested once, and the loop goes on until the job has ended. It is
        // requested before the hold is lifted, so that a held job finds it when it continues.
        if (interruptRequested() && !outcome.interrupted) {
            base().requestCancel(filter);
            outcome.interrupted = true;
            held = false;
            base().holdBackgroundJobs(false);
        }
        bar.show(base().rowsDone(filter), base().rowCount(filter));
        if (held) {
            // A held job makes no progress, so the loop just looks for the interrupt again every
            // 10 ms.
            usleep(10000);
        } else {
            base().waitForBackgroundJobs(40);
        }
    }
    // The hold belongs to the shared filter base and would otherwise reach the next job.
    base().holdBackgroundJobs(false);
    outcome.errorCode = base().record(filter)->errorCode;
    outcome.result = ObjectRef(base().takeResult(filter));
    // An interrupt that came too late to cancel the job is still reported, so interrupted can be
    // true beside a usable result.
    outcome.interrupted = outcome.interrupted || interruptRequested();
    return outcome;
}

// The plug-in writes its answer through the two pointers, which are passed on unchanged and must
// point to storage.
void PluginSession::destinationSize(int32_t width, int32_t height, double angle, int32_t *outWidth,
                                    int32_t *outHeight) {
    ObjectRef filter(host().createInstance(kRotateClass));
    host().call(filter.get(), kRotateCalculateDestinationSize, width, height, angle, outWidth, outHeight);
}

// Gives a clause to put inside a longer message, as requireResult does: "(errorCode 14: the angle
// is not finite)". A code without a case here gets the default text.
std::string describeErrorCode(int32_t code) {
    switch (code) {
    case 0: return "no error was reported";
    case 2: return "the rotation was given no source bitmap";
    case 4: return "the flip was given no source bitmap";
    case 10: return "the filter was still busy with an earlier job";
    case 12: return "there was no memory for the job";
    case 14: return "the angle is not finite";
    case 16: return "the destination would be too large";
    case 18: return "the host gave no bitmap, record or pixel storage";
    case 20: return "the source's pixel layout cannot be sampled at this angle";
    case 22: return "the host cannot take or drop references";
    case 24: return "the filter base cannot run jobs";
    default: return "an error code the tool does not know";
    }
}

void reportPlugin(const Options &options, const PluginSession &session) {
    if (options.verbose) fprintf(stderr, "rawtransform: plug-in %s\n", session.path().c_str());
}

}  // namespace rawtransform
