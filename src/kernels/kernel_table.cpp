#include "kernels/kernel_table.h"

#include "kernels/kernel_install.h"
#include "kernels/plain_kernels.h"
#include "kernels/quarter_turn.h"

namespace {

#if defined(RAWTRANSFORM_REFERENCE_WORKERS)
const uint32_t kBuildAllows = kInstructionSetPlain;
#else
const uint32_t kBuildAllows = kEveryInstructionSet;
#endif

KernelTable gTable;
uint32_t gMask = 0;

void refill(uint32_t mask) {
    gMask = (mask & kBuildAllows & processorInstructionSets()) | kInstructionSetPlain;
    fillKernelTable(&gTable, gMask);
}

bool fillOnFirstUse() {
    refill(kEveryInstructionSet);
    return true;
}

}  // namespace

// The portable defaults: every slot plain.
void installKernels_Plain(KernelTable *table) {
    table->exchangeRows = &exchangeRows_Plain;
    for (int32_t slot = 0; slot < kMoveSlots; ++slot) {
        table->mirrorRows[slot] = &mirrorRows_Plain;
        table->quarterTurn[slot] = &quarterTurn_Plain;
    }
    for (int32_t slot = 0; slot < kSamplerSlots; ++slot) {
        table->nearest8[slot] = &nearest8_Plain;
        table->nearest16[slot] = &nearest16_Plain;
        table->colorWeight8[slot] = &colorWeight8_Plain;
        table->colorWeight16[slot] = &colorWeight16_Plain;
    }
}


void fillKernelTable(KernelTable *table, uint32_t mask) {
    mask &= processorInstructionSets();
    installKernels_Plain(table);
    if (mask & kInstructionSetSse2) installKernels_Sse2(table);
    if (mask & kInstructionSetSsse3) installKernels_Ssse3(table);
    if (mask & kInstructionSetAvx2) installKernels_Avx2(table);
    if (mask & kInstructionSetSse2) installQuarterTurnKernels_Sse2(table);
    if (mask & kInstructionSetAvx2) installQuarterTurnKernels_Avx2(table);
}

const KernelTable &kernelTable() {
    // A guarded local: the first use fills the table once, even if two
    // threads get here together.
    static const bool filled = fillOnFirstUse();
    (void)filled;
    return gTable;
}

uint32_t setInstructionSetMask(uint32_t mask) {
    kernelTable();
    refill(mask);
    return gMask;
}

uint32_t instructionSetMask() {
    kernelTable();
    return gMask;
}

void forceReferenceWorkers(bool forced) {
    setInstructionSetMask(forced ? kInstructionSetPlain : kEveryInstructionSet);
}
