#include "kernels/instruction_sets.h"

#include <atomic>

namespace {

uint32_t askProcessor() {
    __builtin_cpu_init();
    uint32_t sets = kInstructionSetPlain;
    if (__builtin_cpu_supports("sse2")) sets |= kInstructionSetSse2;
    if (__builtin_cpu_supports("ssse3")) sets |= kInstructionSetSsse3;
    if (__builtin_cpu_supports("avx2")) sets |= kInstructionSetAvx2;
    return sets;
}

}  // namespace

uint32_t processorInstructionSets() {
    // Kept after the first question (0: not asked yet, as plain is always
    // among the answer's sets). Threads that ask together get the same answer;
    // constant-initialized, so no guard, and no thread library in the DLL.
    static std::atomic<uint32_t> sets{0};
    uint32_t known = sets.load(std::memory_order_relaxed);
    if (known == 0) {
        known = askProcessor();
        sets.store(known, std::memory_order_relaxed);
    }
    return known;
}
