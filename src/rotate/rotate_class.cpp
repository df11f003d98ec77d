// RotateEffectRaw as Xojo programs see it: Apply, ApplyAsync and
// CalculateDestinationSize, and the two sampling constants.
//
// The apply methods move no pixels: prepareRotateJob fills the job and picks
// the worker, and the filter base runs it through the usual synchronous run
// or asynchronous start. Each method normalises and sorts the angle once
// (RotationAngle) and the preparation takes it as sorted: an angle that
// normalises to 0 (or exactly 360) returns the source itself without any job.
#include "rotate/rotate_class.h"

#include "filterbase/method_flows.h"
#include "plugin/host_entry_table.h"
#include "plugin/instance_record.h"
#include "rotate/rotate_angle.h"
#include "rotate/rotate_geometry.h"
#include "rotate/rotate_job.h"
#include "rotate/rotate_prepare.h"

namespace {

extern ClassDescription gRotateEffectClass;

FilterBaseRecord *baseOf(HostObject instance) {
    return filterBaseOf(instanceRecordOf(instance, gRotateEffectClass));
}

PreparedJob prepare(FilterBaseRecord *base, HostObject source, RotateJob *job, uint32_t backColor,
                    int32_t method, const RotationAngle &angle) {
    PreparedJob prepared = preparationFailed();
    prepared.newBitmap = prepareRotateJob(base, source, job, backColor, method, angle, &prepared.worker,
                                          &prepared.workWeight);
    prepared.ready = prepared.newBitmap != nullptr;
    return prepared;
}

void RT_CDECL rotateConstructor(HostObject instance) {
    instanceRecordOf<RotateEffectData>(instance, gRotateEffectClass)->unused = 0;
}

HostObject RT_CDECL rotateApply(HostObject instance, HostObject source, double angle, uint32_t backColor,
                                int32_t method) {
    FilterBaseRecord *base = baseOf(instance);
    const RotationAngle a(normalizeAngle(angle));
    if (isNoTurn(a.turn)) {
        if (refuseWithoutReferences(base)) return nullptr;
        // The reference the caller receives with the source it gets back.
        hostcall::lockObjectEagerly(source);
        return source;
    }
    return runSynchronously<RotateJob>(
        base, [&](RotateJob *job) { return prepare(base, source, job, backColor, method, a); });
}

// The one place the plug-in completes a job itself: there is nothing to run.
void completeAtOnce(HostObject instance, FilterBaseRecord *base, HostObject source, HostObject completeTarget,
                    CompletionRoutine completeMethod) {
    hostcall::REALLockObject(source);
    base->result = source;
    if (completeTarget != nullptr && completeMethod != nullptr) completeMethod(completeTarget, instance);
}

void RT_CDECL rotateApplyAsync(HostObject instance, HostObject source, double angle, uint32_t backColor,
                               int32_t method, HostObject completeTarget, CompletionRoutine completeMethod) {
    FilterBaseRecord *base = baseOf(instance);
    if (refuseWhileBusy(base)) return;
    const RotationAngle a(normalizeAngle(angle));
    if (isNoTurn(a.turn)) {
        if (refuseWithoutReferences(base)) return;
        completeAtOnce(instance, base, source, completeTarget, completeMethod);
        return;
    }
    const AsyncStart start{instance, base, source, completeTarget, completeMethod, AsyncResult::NewBitmap};
    startAsynchronously<RotateJob>(
        start, [&](RotateJob *job) { return prepare(base, source, job, backColor, method, a); });
}

void RT_CDECL rotateCalculateDestinationSize(HostObject, int32_t sourceWidth, int32_t sourceHeight,
                                             double angle, int32_t *destinationWidth,
                                             int32_t *destinationHeight) {
    // 0 sizes as the source; 360 as a general angle; an angle that is not
    // finite as 0 x 0, no rotation by it existing.
    const TurnedSize size = turnedSize(RotationAngle(normalizeAngle(angle)), sourceWidth, sourceHeight);
    *destinationWidth = size.width;
    *destinationHeight = size.height;
}

const MethodDescription kRotateMethods[] = {
    {reinterpret_cast<void *>(&rotateApply), nullptr,
     "Apply(source as RawBitmap,angle as Double,backColor as Color,method as Integer) as RawBitmap",
     kMemberFlags, {0, 0}},
    {reinterpret_cast<void *>(&rotateApplyAsync), nullptr,
     "ApplyAsync(source as RawBitmap, angle as Double, backColor as Color,method as Integer, completeTarget as "
     "Object, completeMethod as Ptr)",
     kMemberFlags, {0, 0}},
    {reinterpret_cast<void *>(&rotateCalculateDestinationSize), nullptr,
     "CalculateDestinationSize(sourceWidth as Integer,sourceHeight as Integer,angle as double,ByRef "
     "destinationWidth as Integer,ByRef destinationHeight as Integer)",
     kMemberFlags, {0, 0}},
};

const ConstantDescription kRotateConstants[] = {
    {"ROTATION_NORMAL = 0", {0, 0, 0, 0}},
    {"ROTATION_COLOR_WEIGHT = 1", {0, 0, 0, 0}},
};

ClassDescription gRotateEffectClass = {
    kDescriptionVersion, "RotateEffectRaw", "VURuvarArudevEzu", sizeof(RotateEffectData), 0,
    &rotateConstructor, nullptr, nullptr, 0, kRotateMethods, 3, {nullptr, 0}, {nullptr, 0}, "",
    {nullptr, 0}, kRotateConstants, 2, 0, {nullptr, 0}, {nullptr, 0}, {nullptr, 0}, nullptr, 0};

}  // namespace

ClassDescription *rotateEffectClass() { return &gRotateEffectClass; }
