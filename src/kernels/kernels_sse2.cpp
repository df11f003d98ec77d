// The SSE2 table entries (every target has SSE2): the files named for one
// family each (the tiled quarter turns, the tiled samplers with two source
// points per register). Each writes exactly what its plain twin writes.
// The mirrors and exchanges install their own (mirror_rows_sse2.cpp).
#include "kernels/kernel_install.h"
#include "kernels/quarter_turn_tiles.h"
#include "kernels/sample_tiles.h"

void installKernels_Sse2(KernelTable *table) {
    // Other pixel sizes (no real format has them) keep the plain turn.
    table->quarterTurn[1] = &quarterTurnTiles1_Sse2;
    table->quarterTurn[2] = &quarterTurnTiles2_Sse2;
    table->quarterTurn[3] = &quarterTurnTiles3_Sse2;
    table->quarterTurn[4] = &quarterTurnTiles4_Sse2;
    table->quarterTurn[6] = &quarterTurnTiles6_Sse2;
    table->quarterTurn[8] = &quarterTurnTiles8_Sse2;
    table->nearest8[1] = &sampleNearestTiles8_Sse2;
    table->nearest8[2] = &sampleNearestTiles8_Sse2;
    table->nearest8[3] = &sampleNearestTiles8_Sse2;
    table->nearest8[4] = &sampleNearestTiles8_Sse2;
    table->nearest16[1] = &sampleNearestTiles16_Sse2;
    table->nearest16[2] = &sampleNearestTiles16_Sse2;
    table->nearest16[3] = &sampleNearestTiles16_Sse2;
    table->nearest16[4] = &sampleNearestTiles16_Sse2;
    table->colorWeight8[1] = &sampleColorWeightTiles8_Sse2;
    table->colorWeight8[2] = &sampleColorWeightTiles8_Sse2;
    table->colorWeight8[3] = &sampleColorWeightTiles8_Sse2;
    table->colorWeight8[4] = &sampleColorWeightTiles8_Sse2;
    table->colorWeight16[1] = &sampleColorWeightTiles16_Sse2;
    table->colorWeight16[2] = &sampleColorWeightTiles16_Sse2;
    table->colorWeight16[3] = &sampleColorWeightTiles16_Sse2;
    table->colorWeight16[4] = &sampleColorWeightTiles16_Sse2;
}
