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
