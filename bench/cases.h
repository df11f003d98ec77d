// The families' cases: flips (flip_cases.cpp), turns (rotate_cases.cpp),
// and the small calls split into their parts (call_cases.cpp), each
// through the stand-in host and as its workers alone.
#ifndef RAWTRANSFORM_BENCH_CASES_H
#define RAWTRANSFORM_BENCH_CASES_H

#include <stdint.h>

#include <functional>
#include <memory>
#include <vector>

#include "bench/harness.h"
#include "flip/flip_prepare.h"
#include "host/class_declarations.h"
#include "kernels/kernel_table.h"
#include "rotate/rotate_prepare.h"

namespace bench {

// A job prepared by the plug-in's own code and its worker, run over all of
// its rows on the calling thread; owns the bitmap the preparation made.
template <typename Job>
struct PreparedWorker {
    Job job{};
    RowWorker worker = nullptr;
    HostObject made = nullptr;
    Picture source;
    // The plain kernels while it runs: workers take their kernels from the
    // table as they run, not when the job is prepared.
    bool reference = false;
    ~PreparedWorker() {
        if (made != nullptr) standin::Host::instance().unlock(made);
    }
    void run() {
        job.header.rowsDone = 0;
        RowSlice slice{0, job.header.rowCount, 0, {0, 0, 0}, &job};
        if (reference) forceReferenceWorkers(true);
        worker(&slice);
        if (reference) forceReferenceWorkers(false);
    }
};

// The whole call through the host: a flip into a new bitmap or in place.
std::function<void()> flipCall(Filters &s, int32_t type, bool inPlace, const Picture &source);
// The flip's worker alone (the plain one where `reference`).
std::function<void()> flipWorkerCall(int32_t type, bool inPlace, const Picture &source, bool reference);
// The whole call of a turn through the host.
std::function<void()> rotateCall(Filters &s, double angle, int32_t method, const Picture &source);
// A turn's job and worker (the plain one where `reference`); nil where the
// plug-in prepares no job.
std::shared_ptr<PreparedWorker<RotateJob>> preparedRotation(double angle, int32_t method, const Picture &source,
                                                            bool reference);
std::function<void()> rotateWorkerCall(double angle, int32_t method, const Picture &source, bool reference);

// The sizes a format is timed at: the headline classes at all of them, the
// others at 4096 x 4096 (or the quick run's size) only.
bool timesFormatAt(const Format &f, const Sizes &size);

void flipCases(Filters &session, const std::vector<Sizes> &sizes, const std::vector<Format> &formats);
void rightAngleCases(Filters &session, const std::vector<Sizes> &sizes, const std::vector<Format> &formats);
void generalAngleCases(Filters &session, const std::vector<Sizes> &sizes, const std::vector<Format> &formats);
void callCostCases(Filters &session);
void handOffCases();

}  // namespace bench

#endif
