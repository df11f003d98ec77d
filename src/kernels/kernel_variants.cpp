#include "kernels/kernel_variants.h"

#include "kernels/mirror_rows.h"
#include "kernels/quarter_turn.h"
#include "kernels/sample_rows.h"

namespace {

// Every file's rows, the sets in the order they overwrite the table.
const KernelVariantList *const kLists[] = {
    &kQuarterTurnVariants_Sse2,  &kMirrorVariants_Sse2,      &kSamplerVariants_Sse2,
    &kQuarterTurnVariants_Ssse3, &kMirrorVariants_Ssse3,
    &kQuarterTurnVariants_Avx2,  &kMirrorVariants_Avx2,      &kSamplerVariants_Avx2,
};

}  // namespace

int32_t kernelVariantCount() {
    int32_t count = 0;
    for (const KernelVariantList *list : kLists) count += list->count;
    return count;
}

const KernelVariant &kernelVariant(int32_t index) {
    for (const KernelVariantList *list : kLists) {
        if (index < list->count) return list->rows[index];
        index -= list->count;
    }
    // Past the end: a caller's fault; the last row rather than a wild read.
    const KernelVariantList *last = kLists[sizeof kLists / sizeof kLists[0] - 1];
    return last->rows[last->count - 1];
}
