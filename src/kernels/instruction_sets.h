// The instruction sets the kernel variants are written for, as bits of a
// mask, and the ones this processor offers. This file and the dispatch
// table are the only code that asks the processor.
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

#endif
