// The AVX2 table entries, installed where the processor has AVX2: the tiled
// samplers with four source points per register and the exchange in 32-byte
// registers. Each family's code is in its own file, built with AVX2 and never
// with FMA.
#include "kernels/kernel_install.h"
#include "kernels/mirror_rows_fast.h"
#include "kernels/sample_tiles.h"

void installKernels_Avx2(KernelTable *table) {
    table->exchangeRows = &exchangeRows_Avx2;
    table->nearest8[1] = &sampleNearestTiles8_Avx2;
    table->nearest8[2] = &sampleNearestTiles8_Avx2;
    table->nearest8[3] = &sampleNearestTiles8_Avx2;
    table->nearest8[4] = &sampleNearestTiles8_Avx2;
    table->nearest16[1] = &sampleNearestTiles16_Avx2;
    table->nearest16[2] = &sampleNearestTiles16_Avx2;
    table->nearest16[3] = &sampleNearestTiles16_Avx2;
    table->nearest16[4] = &sampleNearestTiles16_Avx2;
    table->colorWeight8[1] = &sampleColorWeightTiles8_Avx2;
    table->colorWeight8[2] = &sampleColorWeightTiles8_Avx2;
    table->colorWeight8[3] = &sampleColorWeightTiles8_Avx2;
    table->colorWeight8[4] = &sampleColorWeightTiles8_Avx2;
    table->colorWeight16[1] = &sampleColorWeightTiles16_Avx2;
    table->colorWeight16[2] = &sampleColorWeightTiles16_Avx2;
    table->colorWeight16[3] = &sampleColorWeightTiles16_Avx2;
    table->colorWeight16[4] = &sampleColorWeightTiles16_Avx2;
}
