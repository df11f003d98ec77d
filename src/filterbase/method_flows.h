// The two flows every apply method follows: the synchronous run and the
// asynchronous start. An apply method supplies only its job type, a
// preparation and, for the asynchronous start, what becomes the result.
//
// Both run on the host's thread. A synchronous job lives in the handler's own
// storage; an asynchronous job comes from malloc and belongs to the base once
// startJob has been called.
#ifndef RAWTRANSFORM_FILTERBASE_METHOD_FLOWS_H
#define RAWTRANSFORM_FILTERBASE_METHOD_FLOWS_H

#include <stdint.h>
#include <string.h>

#include "filterbase/filter_base_records.h"
#include "plugin/host_records.h"

// What a preparation hands back: whether the job is ready, the bitmap it
// created (new-bitmap runs; nil in place), the worker and its weight.
struct PreparedJob {
    bool ready;
    HostObject newBitmap;
    RowWorker worker;
    int32_t workWeight;
};

inline PreparedJob preparationFailed() { return PreparedJob{false, nullptr, nullptr, 0}; }

// The base's record, immediately before a class's own record.
inline FilterBaseRecord *filterBaseOf(void *ownRecord) {
    return reinterpret_cast<FilterBaseRecord *>(static_cast<uint8_t *>(ownRecord) -
                                                sizeof(FilterBaseRecord));
}

// What an asynchronous start stores as the base's result.
enum class AsyncResult {
    NewBitmap,  // the bitmap the preparation created, with its creation reference
    Source,     // the source itself (in place), retained once more
};

struct AsyncStart {
    HostObject filter;
    FilterBaseRecord *base;
    HostObject source;
    HostObject completeTarget;
    CompletionRoutine completeMethod;
    AsyncResult result;
};

// Helpers of the two flows, written once in method_flows.cpp.
bool baseCanRunJobs(const FilterBaseRecord *base);
bool baseCanStartJobs(const FilterBaseRecord *base);
// errorCode 24 and true when the base's table has no runJob (no startJob):
// a method that cannot run says so instead of returning as if it had.
bool refuseWithoutRunJob(FilterBaseRecord *base);
bool refuseWithoutStartJob(FilterBaseRecord *base);
HostObject finishSynchronousRun(FilterBaseRecord *base, RowJobHeader *job, const PreparedJob &prepared);
bool refuseWhileBusy(FilterBaseRecord *base);
// errorCode 22 and true when the host cannot count references (a zero-angle
// rotation or an asynchronous start would hand one over).
bool refuseWithoutReferences(FilterBaseRecord *base);
void *allocateJobRecord(FilterBaseRecord *base, size_t size);
void handOverAsynchronousJob(const AsyncStart &start, RowJobHeader *job, const PreparedJob &prepared);

// Synchronous run: prepare a zero-filled job of the handler's own, run it to
// the end, record whether it was cancelled. Returns the new bitmap, or nil
// when the base cannot run jobs, the preparation failed or the run is in
// place.
template <typename Job, typename Prepare>
HostObject runSynchronously(FilterBaseRecord *base, Prepare prepare) {
    if (refuseWithoutRunJob(base)) return nullptr;
    Job job;
    memset(&job, 0, sizeof job);
    const PreparedJob prepared = prepare(&job);
    return finishSynchronousRun(base, &job.header, prepared);
}

// Asynchronous start after the busy test (refuseWhileBusy) has passed:
// allocate and prepare the job, take over the completion references and
// hand the job to the base. A start refused here, as every refused start,
// never calls the completion: errorCode tells.
template <typename Job, typename Prepare>
void startAsynchronously(const AsyncStart &start, Prepare prepare) {
    if (refuseWithoutStartJob(start.base)) return;
    if (refuseWithoutReferences(start.base)) return;
    Job *job = static_cast<Job *>(allocateJobRecord(start.base, sizeof(Job)));
    if (job == nullptr) return;
    const PreparedJob prepared = prepare(job);
    handOverAsynchronousJob(start, &job->header, prepared);
}

#endif
