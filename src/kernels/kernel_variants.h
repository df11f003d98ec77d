// The one list of fast kernel variants. Each instruction-set file of a
// family exports its rows: which family and slot a kernel fills, the pixel
// or sample size it is written for, the set it needs, the function and its
// name. The dispatch table installs from these rows, and the variant
// tests and the kernel benchmark enumerate them (the golden check takes
// the sets from instruction_sets.h), so a new variant is named in its own
// file and nowhere else.
//
// The plain kernels (plain_kernels.h) are not rows: they fill every slot
// before any row is installed and are the oracle every row is tested
// against.
//
// Threads: the rows are constant data, read by any thread.
#ifndef RAWTRANSFORM_KERNELS_KERNEL_VARIANTS_H
#define RAWTRANSFORM_KERNELS_KERNEL_VARIANTS_H

#include <stdint.h>

#include "kernels/instruction_sets.h"
#include "kernels/kernels.h"

enum class KernelFamily : int32_t {
    Mirror,       // KernelTable::mirrorRows, by pixel size
    HalfTurn,     // KernelTable::halfTurnRows, by pixel size
    Exchange,     // KernelTable::exchangeRows, any pixel size (slot 0)
    QuarterTurn,  // KernelTable::quarterTurn, by pixel size
    Nearest,      // KernelTable::nearest8 / nearest16, by sample size
    ColorWeight,  // KernelTable::colorWeight8 / colorWeight16, by sample size
};

// The function of a row; which member is set follows from its family.
union KernelFunction {
    MirrorRowsFn mirror;  // Mirror, HalfTurn
    ExchangeRowsFn exchange;
    QuarterTurnFn quarterTurn;
    SampleRowsFn sample;  // Nearest, ColorWeight
    constexpr KernelFunction(MirrorRowsFn f) : mirror(f) {}
    constexpr KernelFunction(ExchangeRowsFn f) : exchange(f) {}
    constexpr KernelFunction(QuarterTurnFn f) : quarterTurn(f) {}
    constexpr KernelFunction(SampleRowsFn f) : sample(f) {}
};

struct KernelVariant {
    KernelFamily family;
    // Moves: the pixel size the kernel is written for, which is also its
    // slot (0 for the exchange, which moves bytes). Samplers: the sample
    // size, 1 or 2, which picks the 8- or 16-bit slot.
    int32_t size;
    uint32_t set;  // the one instruction set it needs (kInstructionSet...)
    KernelFunction function;
    const char *name;
};

// One instruction-set file's rows of one family.
struct KernelVariantList {
    const KernelVariant *rows;
    int32_t count;
};

// Every row of every file, in the order the sets overwrite the table
// (SSE2, then SSSE3, then AVX2): a row replaces what a row of an earlier
// set put into the same slot. `index` runs from 0 to kernelVariantCount() - 1.
int32_t kernelVariantCount();
const KernelVariant &kernelVariant(int32_t index);

#endif
