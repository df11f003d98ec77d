// The one dispatch table of the row kernels. Adapters pick a kernel by
// pixel size (moves) or by sample size (samplers);
// which instruction set runs is decided here and nowhere else.
//
// The table is filled on first use with the plain kernels, then, for each
// instruction set of the mask that the processor offers, overwritten by
// that set's install function (plain, SSE2, SSSE3, AVX2, in that order:
// a later set replaces only the slots it specialises).
//
// Threads: the table is filled on the host's thread before any job reaches
// the base (the preparations read it), and refilled only by
// setInstructionSetMask, on the host's thread with no job running; the
// base's threads only read it.
#ifndef RAWTRANSFORM_KERNELS_KERNEL_TABLE_H
#define RAWTRANSFORM_KERNELS_KERNEL_TABLE_H

#include <stdint.h>

#include "kernels/instruction_sets.h"
#include "kernels/kernels.h"

// Slot 0 serves any pixel size; slot n (1..8) pixels of n bytes.
constexpr int32_t kMoveSlots = 9;

struct KernelTable {
    MirrorRowsFn mirrorRows[kMoveSlots];
    // The half turn's mirror: the same bytes, but a one-row mirror reads
    // its source row from the end, as the half turn walks the source
    // upwards.
    MirrorRowsFn halfTurnRows[kMoveSlots];
    ExchangeRowsFn exchangeRows;  // any pixel size: rows are moved as bytes
    QuarterTurnFn quarterTurn[kMoveSlots];
    // The samplers take any sample count: one each.
    SampleRowsFn nearest8;
    SampleRowsFn nearest16;
    SampleRowsFn colorWeight8;
    SampleRowsFn colorWeight16;
};

inline int32_t moveSlotOf(int32_t pixelBytes) { return pixelBytes >= 1 && pixelBytes < kMoveSlots ? pixelBytes : 0; }

// The table in use, filled on first use with every set the processor has
// (only the plain kernels in a build with RAWTRANSFORM_REFERENCE_WORKERS).
const KernelTable &kernelTable();

// Refills the table with the sets of `mask` that the processor offers (the
// plain kernels always); returns the sets now in use. Host's thread, no job
// running. Tests and the benchmark call it; the plug-in itself never does.
uint32_t setInstructionSetMask(uint32_t mask);
uint32_t instructionSetMask();

// The plain kernels only, or back to every set.
void forceReferenceWorkers(bool forced);

// Fills `table` as the mask asks (clamped to the processor), without
// touching the table in use: tests compare variants side by side.
void fillKernelTable(KernelTable *table, uint32_t mask);

// How a kernel should store into a destination: streaming only into a new
// bitmap large enough that caching it would only evict the source.
constexpr int64_t kStreamingDestinationBytes = 4 << 20;
inline StoreMode storeModeFor(bool newDestination, int64_t destinationBytes) {
    return newDestination && destinationBytes >= kStreamingDestinationBytes ? StoreMode::Streaming
                                                                            : StoreMode::Cached;
}

#endif
