#include "host/filter_base_sibling.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <map>
#include <thread>

#include "filterbase/job_progress.h"
#include "host/checked_call.h"
#include "host/pool_sync.h"
#include "host/standin_host.h"

namespace standin {

namespace {

// Below this much work (rows x width x workWeight) a job runs as one slice.
const int64_t kInlineWork = 64 * 1024;
// Slices aim at about this much work each.
const int64_t kSliceWork = 256 * 1024;

struct SliceRange {
    int32_t first;
    int32_t end;
};

// What the base hands a worker: the plug-in's 16 bytes, then a guard.
struct StandInSlice {
    RowSlice slice;
    uint32_t guard[3];
};
const uint32_t kSliceGuard = 0x51ce51ce;

// One job being run. Its slices come in phases; a phase after the first
// begins with the job's cancel set (the cancel-at-row switch).
struct Run {
    void *job = nullptr;
    RowWorker worker = nullptr;
    std::vector<std::vector<SliceRange>> phases;
    size_t phase = 0;
    size_t nextSlice = 0;     // of the current phase, under the pool's lock
    size_t pending = 0;       // slices of the current phase not yet returned
    bool finished = false;
    bool asynchronous = false;
    HostObject filter = nullptr;
    HostObject source = nullptr;
};

RowJobHeader *headerOf(void *job) { return static_cast<RowJobHeader *>(job); }

void runSlice(Run *run, SliceRange range) {
    StandInSlice slice;
    memset(&slice, 0, sizeof slice);
    slice.slice.firstRow = range.first;
    slice.slice.endRow = range.end;
    slice.slice.job = run->job;
    for (uint32_t &g : slice.guard) g = kSliceGuard;
    const uint32_t result = callChecked(reinterpret_cast<const void *>(run->worker),
                                        {reinterpret_cast<uint32_t>(&slice.slice)},
                                        Convention::CalleeCleans, "row worker");
    if (result != 0) fatal("a row worker returned nonzero");
    if (!sliceIsFinished(&slice.slice)) fatal("a row worker did not set finished");
    for (uint32_t g : slice.guard) {
        if (g != kSliceGuard) fatal("a row worker wrote past its RowSlice");
    }
}

// The persistent threads, and the queue of runs that still have slices.
class Pool {
public:
    ~Pool() { stop(); }
    void start(int threads) {
        stop();
        stopping_ = false;
        for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { serve(); });
    }
    void stop() {
        {
            std::lock_guard<PoolMutex> lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        for (std::thread &t : threads_) t.join();
        threads_.clear();
    }
    int size() const { return static_cast<int>(threads_.size()); }

    // Wakes only as many threads as the run has slices to hand out; a caller
    // that helps takes the place of one of them.
    void submit(Run *run, bool callerHelps) {
        size_t slices = 0;
        {
            std::lock_guard<PoolMutex> lock(mutex_);
            beginPhase(run);
            if (run->phase < run->phases.size()) slices = run->phases[run->phase].size();
        }
        const size_t helpers = threads_.size() - (callerHelps ? 1 : 0);
        for (size_t i = 0; i < slices && i < helpers; ++i) wake_.notify_one();
    }

    // The calling thread of runJob takes slices too, and counts as one of the
    // pool's threads: a pool of N threads is N threads at work, and a job on
    // one thread starts at once, without a hand-off.
    void helpAndWait(Run *run) {
        std::unique_lock<PoolMutex> lock(mutex_);
        while (!run->finished) {
            if (hasSliceLeft(run)) {
                const SliceRange range = takeSlice(run);
                lock.unlock();
                runSlice(run, range);
                lock.lock();
                sliceReturned(run);
            } else {
                finished_.wait(lock);
            }
        }
    }

    // Background runs that finished, for the host's thread to deliver.
    std::vector<Run *> takeCompleted() {
        std::lock_guard<PoolMutex> lock(mutex_);
        std::vector<Run *> done;
        done.swap(completed_);
        return done;
    }
    bool waitForCompletion(int milliseconds) {
        std::unique_lock<PoolMutex> lock(mutex_);
        return finished_.wait_for(lock, std::chrono::milliseconds(milliseconds),
                                  [this] { return !completed_.empty(); });
    }

private:
    bool hasSliceLeft(const Run *run) const {
        return !run->finished && run->phase < run->phases.size() &&
               run->nextSlice < run->phases[run->phase].size();
    }
    SliceRange takeSlice(Run *run) {
        SliceRange range = run->phases[run->phase][run->nextSlice++];
        if (run->nextSlice == run->phases[run->phase].size()) {
            queue_.erase(std::remove(queue_.begin(), queue_.end(), run), queue_.end());
        }
        return range;
    }
    // Under the lock: set up run->phase, skipping empty phases.
    void beginPhase(Run *run) {
        while (run->phase < run->phases.size() && run->phases[run->phase].empty()) advance(run);
        if (run->phase >= run->phases.size()) {
            finish(run);
            return;
        }
        run->nextSlice = 0;
        run->pending = run->phases[run->phase].size();
        queue_.push_back(run);
    }
    void advance(Run *run) {
        ++run->phase;
        if (run->phase < run->phases.size()) {
            requestCancelOf(headerOf(run->job));
        }
    }
    void sliceReturned(Run *run) {
        if (--run->pending != 0) return;
        advance(run);
        beginPhase(run);
        wake_.notify_all();
        finished_.notify_all();
    }
    void finish(Run *run) {
        run->finished = true;
        if (run->asynchronous) completed_.push_back(run);
        finished_.notify_all();
    }
    void serve() {
        std::unique_lock<PoolMutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (stopping_) return;
            Run *run = queue_.front();
            SliceRange range = takeSlice(run);
            lock.unlock();
            runSlice(run, range);
            lock.lock();
            sliceReturned(run);
        }
    }

