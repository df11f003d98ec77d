// libFuzzer target: one flip or rotation per input, through the stand-in
// host as a Xojo program calls the product library, with the bitmap's size,
// pixel layout, row pitch and content, the selection, flip type, in place or
// not, angle, sampling, background colour, synchronous or asynchronous, and
// the base's threads and slicing all taken from the input.
//
// Beyond not crashing, every input must give the bytes of an independent
// model (flips) or of the plug-in's plain reference workers, linked into
// this program and run on one slice (rotations); no guard byte may change,
// and every object must be released. Any difference stops the run.
//
// The source's rows come in layouts no sound RawBitmap sibling makes, each
// in a block of exactly its rows' bytes from malloc, so that AddressSanitizer
// sees any byte read or written past either end: bottom-up rows (a negative
// rowBytes), tight rows without padding, both at once, and rows that overlap
// (rowBytes below a row, 0 included, either sign). Overlapping rows flipped
// in place have no defined result: for them only memory safety, guard bytes
// and references are checked; read into a new bitmap they are compared as
// any other source. A source with a size but nil pixels must be refused with
// errorCode 18 by every method (FUZZ_NIL_PIXELS=0 keeps the input from
// choosing that layout).
#include <fuzzer/FuzzedDataProvider.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "kernels/kernel_table.h"
#include "host/filter_base_sibling.h"
#include "host/plugin_library.h"
#include "host/raw_bitmap_sibling.h"
#include "host/standin_host.h"
#include "plugin/host_entry_table.h"
#include "rotate/rotate_geometry.h"
#include "rotate/rotate_prepare.h"
#include "tests/hardening/hardening_support.h"

