// The kernel variants a test or a benchmark runs, from the one list the
// instruction-set files export (kernels/kernel_variants.h): a family's
// rows, and whether this processor runs the set a row needs.
#ifndef RAWTRANSFORM_TESTS_SUPPORT_KERNEL_VARIANT_LIST_H
#define RAWTRANSFORM_TESTS_SUPPORT_KERNEL_VARIANT_LIST_H

#include <stdint.h>

#include <ostream>
#include <string>
#include <vector>

#include "kernels/instruction_sets.h"
#include "kernels/kernel_variants.h"

namespace rttest {

// The rows of any of `families`, in the list's order.
inline std::vector<KernelVariant> variantsOf(std::initializer_list<KernelFamily> families) {
    std::vector<KernelVariant> rows;
    for (int32_t i = 0; i < kernelVariantCount(); ++i) {
        const KernelVariant &v = kernelVariant(i);
        for (KernelFamily f : families) {
            if (v.family == f) rows.push_back(v);
        }
    }
    return rows;
}

// The name of the one set a row needs, for a skip message.
inline std::string setNameOf(const KernelVariant &v) {
    for (const FastInstructionSet &set : kFastInstructionSets) {
        if (set.bit == v.set) return set.name;
    }
    return "an unknown set";
}

inline bool processorRunsVariant(const KernelVariant &v) { return processorRuns(v.set); }

// A test's own name for a row: its family's kernels share a name, so the
// half-turn mirrors get a prefix where they reuse a mirror.
inline std::string testNameOf(const KernelVariant &v) {
    return v.family == KernelFamily::HalfTurn && std::string(v.name).rfind("halfTurn", 0) != 0
               ? std::string("halfTurn_") + v.name
               : std::string(v.name);
}

}  // namespace rttest

// Printed by GoogleTest for a parameter.
inline void PrintTo(const KernelVariant &v, std::ostream *out) { *out << v.name; }

#endif
