/*
 * Combines a build-time constant with a run-time flag, so clearing the flag cannot undo a
 * reference build, and keeps each processor query's answer in a function-local static.
 */
#include "filterbase/worker_choice.h"

namespace {
#if defined(RAWTRANSFORM_REFERENCE_WORKERS)
const bool kBuiltWithReferenceWorkers = true;
#else
const bool kBuiltWithReferenceWorkers = false;
#endif
bool gForced = false;
}  // namespace

bool referenceWorkersForced() { return kBuiltWithReferenceWorkers || gForced; }

void forceReferenceWorkers(bool forced) { gForced = forced; }

bool processorHasSsse3() {
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
}

bool processorHasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
