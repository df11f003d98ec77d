// The AVX2 table entries, installed where the processor has AVX2: the
// quarter turns of 4- and 8-byte pixels and the exchange in 32-byte registers. Each family's code is
// in its own file, built with AVX2 and never with FMA.
#include "kernels/kernel_install.h"
#include "kernels/mirror_rows_fast.h"
#include "kernels/quarter_turn_tiles.h"

void installKernels_Avx2(KernelTable *table) {
    // Grey and 2-byte turns are no faster in 32-byte registers.
    table->quarterTurn[4] = &quarterTurnTiles4_Avx2;
    table->quarterTurn[8] = &quarterTurnTiles8_Avx2;
    table->exchangeRows = &exchangeRows_Avx2;
}
