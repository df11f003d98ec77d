// The SSSE3 table entries, installed where the processor has SSSE3: the
// grey mirror, whose pixels one byte shuffle reverses (mirror_rows_fast_ssse3.cpp).
// Larger pixels are reversed as fast by the SSE2 dword and word shuffles.
#include "kernels/kernel_install.h"
#include "kernels/mirror_rows_fast.h"

void installKernels_Ssse3(KernelTable *table) { table->mirrorRows[1] = &mirrorRows1_Ssse3; }
