// The instruction sets the kernel variants are written for, as bits of a
// mask, and the ones this processor offers. This file is the only code that
// asks the processor: the dispatch table, the tests and the benchmarks take
// the list and the answer from here.
#ifndef RAWTRANSFORM_KERNELS_INSTRUCTION_SETS_H
#define RAWTRANSFORM_KERNELS_INSTRUCTION_SETS_H

#include <stdint.h>

enum : uint32_t {
    kInstructionSetPlain = 1u << 0,  // the byte-by-byte oracles, always present
    kInstructionSetSse2 = 1u << 1,
    kInstructionSetSsse3 = 1u << 2,
    kInstructionSetAvx2 = 1u << 3,
    kEveryInstructionSet = kInstructionSetPlain | kInstructionSetSse2 | kInstructionSetSsse3 | kInstructionSetAvx2,
};

// The sets this processor (and its operating system, for AVX2's registers)
// can run, asked once; plain is always among them.
uint32_t processorInstructionSets();

// Whether this processor runs every set of `sets`.
inline bool processorRuns(uint32_t sets) { return (processorInstructionSets() & sets) == sets; }

// The sets beyond plain that have kernel variants, in the order their
// variants overwrite the table's slots.
struct FastInstructionSet {
    const char *name;
    uint32_t bit;
};
inline constexpr FastInstructionSet kFastInstructionSets[] = {
    {"SSE2", kInstructionSetSse2},
    {"SSSE3", kInstructionSetSsse3},
    {"AVX2", kInstructionSetAvx2},
};

// The name of the set `bit`: "plain", or its name in kFastInstructionSets;
// nil for a bit that is no set. Reports and command lines name the sets by
// this, so a new set is named once, above.
inline const char *instructionSetName(uint32_t bit) {
    if (bit == kInstructionSetPlain) return "plain";
    for (const FastInstructionSet &set : kFastInstructionSets) {
        if (set.bit == bit) return set.name;
    }
    return nullptr;
}

#endif