namespace {

using standin::FilterBaseSibling;
using standin::Host;
using standin::RawBitmapSibling;

standin::PluginLibrary gPlugin;

[[noreturn]] void mismatch(const char *what) {
    fprintf(stderr, "transform_fuzzer: %s\n", what);
    abort();
}

void check(bool holds, const char *what) {
    if (!holds) mismatch(what);
}

const int32_t kFormats[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 100, 101, 102, 103};

void RT_CDECL ignoreCompletion(HostObject, HostObject) {}

enum class Layout { Sibling, BottomUp, Tight, TightBottomUp, Overlapping, NilPixels };

bool nilPixelsAllowed() {
    const char *text = getenv("FUZZ_NIL_PIXELS");
    return text == nullptr || strcmp(text, "0") != 0;
}

// Row y of a record, for any sign of rowBytes (the sibling's own helpers
// assume rows that go down in memory).
const uint8_t *rowOf(const RawBitmapRecord *rec, int32_t y) {
    return rec->pixels + static_cast<ptrdiff_t>(y) * rec->rowBytes;
}

std::vector<uint8_t> pixelBytesOf(const RawBitmapRecord *rec) {
    std::vector<uint8_t> bytes;
    if (rec->pixels == nullptr) return bytes;
    const size_t rowData = static_cast<size_t>(rec->width) * rec->bytesPerPixel;
    for (int32_t y = 0; y < rec->height; ++y) bytes.insert(bytes.end(), rowOf(rec, y), rowOf(rec, y) + rowData);
    return bytes;
}

// The source's pixels moved into a layout of the input's choice, in a block
// of exactly its bytes; the sibling's own storage comes back before the
// sibling looks at the bitmap again.
class SourceLayout {
public:
    SourceLayout(FuzzedDataProvider &in, RawBitmapRecord *rec) : rec_(rec) {
        const int choice = in.ConsumeIntegralInRange<int>(0, nilPixelsAllowed() ? 5 : 4);
        layout_ = static_cast<Layout>(choice);
        const int32_t rowData = rec->width * rec->bytesPerPixel;
        const int32_t padding = in.ConsumeIntegralInRange<int32_t>(0, 9);
        const int32_t below = rowData > 0 ? in.ConsumeIntegralInRange<int32_t>(0, rowData - 1) : 0;
        const bool downward = in.ConsumeBool();
        savedPixels_ = rec->pixels;
        savedRowBytes_ = rec->rowBytes;
        if (layout_ == Layout::Sibling || rec->height == 0 || rowData == 0) {
            layout_ = Layout::Sibling;
            return;
        }
        if (layout_ == Layout::NilPixels) {
            rec->pixels = nullptr;
            return;
        }
        const std::vector<uint8_t> content = pixelBytesOf(rec);
        int32_t pitch = rowData;
        if (layout_ == Layout::BottomUp) pitch = -(rowData + padding);
        if (layout_ == Layout::TightBottomUp) pitch = -rowData;
        if (layout_ == Layout::Overlapping) pitch = downward ? below : -below;
        const size_t span = static_cast<size_t>(rec->height - 1) * static_cast<size_t>(pitch < 0 ? -pitch : pitch);
        block_ = static_cast<uint8_t *>(malloc(span + static_cast<size_t>(rowData)));
        check(block_ != nullptr, "no memory for a source layout");
        rec->pixels = pitch < 0 ? block_ + span : block_;
        rec->rowBytes = pitch;
        for (int32_t y = 0; y < rec->height; ++y) {
            memcpy(const_cast<uint8_t *>(rowOf(rec, y)), &content[static_cast<size_t>(y) * rowData],
                   static_cast<size_t>(rowData));
        }
    }
    ~SourceLayout() {
        rec_->pixels = savedPixels_;
        rec_->rowBytes = savedRowBytes_;
        free(block_);
    }
    Layout layout() const { return layout_; }
    // Whether an in-place result is defined: not for rows that overlap, which
    // several slices write. Read only, even overlapping rows give the bytes
    // they hold, so a new bitmap is checked against the model all the same.
    bool defined() const { return layout_ != Layout::Overlapping; }
    bool nilPixels() const { return layout_ == Layout::NilPixels; }

private:
    RawBitmapRecord *rec_;
    Layout layout_ = Layout::Sibling;
    uint8_t *savedPixels_ = nullptr;
    int32_t savedRowBytes_ = 0;
    uint8_t *block_ = nullptr;
};

// errorCode before every call, to tell a refusal that set none.
const int32_t kUntouched = 77;

struct Base {
    int threads;
    int32_t sliceRows;
    uint32_t randomSeed;
};

void configureBase(FuzzedDataProvider &in) {
    FilterBaseSibling &base = FilterBaseSibling::instance();
    const int threads = in.ConsumeIntegralInRange<int>(1, 4);
    if (threads != base.threadCount()) base.setThreadCount(threads);
    base.setSliceRows(in.ConsumeIntegralInRange<int32_t>(0, 40));
    base.setRandomSlicing(in.ConsumeBool() ? in.ConsumeIntegral<uint32_t>() : 0);
}

HostObject makeSource(FuzzedDataProvider &in) {
    RawBitmapSibling &bitmaps = RawBitmapSibling::instance();
    bitmaps.setRowPadding(in.ConsumeIntegralInRange<int32_t>(1, 40));
    const int32_t width = in.ConsumeIntegralInRange<int32_t>(0, 48);
    const int32_t height = in.ConsumeIntegralInRange<int32_t>(0, 48);
    const int32_t format = kFormats[in.ConsumeIntegralInRange<size_t>(0, sizeof kFormats / sizeof kFormats[0] - 1)];
    HostObject source = bitmaps.create(width, height, format);
    bitmaps.fillPattern(source, in.ConsumeIntegral<uint32_t>());
    return source;
}

// A selection bound: mostly near the bitmap, sometimes anywhere in 32 bits.
uint32_t selectionValue(FuzzedDataProvider &in) {
    return in.ConsumeBool() ? in.ConsumeIntegralInRange<uint32_t>(0, 60) : in.ConsumeIntegral<uint32_t>();
}

// An angle: special values, right angles and their neighbours, or any double.
double angleFrom(FuzzedDataProvider &in) {
    static const double specials[15] = {0, 90, 180, 270, 360, -90, 1e300, -1e300, 4611686018427387904.0, NAN, INFINITY,
                               -INFINITY, 30, 45, -1e-14};
    switch (in.ConsumeIntegralInRange<int>(0, 3)) {
        case 0:
            return specials[in.ConsumeIntegralInRange<size_t>(0, sizeof specials / sizeof specials[0] - 1)];
        case 1: {
            const double near = 90.0 * in.ConsumeIntegralInRange<int>(0, 4);
            return nextafter(near, in.ConsumeBool() ? 1e9 : -1e9);
        }
        case 2:
            return in.ConsumeFloatingPointInRange<double>(-720.0, 720.0);
        default:
            return in.ConsumeFloatingPoint<double>();
    }
}

void flipOnce(FuzzedDataProvider &in, HostObject source, const SourceLayout &layout) {
    Host &host = Host::instance();
    RawBitmapSibling &bitmaps = RawBitmapSibling::instance();
    const RawBitmapRecord *rec = bitmaps.record(source);
    HostObject filter = host.createInstance("FlipEffectRaw");
    const int32_t flipType = in.ConsumeBool() ? in.ConsumeIntegralInRange<int32_t>(0, 2) : in.ConsumeIntegral<int32_t>();
    host.setProperty(filter, "FlipType", flipType);
    rthard::Region region = {0, 0, rec->width, rec->height};
    const bool hasSelection = in.ConsumeBool();
    if (hasSelection) {
        const uint32_t x = selectionValue(in), y = selectionValue(in), w = selectionValue(in), h = selectionValue(in);
        host.call(filter, rthard::kSetSelection, x, y, w, h);
        rthard::clampAxis(x, w, rec->width, &region.left, &region.width);
        rthard::clampAxis(y, h, rec->height, &region.top, &region.height);
        if (region.width == 0 || region.height == 0) region.width = region.height = 0;
    }
    const bool inPlace = in.ConsumeBool();
    const bool async = in.ConsumeBool();
    const std::vector<uint8_t> before = pixelBytesOf(rec);
    const std::vector<uint8_t> expected =
        layout.nilPixels() ? before : rthard::flippedBytes(before, rec->width, rec->bytesPerPixel, region, flipType);
    FilterBaseRecord *baseRecord = FilterBaseSibling::instance().record(filter);
    baseRecord->errorCode = kUntouched;
    HostObject result = nullptr;
    if (async) {
        const size_t jobsBefore = FilterBaseSibling::instance().jobs().size();
        host.call(filter, inPlace ? rthard::kFlipApplyInPlaceAsync : rthard::kFlipApplyAsync, source, nullptr,
                  reinterpret_cast<void *>(&ignoreCompletion));
        check(FilterBaseSibling::instance().waitForBackgroundJobs(), "a background flip did not finish");
        const bool started = FilterBaseSibling::instance().jobs().size() != jobsBefore;
        check(!(layout.nilPixels() && started), "a flip of a source without pixels started a job");
        if (started) result = FilterBaseSibling::instance().takeResult(filter);
        if (inPlace && started) {
            check(result == source, "an in-place flip's result is not its source");
            host.unlock(result);
            result = nullptr;
        }
    } else if (inPlace) {
        host.call(filter, rthard::kFlipApplyInPlace, source);
    } else {
        result = host.call<HostObject>(filter, rthard::kFlipApply, source);
    }
    const bool emptySelection = hasSelection && region.width == 0;
    if (layout.nilPixels()) {
        // Refused with 18; an empty selection may give nothing without a code.
        check(result == nullptr, "a flip of a source without pixels gave a bitmap");
        check(baseRecord->errorCode == kErrorNoBitmap || (emptySelection && baseRecord->errorCode == kUntouched),
              "a flip of a source without pixels did not fail with errorCode 18");
    } else if (inPlace && !layout.defined()) {
        // Rows that share bytes, written by several slices: no defined result.
    } else if (inPlace) {
        check(pixelBytesOf(rec) == expected, "an in-place flip differs from the model");
    } else {
        check(pixelBytesOf(rec) == before, "a flip changed its source");
        check((result == nullptr) == emptySelection, "a flip gave a bitmap where none was due, or none where one was");
        if (result != nullptr) {
            check(bitmaps.pixelBytes(result) == rthard::cutOut(expected, rec->width, rec->bytesPerPixel, region),
                  "a flip into a new bitmap differs from the model");
        }
    }
    if (result != nullptr) {
        check(bitmaps.guardViolations(result) == 0, "a flip wrote outside its new bitmap");
        host.unlock(result);
    }
    host.unlock(filter);
}

// Whether the plug-in hands the source itself back for this angle.
bool givesSourceBack(double angle) { return isNoTurn(turnOf(normalizeAngle(angle))); }

// The rotation by the plug-in's own code with the plain reference workers,
// on one slice: the bytes, or empty with the errorCode when refused.
std::vector<uint8_t> referenceRotation(HostObject source, double angle, uint32_t backColor, int32_t method,
                                       int32_t *errorCode, bool *sourceBack) {
    const double a = normalizeAngle(angle);
    *sourceBack = givesSourceBack(angle);
    if (*sourceBack) return pixelBytesOf(RawBitmapSibling::instance().record(source));
    forceReferenceWorkers(true);
    FilterBaseRecord base = {};
    RotateJob job = {};
    RowWorker worker = nullptr;
    int32_t weight = 0;
    HostObject made = prepareRotateJob(&base, source, &job, backColor, method, a, &worker, &weight);
    *errorCode = base.errorCode;
    if (made == nullptr) return {};
    RowSlice slice = {};
    slice.endRow = job.header.rowCount;
    slice.job = &job;
    worker(&slice);
    std::vector<uint8_t> bytes = RawBitmapSibling::instance().pixelBytes(made);
    Host::instance().unlock(made);
    return bytes;
}

// The errorCode a rotation of a source without pixels may end with: 18, or
// a refusal of the angle or the pixel layout that may come first.
bool refusedWithoutPixels(int32_t errorCode) {
    return errorCode == kErrorNoBitmap || errorCode == kErrorAngleNotFinite || errorCode == kErrorPixelLayout;
}

void rotateOnce(FuzzedDataProvider &in, HostObject source, const SourceLayout &layout) {
    Host &host = Host::instance();
    RawBitmapSibling &bitmaps = RawBitmapSibling::instance();
    const RawBitmapRecord *rec = bitmaps.record(source);
    HostObject filter = host.createInstance("RotateEffectRaw");
    const double angle = angleFrom(in);
    const uint32_t backColor = in.ConsumeIntegral<uint32_t>();
    const int32_t method = in.ConsumeBool() ? in.ConsumeIntegralInRange<int32_t>(0, 1) : in.ConsumeIntegral<int32_t>();
    const bool async = in.ConsumeBool();
    const std::vector<uint8_t> before = pixelBytesOf(rec);
    int32_t referenceError = 0;
    bool sourceBack = givesSourceBack(angle);
    std::vector<uint8_t> expected;
    if (!layout.nilPixels()) {
        expected = referenceRotation(source, angle, backColor, method, &referenceError, &sourceBack);
    }
    FilterBaseRecord *baseRecord = FilterBaseSibling::instance().record(filter);
    baseRecord->errorCode = kUntouched;
    HostObject result = nullptr;
    if (async) {
        const size_t jobsBefore = FilterBaseSibling::instance().jobs().size();
        host.call(filter, rthard::kRotateApplyAsync, source, angle, backColor, method, nullptr,
                  reinterpret_cast<void *>(&ignoreCompletion));
        check(FilterBaseSibling::instance().waitForBackgroundJobs(), "a background rotation did not finish");
        const bool started = FilterBaseSibling::instance().jobs().size() != jobsBefore;
        check(!(layout.nilPixels() && started), "a rotation of a source without pixels started a job");
        if (started || sourceBack) result = FilterBaseSibling::instance().takeResult(filter);
    } else {
        result = host.call<HostObject>(filter, rthard::kRotateApply, source, angle, backColor, method);
    }
    check(pixelBytesOf(rec) == before, "a rotation changed its source");
    if (sourceBack) {
        check(result == source, "a zero angle did not give the source back");
    } else if (layout.nilPixels()) {
        check(result == nullptr, "a rotation of a source without pixels gave a bitmap");
        check(refusedWithoutPixels(baseRecord->errorCode), "a rotation of a source without pixels did not fail with 18");
    } else if (expected.empty() && referenceError != kErrorNone) {
        check(result == nullptr, "a refused rotation gave a bitmap");
        check(baseRecord->errorCode == referenceError, "a rotation's errorCode differs");
    } else {
        check(result != nullptr, "a rotation gave no bitmap");
        check(bitmaps.pixelBytes(result) == expected, "a rotation differs from the reference workers");
    }
    if (result != nullptr) {
        if (result != source) check(bitmaps.guardViolations(result) == 0, "a rotation wrote outside its new bitmap");
        host.unlock(result);
    }
    host.unlock(filter);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    standin::resetPlatform();
    if (!gPlugin.load(standin::executableDirectory() + standin::pluginFileName("RawTransform"))) {
        mismatch(gPlugin.error().c_str());
    }
    gPlugin.callPluginMain();
    // The linked copy of the plug-in's code reaches the same stand-in host.
    keepHostResolver(&Host::resolve);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzedDataProvider in(data, size);
    FilterBaseSibling::instance().reset();
    RawBitmapSibling::instance().reset();
    configureBase(in);
    HostObject source = makeSource(in);
    {
        const SourceLayout layout(in, RawBitmapSibling::instance().record(source));
        if (in.ConsumeBool()) {
            flipOnce(in, source, layout);
        } else {
            rotateOnce(in, source, layout);
        }
    }
    check(RawBitmapSibling::instance().guardViolations(source) == 0, "a write outside the source's pixels");
    Host::instance().unlock(source);
    check(FilterBaseSibling::instance().waitForBackgroundJobs(), "a background job did not finish");
    check(Host::instance().liveObjectCount() == 0, "a reference was gained or lost");
    check(RawBitmapSibling::instance().guardViolationsOfDestroyed() == 0, "a write outside a bitmap's pixels");
    return 0;
}
