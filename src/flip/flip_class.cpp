// FlipEffectRaw: its description and handlers. The handlers keep the
// instance's settings and run each apply method through one of the two
// flows; the preparations and workers do the rest.
#include "flip/flip_class.h"

#include "filterbase/method_flows.h"
#include "flip/flip_prepare.h"
#include "plugin/instance_record.h"

namespace {

// Declared ahead of its definition because flipDataOf needs its address, while the definition at
// the end names the handlers that call flipDataOf.
extern ClassDescription gFlipEffectClass;

FlipEffectData *flipDataOf(HostObject instance) {
    return instanceRecordOf<FlipEffectData>(instance, gFlipEffectClass);
}

// The four selection bounds are not set here: flipRegionOf reads them only while hasSelection is
// nonzero, and setSelection writes all four before it sets that flag.
void RT_CDECL RT_REALIGNS_STACK constructFlipEffect(HostObject instance) {
    FlipEffectData *data = flipDataOf(instance);
    data->flipType = kFlipHorizontal;
    data->hasSelection = 0;
}

int32_t RT_CDECL RT_REALIGNS_STACK getFlipType(HostObject instance) { return flipDataOf(instance)->flipType; }

// No range check: a value of 7 reads back as 7, and flipWorkerFor treats it as a flip both ways.
void RT_CDECL RT_REALIGNS_STACK setFlipType(HostObject instance, int32_t value) { flipDataOf(instance)->flipType = value; }

// Keeps half-open bounds and leaves clamping to flipRegionOf, since no bitmap size is known yet.
// The sums may wrap: x = 10 with width = 0xFFFFFFFF stores selRight = 9, and because 9 < 10
// clampBounds extends the region to the right edge, giving columns 10 to 99 of a bitmap 100 wide.
void RT_CDECL RT_REALIGNS_STACK setSelection(HostObject instance, uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
    FlipEffectData *data = flipDataOf(instance);
    data->selLeft = x;
    data->selRight = x + width;
    data->selTop = y;
    data->selBottom = y + height;
    // Set even for a zero width or height: the selection is then active but empty, which differs
    // from having none, where the whole bitmap is flipped.
    data->hasSelection = 1;
}

void RT_CDECL RT_REALIGNS_STACK clearSelection(HostObject instance) { flipDataOf(instance)->hasSelection = 0; }

// A null result covers both a real failure, with errorCode set, and an empty selection, with
// errorCode untouched; either way no job runs. The worker is filled in only on success.
PreparedJob intoNewBitmap(FlipEffectData *data, FilterBaseRecord *base, HostObject source, FlipJob *job) {
    RowWorker worker = nullptr;
    HostObject created = prepareFlipJob(*data, base, source, job, &worker);
    return created != nullptr ? PreparedJob{true, created, worker, 2} : preparationFailed();
}

// Success comes from the bool, as there is no created object to test. Unlike intoNewBitmap, an
// empty selection still counts as ready here, and the workers then move no pixels.
PreparedJob inPlace(FlipEffectData *data, FilterBaseRecord *base, HostObject source, FlipJob *job) {
    RowWorker worker = nullptr;
    const bool ready = prepareFlipJobInPlace(*data, base, source, job, &worker);
    return ready ? PreparedJob{true, nullptr, worker, 2} : preparationFailed();
}

HostObject RT_CDECL RT_REALIGNS_STACK apply(HostObject instance, HostObject source) {
    FlipEffectData *data = flipDataOf(instance);
    FilterBaseRecord *base = filterBaseOf(data);
    return runSynchronously<FlipJob>(base, [&](FlipJob *job) { return intoNewBitmap(data, base, source, job); });
}

void RT_CDECL RT_REALIGNS_STACK applyInPlace(HostObject instance, HostObject source) {
    FlipEffectData *data = flipDataOf(instance);
    FilterBaseRecord *base = filterBaseOf(data);
    runSynchronously<FlipJob>(base, [&](FlipJob *job) { return inPlace(data, base, source, job); });
}

// The asynchronous start of both flips, after the busy test.
void startFlip(HostObject instance, HostObject source, HostObject completeTarget, CompletionRoutine completeMethod,
               AsyncResult result) {
    FlipEffectData *data = flipDataOf(instance);
    FilterBaseRecord *base = filterBaseOf(data);
    // Must come before the job is prepared, so that a refused call creates no bitmap.
    if (refuseWhileBusy(base)) return;
    const AsyncStart start{instance, base, source, completeTarget, completeMethod, result};
    startAsynchronously<FlipJob>(start, [&](FlipJob *job) {
        // The same result value goes into the start record and picks the preparation, so the two
        // cannot disagree about whether a new bitmap exists.
        return result == AsyncResult::NewBitmap ? intoNewBitmap(data, base, source, job)
                                                : inPlace(data, base, source, job);
    });
}

void RT_CDECL RT_REALIGNS_STACK applyAsync(HostObject instance, HostObject source, HostObject completeTarget,
                         CompletionRoutine completeMethod) {
    startFlip(instance, source, completeTarget, completeMethod, AsyncResult::NewBitmap);
}

void RT_CDECL RT_REALIGNS_STACK applyInPlaceAsync(HostObject instance, HostObject source, HostObject completeTarget,
                                CompletionRoutine completeMethod) {
    startFlip(instance, source, completeTarget, completeMethod, AsyncResult::Source);
}

// Written out in full so that the table is fixed at link time: loading the
// library runs no code of its own.
const MethodDescription kFlipMethods[] = {
    {reinterpret_cast<void *>(&apply), nullptr, "Apply(source as RawBitmap) as RawBitmap", kMemberFlags, {0, 0}},
    {reinterpret_cast<void *>(&applyInPlace), nullptr, "ApplyInPlace(source as RawBitmap)", kMemberFlags, {0, 0}},
    {reinterpret_cast<void *>(&setSelection), nullptr,
     "SetSelection(x as UInt32, y as UInt32, width as UInt32, height as UInt32)", kMemberFlags, {0, 0}},
    {reinterpret_cast<void *>(&clearSelection), nullptr, "ClearSelection()", kMemberFlags, {0, 0}},
    {reinterpret_cast<void *>(&applyAsync), nullptr,
     "ApplyAsync(source as RawBitmap, completeTarget as Object, completeMethod as Ptr)", kMemberFlags, {0, 0}},
    {reinterpret_cast<void *>(&applyInPlaceAsync), nullptr,
     "ApplyInPlaceAsync(source as RawBitmap, completeTarget as Object, completeMethod as Ptr)", kMemberFlags,
     {0, 0}},
};

const PropertyDescription kFlipProperties[] = {
    {nullptr, "FlipType", "FlipEffectRaw.FlipTypeValues", kMemberFlags, &getFlipType, &setFlipType,
     {0, 0, 0, 0, 0, 0}},
};

// These numbers must match kFlipHorizontal, kFlipVertical and kFlipBoth, because setFlipType
// stores the integer without translating it.
const char *const kFlipTypeEntries[] = {"HORIZONTAL = 0", "VERTICAL = 1", "BOTH = 2"};

const EnumerationDescription kFlipEnumerations[] = {
    {"FlipTypeValues", "Integer", kEnumerationFlags, kFlipTypeEntries, 3, {0, 0}},
};

// Filled by position, so the order must follow ClassDescription. The counts beside the property,
// method and enumeration tables are written by hand and must change with them: adding a seventh
// method means raising the 6.
ClassDescription gFlipEffectClass = {
    kDescriptionVersion, "FlipEffectRaw", "VURuvarArudevEzu", sizeof(FlipEffectData), 0,
    &constructFlipEffect, nullptr,
    kFlipProperties, 1,
    kFlipMethods, 6,
    {nullptr, 0}, {nullptr, 0},
    "IRawBitmapProcessor",
    {nullptr, 0},
    nullptr, 0,
    0,
    {nullptr, 0}, {nullptr, 0}, {nullptr, 0},
    kFlipEnumerations, 1};

}  // namespace

// Hands out the same object that flipDataOf passes to instanceRecordOf, so registration and record
// lookup share one description.
ClassDescription *flipEffectClass() { return &gFlipEffectClass; }
