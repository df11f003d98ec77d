// Calls into plug-in code that check the calling convention.
//
// Every handler and row-worker call the stand-in makes goes through
// rt_callCheckingStack, which compares the stack pointer after the call with
// what the callee's convention requires. A difference means a handler or a
// worker was declared with the wrong convention: the stand-in stops the
// process with a message rather than run on with a corrupted stack.
#ifndef RAWTRANSFORM_HOST_CHECKED_CALL_H
#define RAWTRANSFORM_HOST_CHECKED_CALL_H

#include <stddef.h>
#include <stdint.h>

#include <initializer_list>
#include <vector>

extern "C" uint32_t rt_callCheckingStack(const void *fn, const uint32_t *words, uint32_t count,
                                         uint32_t calleePops, uint32_t misalign, int32_t *stackError);

namespace standin {

enum class Convention { CallerCleans, CalleeCleans };

// Stops the process with `what` on standard error.
[[noreturn]] void fatal(const char *what, const char *detail = nullptr);

// Calls fn with the argument words; `what` names the call in a failure.
uint32_t callChecked(const void *fn, const uint32_t *words, size_t count, Convention convention,
                     const char *what);
inline uint32_t callChecked(const void *fn, const std::vector<uint32_t> &words, Convention convention,
                            const char *what) {
    return callChecked(fn, words.data(), words.size(), convention, what);
}
// The same for a fixed list of words, without building a vector on the heap.
inline uint32_t callChecked(const void *fn, std::initializer_list<uint32_t> words, Convention convention,
                            const char *what) {
    return callChecked(fn, words.begin(), words.size(), convention, what);
}

}  // namespace standin

#endif
