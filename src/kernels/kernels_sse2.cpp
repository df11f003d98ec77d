// The SSE2 table entries (every target has SSE2): the files named for one
// family each (the whole-line mirrors and exchanges, the tiled samplers with two source points per register), and
// the mirrors of 3- and 6-byte pixels a whole pixel at a time. Each writes
// exactly what its plain twin writes.
#include "kernels/kernel_install.h"
#include "kernels/mirror_pixels.h"
#include "kernels/mirror_rows_fast.h"
#include "kernels/sample_tiles.h"

namespace {

// --- mirrors of 3- and 6-byte pixels ---

template <int Bytes>
void RT_CDECL mirrorPixels_Sse2(const uint8_t *srcA, const uint8_t *srcB, uint8_t *dstA, uint8_t *dstB,
                                int32_t width, int32_t, StoreMode) {
    mirrorPixelsOf<Bytes>(srcA, srcB, dstA, dstB, width);
}

}  // namespace

void installKernels_Sse2(KernelTable *table) {
    table->mirrorRows[1] = &mirrorRows1_Sse2;
    table->mirrorRows[2] = &mirrorRows2_Sse2;
    table->mirrorRows[3] = &mirrorPixels_Sse2<3>;
    table->mirrorRows[4] = &mirrorRows4_Sse2;
    table->mirrorRows[6] = &mirrorPixels_Sse2<6>;
    table->mirrorRows[8] = &mirrorRows8_Sse2;
    table->exchangeRows = &exchangeRows_Sse2;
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
