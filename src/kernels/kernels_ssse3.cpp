// The SSSE3 table entries, installed where the processor has SSSE3: none
// beyond those each family installs itself (the grey mirror:
// mirror_rows_ssse3.cpp).
#include "kernels/kernel_install.h"

void installKernels_Ssse3(KernelTable *) {}
