#include "kernels/kernel_table.h"

#include <atomic>

#include "kernels/mirror_rows.h"
#include "kernels/plain_kernels.h"
#include "kernels/quarter_turn.h"
#include "kernels/sample_rows.h"

namespace {

#if defined(RAWTRANSFORM_REFERENCE_WORKERS)
const uint32_t kBuildAllows = kInstructionSetPlain;
#elif defined(RAWTRANSFORM_INSTRUCTION_SET_CAP)
// A build for the golden check: the cap and every set below it.
const uint32_t kBuildAllows = RAWTRANSFORM_INSTRUCTION_SET_CAP | (RAWTRANSFORM_INSTRUCTION_SET_CAP - 1);
#else
const uint32_t kBuildAllows = kEveryInstructionSet;
#endif

KernelTable gTable;
uint32_t gMask = 0;

void refill(uint32_t mask) {
    gMask = (mask & kBuildAllows & processorInstructionSets()) | kInstructionSetPlain;
    fillKernelTable(&gTable, gMask);
}

// The table's first fill, once per process: 0 not filled, 1 being filled,
// 2 filled. Written out rather than left to a guarded local static, whose
// guard would bring the thread library into the DLL (a plug-in that starts
// no thread of its own); constant-initialized, so it needs no guard itself.
enum : int32_t { kNotFilled, kFilling, kFilled };
std::atomic<int32_t> gFillState{kNotFilled};

void fillOnFirstUse() {
    int32_t expected = kNotFilled;
    if (gFillState.compare_exchange_strong(expected, kFilling, std::memory_order_acquire)) {
        refill(kEveryInstructionSet);
        gFillState.store(kFilled, std::memory_order_release);
        return;
    }
    // Another thread fills it; the preparations fill it on the host's thread
    // before any job starts, so no worker ever waits here.
    while (gFillState.load(std::memory_order_acquire) != kFilled) __builtin_ia32_pause();
}

// The portable defaults: every slot plain.
void installKernels_Plain(KernelTable *table) {
    table->exchangeRows = &exchangeRows_Plain;
    for (int32_t slot = 0; slot < kMoveSlots; ++slot) {
        table->mirrorRows[slot] = &mirrorRows_Plain;
        table->halfTurnRows[slot] = &mirrorRows_Plain;
        table->quarterTurn[slot] = &quarterTurn_Plain;
    }
    table->nearest8 = &nearest8_Plain;
    table->nearest16 = &nearest16_Plain;
    table->colorWeight8 = &colorWeight8_Plain;
    table->colorWeight16 = &colorWeight16_Plain;
}

}  // namespace

// Each family's instruction-set file installs its own slots; the sets go
// in rising order, so a later set replaces only the slots it specialises.
void fillKernelTable(KernelTable *table, uint32_t mask) {
    mask &= processorInstructionSets();
    installKernels_Plain(table);
    if (mask & kInstructionSetSse2) {
        installQuarterTurnKernels_Sse2(table);
        installMirrorKernels_Sse2(table);
        installSamplerKernels_Sse2(table);
    }
    if (mask & kInstructionSetSsse3) installMirrorKernels_Ssse3(table);
    if (mask & kInstructionSetAvx2) {
        installQuarterTurnKernels_Avx2(table);
        installMirrorKernels_Avx2(table);
        installSamplerKernels_Avx2(table);
    }
}

const KernelTable &kernelTable() {
    if (gFillState.load(std::memory_order_acquire) != kFilled) fillOnFirstUse();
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
