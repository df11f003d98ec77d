// What every case's figures are taken against: memcpy of the picture's
// bytes (or, beside the DLL, a copy loop both builds share), and on more
// threads the same on one thread and the traffic twins.
#ifndef RAWTRANSFORM_BENCH_COPIES_H
#define RAWTRANSFORM_BENCH_COPIES_H

#include <functional>

#include "bench/harness.h"

namespace bench {

// The base's pool at this size for the samples that follow.
std::function<void()> poolOf(int threads);

// The plug-in's call and memcpy of the picture's bytes, on the run's
// threads; false (nothing added) where the call could not be prepared.
bool addPluginAndMemcpy(Case &c, std::function<void()> call, const Picture &source);

}  // namespace bench

#endif
