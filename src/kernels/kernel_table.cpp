#include "kernels/kernel_table.h"

#include <atomic>

#include "kernels/kernel_variants.h"
#include "kernels/plain_kernels.h"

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

// One row into the slot its family and size name.
void install(KernelTable *table, const KernelVariant &v) {
    const int32_t slot = moveSlotOf(v.size);
    switch (v.family) {
        case KernelFamily::Mirror: table->mirrorRows[slot] = v.function.mirror; break;
        case KernelFamily::HalfTurn: table->halfTurnRows[slot] = v.function.mirror; break;
        case KernelFamily::Exchange: table->exchangeRows = v.function.exchange; break;
        case KernelFamily::QuarterTurn: table->quarterTurn[slot] = v.function.quarterTurn; break;
        case KernelFamily::Nearest:
            (v.size == 2 ? table->nearest16 : table->nearest8) = v.function.sample;
            break;
        case KernelFamily::ColorWeight:
            (v.size == 2 ? table->colorWeight16 : table->colorWeight8) = v.function.sample;
            break;
    }
}

}  // namespace

// The plain kernels everywhere, then every row whose set the mask and the
// processor allow; the rows come in rising order of sets, so a later set
// replaces only the slots it specialises.
void fillKernelTable(KernelTable *table, uint32_t mask) {
    mask &= processorInstructionSets();
    installKernels_Plain(table);
    for (int32_t i = 0; i < kernelVariantCount(); ++i) {
        const KernelVariant &v = kernelVariant(i);
        if (mask & v.set) install(table, v);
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
