// The stand-in VURuvarArudevEzu sibling: the filter base that runs a
// plug-in's jobs on a pool of threads.
//
// Rows 0 .. rowCount-1 of a job are split into slices, each row handed to
// exactly one worker call. Small jobs (rows x width x workWeight below a
// threshold) run as one slice on the calling thread; larger ones are split
// into slices sized from the job and the pool and run by the pool's
// persistent threads; runJob's caller takes slices too, in place of one of
// them.
//
// References, and who holds them:
//   - result: the plug-in stores an object with a reference of its own and
//     never releases what it overwrites. The base takes every such reference
//     over, releasing the previous result it held and keeping the new one:
//     at startJob, at the end of every handler call that stored a result
//     without starting a job (the zero-angle ApplyAsync), and at the start
//     of every handler call made from inside another (a completion routine
//     that the plug-in called at once starts the next job), so that a nested
//     store never hides the enclosing one. When the filter is destroyed it
//     releases the one it holds. A host program that wants the result beyond
//     that takes its own reference (takeResult). docs/stand-in-host.md says
//     what any base must do here.
//   - completeTarget: the plug-in holds one reference on the stored target
//     and drops it at its next asynchronous start; the base releases the
//     stored target when the filter is destroyed.
//   - while a background job runs, the base holds one reference on the filter
//     and one on the source, dropped after the completion was delivered.
//   - the job record (from the plug-in's malloc) is freed with free() when
//     the job's completion is delivered.
//
// Completion: when a background job's last slice is done, the completion is
// queued; pumpEvents() on the host's thread delivers it as a Xojo
// application's main thread would: busy := 0, job freed, then
// completeMethod(completeTarget, filter) when both are non-nil.
#ifndef RAWTRANSFORM_HOST_FILTER_BASE_SIBLING_H
#define RAWTRANSFORM_HOST_FILTER_BASE_SIBLING_H

#include <stdint.h>

#include <vector>

#include "filterbase/filter_base_records.h"
#include "plugin/host_records.h"

namespace standin {

// A job as the base was handed it (the header as it was at the call).
struct JobObservation {
    HostObject filter;   // nil for runJob
    HostObject source;   // nil for runJob
    RowWorker worker;
    int32_t workWeight;
    int32_t zero;
    RowJobHeader header;
    bool asynchronous;
};

class FilterBaseSibling {
public:
    static FilterBaseSibling &instance();
    // Defines class "VURuvarArudevEzu" in the host; done once per process.
    void install();
    // Switches back to their defaults, logs emptied; waits for running jobs.
    void reset();

    // Threads of the pool (at least 1).
    void setThreadCount(int threads);
    int threadCount() const;
    // Random slices (sizes 1 row up) from this seed; 0 turns it off.
    void setRandomSlicing(uint32_t seed) { randomSeed_ = seed; }
    // Every job runs as slices of exactly this many rows; 0 turns it off.
    void setSliceRows(int32_t rows) { sliceRows_ = rows; }
    // The base sets cancelRequested once rows 0 .. row-1 are done: every
    // slice from row on begins with the cancel already set. -1 turns it off.
    void setCancelAtRow(int32_t row) { cancelAtRow_ = row; }
    // Keeps background jobs from starting until released (to test busy).
    void holdBackgroundJobs(bool hold);

    // The values the base's constructor puts in every FilterBaseRecord.
    static constexpr int32_t kSettingA = 0x51a0000a;
    static constexpr int32_t kSettingB = 0x51b0000b;

    FilterBaseRecord *record(HostObject filter) const;
    // Whether every job is logged in jobs() (on after reset); a long
    // benchmark turns the log off, which would grow with every call.
    void setKeepsJobLog(bool keeps) { keepsJobLog_ = keeps; }
    const std::vector<JobObservation> &jobs() const { return jobs_; }
    size_t completionsDelivered() const { return completionsDelivered_; }
    // Job records of background jobs the base has freed (one per startJob
    // once its completion is delivered): with jobs(), a leaked or doubly
    // freed record shows as a difference.
    size_t jobRecordsFreed() const { return jobRecordsFreed_; }

    // Host program side of a background job.
    bool hasRunningJob(HostObject filter) const;
    int32_t rowsDone(HostObject filter) const;
    int32_t rowCount(HostObject filter) const;
    void requestCancel(HostObject filter);
    // Delivers queued completions; returns how many.
    size_t pumpEvents();
    // Pumps until no background job is left or the time runs out.
    bool waitForBackgroundJobs(int timeoutMilliseconds = 30000);
    // The stored result with a reference of the caller's own (nil stays nil).
    HostObject takeResult(HostObject filter);

    // Table functions and hooks (called by the plug-in and the host).
    void runJob(void *job, RowWorker worker, int32_t workWeight);
    void startJob(HostObject filter, FilterBaseRecord *base, HostObject source, void *job,
                  RowWorker worker, int32_t workWeight, int32_t zero);
    void beforeHandler(HostObject instance);
    void afterHandler(HostObject instance, HostObject returned);
    void destroyFilter(HostObject filter);

private:
    // One plug-in method call in progress; calls nest when a completion
    // routine calls the plug-in again.
    struct HandlerFrame {
        HostObject instance;
        bool isFilter;
        size_t locksSeen;  // locks of the call already looked at
    };
    FilterBaseSibling() {}
    uint32_t nextSeed() const;
    void takeOverStoredResult(HandlerFrame &frame, HostObject returned);
    void takeOverResult(HostObject filter);
    bool installed_ = false;
    uint32_t randomSeed_ = 0;
    int32_t sliceRows_ = 0;
    int32_t cancelAtRow_ = -1;
    size_t completionsDelivered_ = 0;
    size_t jobRecordsFreed_ = 0;
    bool keepsJobLog_ = true;
    uint32_t jobsSeen_ = 0;  // every job since reset, logged or not
    std::vector<HandlerFrame> frames_;
    std::vector<JobObservation> jobs_;
};

}  // namespace standin

#endif
