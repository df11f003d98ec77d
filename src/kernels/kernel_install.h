// The install function of each instruction-set file: it writes its own
// kernels into the slots it specialises and leaves every other slot as it
// found it. Called only by the dispatch table, and only for a set the
// processor has.
#ifndef RAWTRANSFORM_KERNELS_KERNEL_INSTALL_H
#define RAWTRANSFORM_KERNELS_KERNEL_INSTALL_H

#include "kernels/kernel_table.h"

void installKernels_Plain(KernelTable *table);
void installKernels_Sse2(KernelTable *table);
void installKernels_Ssse3(KernelTable *table);
void installKernels_Avx2(KernelTable *table);

#endif
