// The AVX2 table entries, installed where the processor has AVX2: the
// quarter turns of 4- and 8-byte pixels. The samplers and the mirrors and
// exchanges install their own. Each family's code is in its own file, built
// with AVX2 and never with FMA.
#include "kernels/kernel_install.h"
#include "kernels/quarter_turn_tiles.h"

void installKernels_Avx2(KernelTable *table) {
    // Grey and 2-byte turns are no faster in 32-byte registers.
    table->quarterTurn[4] = &quarterTurnTiles4_Avx2;
    table->quarterTurn[8] = &quarterTurnTiles8_Avx2;
}
