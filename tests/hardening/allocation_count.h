// Counts the heap blocks that the plug-in library allocates itself (its job
// records of asynchronous calls) and how many of them were freed again, by
// whoever frees them: the plug-in after a failed preparation, or the base
// after a job's completion.
//
// Linux test programs without sanitizers replace malloc and free with
// forwarding versions that note blocks allocated from inside the plug-in's
// code. Under the sanitizers (whose allocator must stay in charge), under
// valgrind (whose allocator replaces the hook) and on Windows there is none: counted() is false, and leaks are left to
// LeakSanitizer and valgrind.
#ifndef RAWTRANSFORM_TESTS_HARDENING_ALLOCATION_COUNT_H
#define RAWTRANSFORM_TESTS_HARDENING_ALLOCATION_COUNT_H

#include <stdint.h>

#include <string>

namespace rthard {

struct PluginAllocations {
    uint64_t made;   // blocks the plug-in's code allocated
    uint64_t freed;  // of those, blocks freed again
    uint64_t live() const { return made - freed; }
};

// Whether this test program counts the plug-in's allocations at all.
bool allocationsCounted();
// Starts counting blocks allocated by the loaded library whose file name
// contains `libraryName`; counts start at 0. False when it is not loaded.
bool countAllocationsOf(const std::string &libraryName);
PluginAllocations pluginAllocations();

}  // namespace rthard

#endif
