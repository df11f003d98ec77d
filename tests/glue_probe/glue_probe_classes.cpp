// A probe plug-in built from the product's glue: two small classes whose
// apply methods run through the same flows and worker frame as the effects,
// with a worker that writes each row inverted. Tests of the glue load it
// as the host loads the product.
#include <string.h>

#include "bitmap/raw_bitmap.h"
#include "filterbase/method_flows.h"
#include "filterbase/row_worker_frame.h"
#include "plugin/class_list.h"
#include "plugin/host_entry_table.h"
#include "plugin/instance_record.h"

namespace {

// The description of gProbeClass passes the size of this struct, so a new field enlarges the
// instance data without another edit.
struct ProbeData {
    int32_t constructed;
};

// The header stays first because the worker frame and the flows handle the job through it; the
// field after it belongs to invertRows.
struct ProbeJob {
    RowJobHeader header;
    int32_t rowBytesUsed;
};
// The header takes 40 of these bytes and rowBytesUsed the other 4, so a change to either layout
// stops the build here.
static_assert(sizeof(ProbeJob) == 44, "probe job");

// Writes the complement of the used bytes of a row, so 0x0F becomes 0xF0, alpha included. Source
// and destination may be the same memory: a byte is read before it is overwritten, and no other
// byte depends on it.
int32_t RT_STDCALL RT_REALIGNS_STACK invertRows(RowSlice *slice) {
    return runRowWorkerFrame<ProbeJob>(slice, [](ProbeJob &job, int32_t row) {
        const uint8_t *src = job.header.srcPixels + row * job.header.srcRowBytes;
        uint8_t *dst = job.header.dstPixels + row * job.header.dstRowBytes;
        for (int32_t i = 0; i < job.rowBytesUsed; ++i) dst[i] = static_cast<uint8_t>(~src[i]);
    });
}

// Declared ahead of its definition because baseOf and probeConstructor need the class, while its
// own tables need the addresses of the functions below.
extern ClassDescription gProbeClass;

// Fills the job for both the synchronous and the asynchronous flow. In place, the destination is
// the source's own pixels and no object is created, so the returned job carries a null object.
PreparedJob prepareProbeJob(FilterBaseRecord *base, HostObject source, ProbeJob *job, bool inPlace) {
    if (source == nullptr) {
        base->errorCode = kErrorFlipNoSource;
        return preparationFailed();
    }
    RawBitmapRecord *src = rawBitmapRecordOf(source);
    if (src == nullptr) return preparationFailed();
    job->header.settingA = base->settingA;
    job->header.settingB = base->settingB;
    job->header.width = src->width;
    job->header.rowCount = src->height;
    job->header.srcPixels = src->pixels;
    job->header.srcRowBytes = src->rowBytes;
    // Excludes row padding: 7 pixels of 4 bytes give 28, even when the row stride is larger.
    // Padding in the destination is therefore left unwritten.
    job->rowBytesUsed = src->width * src->bytesPerPixel;
    HostObject created = nullptr;
    RawBitmapRecord *dst = src;
    if (!inPlace) {
        created = createRawBitmap(src->width, src->height, src->format);
        dst = rawBitmapRecordOf(created);
        if (dst == nullptr) {
            // The failure value does not carry the new object, so its reference has to be released
            // here or the bitmap would leak.
            if (created != nullptr) hostcall::REALUnlockObject(created);
            return preparationFailed();
        }
        carryAttributes(src, dst);
    }
    job->header.dstPixels = dst->pixels;
    job->header.dstRowBytes = dst->rowBytes;
    return PreparedJob{true, created, &invertRows, 2};
}

FilterBaseRecord *baseOf(HostObject instance) {
    return filterBaseOf(instanceRecordOf(instance, gProbeClass));
}

// Stores a nonzero mark, which tells constructed instance data from zeroed storage.
void RT_CDECL RT_REALIGNS_STACK probeConstructor(HostObject instance) {
    instanceRecordOf<ProbeData>(instance, gProbeClass)->constructed = 0x1234;
}

HostObject RT_CDECL RT_REALIGNS_STACK probeApply(HostObject instance, HostObject source) {
    FilterBaseRecord *base = baseOf(instance);
    return runSynchronously<ProbeJob>(base, [&](ProbeJob *job) { return prepareProbeJob(base, source, job, false); });
}

void RT_CDECL RT_REALIGNS_STACK probeApplyInPlace(HostObject instance, HostObject source) {
    FilterBaseRecord *base = baseOf(instance);
    runSynchronously<ProbeJob>(base, [&](ProbeJob *job) { return prepareProbeJob(base, source, job, true); });
}

// The busy check comes before any preparation, so a refused start creates no bitmap and no job.
// The flag sets two things that must agree: where prepareProbeJob writes and which object the flow
// delivers as the result.
void startProbe(HostObject instance, HostObject source, HostObject target, CompletionRoutine method, bool inPlace) {
    FilterBaseRecord *base = baseOf(instance);
    if (refuseWhileBusy(base)) return;
    const AsyncStart start{instance, base, source, target, method,
                           inPlace ? AsyncResult::Source : AsyncResult::NewBitmap};
    startAsynchronously<ProbeJob>(start, [&](ProbeJob *job) { return prepareProbeJob(base, source, job, inPlace); });
}

void RT_CDECL RT_REALIGNS_STACK probeApplyAsync(HostObject instance, HostObject source, HostObject target, CompletionRoutine method) {
    startProbe(instance, source, target, method, false);
}

void RT_CDECL RT_REALIGNS_STACK probeApplyInPlaceAsync(HostObject instance, HostObject source, HostObject target,
                                     CompletionRoutine method) {
    startProbe(instance, source, target, method, true);
}

const MethodDescription kProbeMethods[] = {
    {reinterpret_cast<void *>(&probeApply), nullptr, "Apply(source as RawBitmap) as RawBitmap", kMemberFlags, {0, 0}},
    {reinterpret_cast<void *>(&probeApplyInPlace), nullptr, "ApplyInPlace(source as RawBitmap)", kMemberFlags, {0, 0}},
    {reinterpret_cast<void *>(&probeApplyAsync), nullptr,
     "ApplyAsync(source as RawBitmap, completeTarget as Object, completeMethod as Ptr)", kMemberFlags, {0, 0}},
    {reinterpret_cast<void *>(&probeApplyInPlaceAsync), nullptr,
     "ApplyInPlaceAsync(source as RawBitmap, completeTarget as Object, completeMethod as Ptr)", kMemberFlags, {0, 0}},
};

// The count 4 must match the entries of kProbeMethods, since the table itself carries no end mark.
ClassDescription gProbeClass = {
    kDescriptionVersion, "GlueProbeRaw", "VURuvarArudevEzu", sizeof(ProbeData), 0, &probeConstructor, nullptr,
    nullptr, 0, kProbeMethods, 4, {nullptr, 0}, {nullptr, 0}, "IRawBitmapProcessor", {nullptr, 0},
    nullptr, 0, 0, {nullptr, 0}, {nullptr, 0}, {nullptr, 0}, nullptr, 0};

const ConstantDescription kSecondConstants[] = {{"ANSWER = 42", {0, 0, 0, 0}}};

// Has one constant but no methods and no constructor, so the class list also covers a description
// whose method table is null.
ClassDescription gSecondClass = {
    kDescriptionVersion, "SecondProbeRaw", "VURuvarArudevEzu", 1, 0, nullptr, nullptr,
    nullptr, 0, nullptr, 0, {nullptr, 0}, {nullptr, 0}, "", {nullptr, 0},
    kSecondConstants, 1, 0, {nullptr, 0}, {nullptr, 0}, {nullptr, 0}, nullptr, 0};

ClassDescription *const kProbeClasses[] = {&gProbeClass, &gSecondClass};

}  // namespace

// The count must equal the length of kProbeClasses. The array has static storage, so the returned
// pointer stays valid.
ClassList pluginClassList() { return ClassList{kProbeClasses, 2}; }
