// The masks a test of fast workers against the plain ones runs under: each
// fast instruction set this processor runs, alone beside the plain kernels,
// then every set together.
#ifndef RAWTRANSFORM_TESTS_SUPPORT_INSTRUCTION_SET_MASKS_H
#define RAWTRANSFORM_TESTS_SUPPORT_INSTRUCTION_SET_MASKS_H

#include <stdint.h>

#include <vector>

#include "kernels/instruction_sets.h"

namespace rttest {

inline std::vector<uint32_t> fastMasksOfThisProcessor() {
    std::vector<uint32_t> masks;
    for (const FastInstructionSet &set : kFastInstructionSets) {
        if (processorRuns(set.bit)) masks.push_back(kInstructionSetPlain | set.bit);
    }
    masks.push_back(kEveryInstructionSet);
    return masks;
}

}  // namespace rttest

#endif