    PoolMutex mutex_;
    PoolCondition wake_;
    PoolCondition finished_;
    std::deque<Run *> queue_;
    std::vector<Run *> completed_;
    std::vector<std::thread> threads_;
    bool stopping_ = false;
};

Pool gPool;

struct FilterState {
    HostObject heldResult = nullptr;  // the result whose reference the base holds
    Run *running = nullptr;
};

std::map<HostObject, FilterState> gFilters;
std::vector<Run *> gHeld;
bool gHolding = false;

// Defined once per process, before any plug-in loads, and kept across resets.
HostClass *gFilterBaseClass = nullptr;

HostClass *filterBaseClass() {
    if (gFilterBaseClass == nullptr) gFilterBaseClass = Host::instance().classNamed("VURuvarArudevEzu");
    return gFilterBaseClass;
}

bool isFilter(HostObject object) {
    return Host::derivesFrom(Host::instance().classOf(object), filterBaseClass());
}

void RT_CDECL tableRunJob(void *job, RowWorker worker, int32_t workWeight) {
    FilterBaseSibling::instance().runJob(job, worker, workWeight);
}

void RT_CDECL tableStartJob(HostObject filter, FilterBaseRecord *base, HostObject source, void *job,
                            RowWorker worker, int32_t workWeight, int32_t zero) {
    FilterBaseSibling::instance().startJob(filter, base, source, job, worker, workWeight, zero);
}

const FilterBaseFunctions gFunctions = {&tableRunJob, &tableStartJob};

void appendSlices(std::vector<SliceRange> &slices, int32_t first, int32_t end, int32_t rowsPerSlice,
                  uint32_t *random) {
    for (int32_t row = first; row < end;) {
        int32_t rows = rowsPerSlice;
        if (random != nullptr) {
            *random = *random * 1103515245u + 12345u;
            const int32_t span = std::max<int32_t>(1, (end - first) / 3);
            rows = 1 + static_cast<int32_t>((*random >> 8) % static_cast<uint32_t>(span));
        }
        const int32_t sliceEnd = (end - row) > rows ? row + rows : end;
        slices.push_back(SliceRange{row, sliceEnd});
        row = sliceEnd;
    }
}

}  // namespace

FilterBaseSibling &FilterBaseSibling::instance() {
    static FilterBaseSibling sibling;
    return sibling;
}

