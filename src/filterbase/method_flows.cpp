/*
 * Carries a prepared job to the base, either waiting for it or giving it away. Refusals leave an
 * errorCode and return true, so the caller stops. In the synchronous flow the job stays the
 * caller's; in the asynchronous one it is freed here if preparation failed, otherwise startJob
 * passes it to the base.
 */
#include "filterbase/method_flows.h"

#include <stdlib.h>

#include "filterbase/job_progress.h"
#include "plugin/host_entry_table.h"

bool baseCanRunJobs(const FilterBaseRecord *base) {
    return base->functions != nullptr && base->functions->runJob != nullptr;
}

bool baseCanStartJobs(const FilterBaseRecord *base) {
    return base->functions != nullptr && base->functions->startJob != nullptr;
}

bool refuseWithoutRunJob(FilterBaseRecord *base) {
    if (baseCanRunJobs(base)) return false;
    base->errorCode = kErrorBaseCannotRun;
    return true;
}

bool refuseWithoutStartJob(FilterBaseRecord *base) {
    if (baseCanStartJobs(base)) return false;
    base->errorCode = kErrorBaseCannotRun;
    return true;
}

HostObject finishSynchronousRun(FilterBaseRecord *base, RowJobHeader *job, const PreparedJob &prepared) {
    if (!prepared.ready) return nullptr;
    base->functions->runJob(job, prepared.worker, prepared.workWeight);
    // Readable because the job is still the caller's after runJob; a cancelled run still returns
    // its bitmap.
    base->cancelled = cancelRequestedByte(job);
    return prepared.newBitmap;
}

bool refuseWhileBusy(FilterBaseRecord *base) {
    if (!baseIsBusy(base)) return false;
    base->errorCode = kErrorBusy;
    return true;
}

bool refuseWithoutReferences(FilterBaseRecord *base) {
    if (hostcall::canCountReferences()) return false;
    base->errorCode = kErrorNoReferences;
    return true;
}

void *allocateJobRecord(FilterBaseRecord *base, size_t size) {
    void *job = malloc(size);
    if (job == nullptr) {
        base->errorCode = kErrorNoJobMemory;
        return nullptr;
    }
    // malloc leaves the bytes undefined; zeroing makes rowsDone start at 0, which
    // fillJobHeaderFromSource does not set.
    memset(job, 0, size);
    return job;
}

void handOverAsynchronousJob(const AsyncStart &start, RowJobHeader *job, const PreparedJob &prepared) {
    if (!prepared.ready) {
        // The base never received this job, and its earlier completion target and result stay
        // untouched.
        free(job);
        return;
    }
    FilterBaseRecord *base = start.base;
    if (base->completeTarget != nullptr) hostcall::REALUnlockObject(base->completeTarget);
    hostcall::REALLockObject(start.completeTarget);
    base->completeMethod = start.completeMethod;
    base->completeTarget = start.completeTarget;
    if (start.result == AsyncResult::NewBitmap) {
        // The creation reference passes to the base; nothing is added.
        base->result = prepared.newBitmap;
    } else {
        base->result = start.source;
        // Gives the base a reference of its own, as the creation reference does in the other
        // branch.
        hostcall::REALLockObject(start.source);
    }
    // Must come last: the job may finish and be freed at any time from here on.
    base->functions->startJob(start.filter, base, start.source, job, prepared.worker,
                              prepared.workWeight, 0);
}
