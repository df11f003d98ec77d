// The SSE2 table entries (every target has SSE2): the files named for one
// family each (the tiled quarter turns). Each writes exactly what its
// plain twin writes. The samplers, mirrors and exchanges install their own.
#include "kernels/kernel_install.h"
#include "kernels/quarter_turn_tiles.h"

void installKernels_Sse2(KernelTable *table) {
    // Other pixel sizes (no real format has them) keep the plain turn.
    table->quarterTurn[1] = &quarterTurnTiles1_Sse2;
    table->quarterTurn[2] = &quarterTurnTiles2_Sse2;
    table->quarterTurn[3] = &quarterTurnTiles3_Sse2;
    table->quarterTurn[4] = &quarterTurnTiles4_Sse2;
    table->quarterTurn[6] = &quarterTurnTiles6_Sse2;
    table->quarterTurn[8] = &quarterTurnTiles8_Sse2;
}