void FilterBaseSibling::install() {
    if (installed_) return;
    installed_ = true;
    Host &host = Host::instance();
    host.defineSiblingClass(
        "VURuvarArudevEzu", "", sizeof(FilterBaseRecord),
        [](HostObject object) {
            FilterBaseRecord *base = FilterBaseSibling::instance().record(object);
            base->functions = &gFunctions;
            base->settingA = kSettingA;
            base->settingB = kSettingB;
            gFilters[object] = FilterState();
        },
        [](HostObject object) { FilterBaseSibling::instance().destroyFilter(object); });
    host.beforeHandlerCall = [](HostObject instance) { FilterBaseSibling::instance().beforeHandler(instance); };
    host.afterHandlerCall = [](HostObject instance, uint32_t eax, ValueKind kind) {
        FilterBaseSibling::instance().afterHandler(
            instance, kind == ValueKind::Object ? reinterpret_cast<HostObject>(eax) : nullptr);
    };
    gPool.start(static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
}

void FilterBaseSibling::reset() {
    holdBackgroundJobs(false);
    waitForBackgroundJobs();
    randomSeed_ = 0;
    sliceRows_ = 0;
    cancelAtRow_ = -1;
    completionsDelivered_ = 0;
    jobRecordsFreed_ = 0;
    keepsJobLog_ = true;
    jobsSeen_ = 0;
    jobs_.clear();
}

void FilterBaseSibling::setThreadCount(int threads) { gPool.start(std::max(1, threads)); }
int FilterBaseSibling::threadCount() const { return gPool.size(); }

FilterBaseRecord *FilterBaseSibling::record(HostObject filter) const {
    return static_cast<FilterBaseRecord *>(Host::instance().recordOf(filter, filterBaseClass()));
}

void FilterBaseSibling::holdBackgroundJobs(bool hold) {
    gHolding = hold;
    if (hold) return;
    std::vector<Run *> held;
    held.swap(gHeld);
    for (Run *run : held) gPool.submit(run, false);
}

namespace {

// The slices of a job: one on the calling thread for small jobs, else
// pieces sized from the work; test switches override both.
int64_t workOfRow(const RowJobHeader *header, int32_t workWeight) {
    return std::max<int64_t>(1, header->width) * std::max<int32_t>(1, workWeight);
}

// A job below kInlineWork, without a test switch, is one slice on the
// calling thread.
bool runsAsOneSlice(const RowJobHeader *header, int32_t workWeight, uint32_t randomSeed, int32_t sliceRows,
                    int32_t cancelAtRow) {
    const bool switched = randomSeed != 0 || sliceRows > 0 || cancelAtRow >= 0;
    const int32_t rows = std::max<int32_t>(0, header->rowCount);
    return !switched && rows * workOfRow(header, workWeight) < kInlineWork;
}

Run *planRun(void *job, RowWorker worker, int32_t workWeight, uint32_t randomSeed, int32_t sliceRows,
             int32_t cancelAtRow, bool *inline_) {
    const RowJobHeader *header = headerOf(job);
    Run *run = new Run;
    run->job = job;
    run->worker = worker;
    const int32_t rows = std::max<int32_t>(0, header->rowCount);
    const int64_t rowWork = workOfRow(header, workWeight);
    *inline_ = runsAsOneSlice(header, workWeight, randomSeed, sliceRows, cancelAtRow);
    int32_t perSlice = sliceRows;
    if (perSlice <= 0) {
        const int64_t byWork = std::max<int64_t>(1, kSliceWork / rowWork);
        const int64_t byThreads = std::max<int64_t>(1, (rows + gPool.size() * 4 - 1) / (gPool.size() * 4));
        perSlice = static_cast<int32_t>(std::min<int64_t>(std::max(byWork, byThreads), std::max(rows, 1)));
        if (*inline_) perSlice = std::max(rows, 1);
    }
    uint32_t random = randomSeed;
    uint32_t *randomState = randomSeed != 0 ? &random : nullptr;
    const int32_t split = (cancelAtRow >= 0 && cancelAtRow < rows) ? cancelAtRow : rows;
    run->phases.resize(split < rows ? 2 : 1);
    appendSlices(run->phases[0], 0, split, perSlice, randomState);
    if (split < rows) appendSlices(run->phases[1], split, rows, perSlice, randomState);
    return run;
}

}  // namespace

// Every job of a random-slicing run gets slices of its own.
uint32_t FilterBaseSibling::nextSeed() const {
    return randomSeed_ != 0 ? randomSeed_ + jobsSeen_ * 7919u : 0;
}

void FilterBaseSibling::runJob(void *job, RowWorker worker, int32_t workWeight) {
    if (job == nullptr || worker == nullptr) fatal("runJob without a job or a worker");
    if (keepsJobLog_) jobs_.push_back(JobObservation{nullptr, nullptr, worker, workWeight, 0, *headerOf(job), false});
    ++jobsSeen_;
    const uint32_t seed = nextSeed();
    if (runsAsOneSlice(headerOf(job), workWeight, seed, sliceRows_, cancelAtRow_)) {
        // A small job: one slice on the calling thread, nothing planned or queued.
        Run run;
        run.job = job;
        run.worker = worker;
        const int32_t rows = headerOf(job)->rowCount;
        if (rows > 0) runSlice(&run, SliceRange{0, rows});
        return;
    }
    bool inlineRun = false;
    Run *run = planRun(job, worker, workWeight, seed, sliceRows_, cancelAtRow_, &inlineRun);
    gPool.submit(run, true);
    gPool.helpAndWait(run);
    delete run;
}

void FilterBaseSibling::startJob(HostObject filter, FilterBaseRecord *base, HostObject source, void *job,
                                 RowWorker worker, int32_t workWeight, int32_t zero) {
    if (job == nullptr || worker == nullptr) fatal("startJob without a job or a worker");
    if (base != record(filter)) fatal("startJob with a FilterBaseRecord that is not the filter's");
    if (baseIsBusy(base)) fatal("startJob while the filter is busy");
    if (keepsJobLog_) jobs_.push_back(JobObservation{filter, source, worker, workWeight, zero, *headerOf(job), true});
    ++jobsSeen_;
    const uint32_t seed = nextSeed();
    Host &host = Host::instance();
    FilterState &state = gFilters[filter];
    // The plug-in has just stored a result with a reference of its own, in
    // this very handler call (the same object may be stored again).
    takeOverResult(filter);

    bool inlineRun = false;
    Run *run = planRun(job, worker, workWeight, seed, sliceRows_, cancelAtRow_, &inlineRun);
    run->asynchronous = true;
    run->filter = filter;
    run->source = source;
    host.lock(filter);
    if (source != nullptr) host.lock(source);
    state.running = run;
    // Every lock of this call so far, the base's own included, is accounted for.
    if (!frames_.empty()) frames_.back().locksSeen = host.locksInCurrentCall().size();
    setBaseBusy(base, true);
    if (gHolding) {
        gHeld.push_back(run);
    } else {
        gPool.submit(run, false);
    }
}

size_t FilterBaseSibling::pumpEvents() {
    Host &host = Host::instance();
    std::vector<Run *> done = gPool.takeCompleted();
    for (Run *run : done) {
        FilterBaseRecord *base = record(run->filter);
        gFilters[run->filter].running = nullptr;
        setBaseBusy(base, false);
        free(run->job);
        ++jobRecordsFreed_;
        ++completionsDelivered_;
        if (base->completeTarget != nullptr && base->completeMethod != nullptr) {
            callChecked(reinterpret_cast<const void *>(base->completeMethod),
                        {reinterpret_cast<uint32_t>(base->completeTarget), reinterpret_cast<uint32_t>(run->filter)},
                        Convention::CallerCleans, "completion routine");
        }
        if (run->source != nullptr) host.unlock(run->source);
        host.unlock(run->filter);
        delete run;
    }
    return done.size();
}

bool FilterBaseSibling::waitForBackgroundJobs(int timeoutMilliseconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
    for (;;) {
        pumpEvents();
        bool running = !gHeld.empty();
        for (const auto &entry : gFilters) running = running || entry.second.running != nullptr;
        if (!running) return true;
        if (!gHeld.empty() || std::chrono::steady_clock::now() > deadline) return false;
        gPool.waitForCompletion(50);
    }
}

bool FilterBaseSibling::hasRunningJob(HostObject filter) const {
    auto it = gFilters.find(filter);
    return it != gFilters.end() && it->second.running != nullptr;
}

int32_t FilterBaseSibling::rowsDone(HostObject filter) const {
    if (!hasRunningJob(filter)) return 0;
    return rowsDoneSoFar(headerOf(gFilters[filter].running->job));
}

int32_t FilterBaseSibling::rowCount(HostObject filter) const {
    if (!hasRunningJob(filter)) return 0;
    return headerOf(gFilters[filter].running->job)->rowCount;
}

void FilterBaseSibling::requestCancel(HostObject filter) {
    if (!hasRunningJob(filter)) return;
    requestCancelOf(headerOf(gFilters[filter].running->job));
}

HostObject FilterBaseSibling::takeResult(HostObject filter) {
    HostObject result = record(filter)->result;
    if (result != nullptr) Host::instance().lock(result);
    return result;
}

// A call of a plug-in method begins. A call made from inside another one
// (a completion routine the plug-in called starts the next job) first takes
// over what the enclosing call stored so far: the nested call may overwrite
// result before the enclosing one returns.
void FilterBaseSibling::beforeHandler(HostObject instance) {
    if (!frames_.empty()) takeOverStoredResult(frames_.back(), nullptr);
    frames_.push_back(HandlerFrame{instance, isFilter(instance), 0});
}

void FilterBaseSibling::afterHandler(HostObject instance, HostObject returned) {
    if (frames_.empty() || frames_.back().instance != instance) fatal("handler calls did not nest");
    HandlerFrame frame = frames_.back();
    frames_.pop_back();
    if (Host::instance().isLive(instance)) takeOverStoredResult(frame, returned);
}

// The plug-in stores result only with a reference of its own (a new bitmap
// it created, or an object it has just locked), and never releases what it
// overwrites. So a result that differs from the held one, or the held one
// locked again in this call since the last look (beyond one lock on what the
// handler returns), is a store the base now owns.
void FilterBaseSibling::takeOverStoredResult(HandlerFrame &frame, HostObject returned) {
    if (!frame.isFilter) return;
    const std::vector<HostObject> &allLocks = Host::instance().locksInCurrentCall();
    const auto newLocks = allLocks.begin() + static_cast<ptrdiff_t>(std::min(frame.locksSeen, allLocks.size()));
    frame.locksSeen = allLocks.size();
    const HostObject result = record(frame.instance)->result;
    // The locks on result since the last look, less the one on what the
    // handler returns.
    ptrdiff_t resultLocks = result != nullptr ? std::count(newLocks, allLocks.end(), result) : 0;
    if (returned != nullptr && returned == result && resultLocks > 0) --resultLocks;
    const bool lockedAgain = resultLocks > 0;
    if (result != gFilters[frame.instance].heldResult || lockedAgain) takeOverResult(frame.instance);
}

// Releases the reference held on the previous result and keeps the one the
// plug-in handed over with the current one.
void FilterBaseSibling::takeOverResult(HostObject filter) {
    FilterState &state = gFilters[filter];
    if (state.heldResult != nullptr) Host::instance().unlock(state.heldResult);
    state.heldResult = record(filter)->result;
}

void FilterBaseSibling::destroyFilter(HostObject filter) {
    auto it = gFilters.find(filter);
    if (it == gFilters.end()) return;
    if (it->second.running != nullptr) fatal("a filter was destroyed while its job runs");
    HostObject held = it->second.heldResult;
    FilterBaseRecord *base = record(filter);
    HostObject target = base->completeTarget;
    gFilters.erase(it);
    Host &host = Host::instance();
    if (held != nullptr) host.unlock(held);
    if (target != nullptr) host.unlock(target);
}

}  // namespace standin
