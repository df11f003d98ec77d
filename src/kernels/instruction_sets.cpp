#include "kernels/instruction_sets.h"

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
    static const uint32_t sets = askProcessor();
    return sets;
}
