// The SSE2 table entries (every target has SSE2): the files named for one
// family each (the tiled quarter turns, the whole-line mirrors and
// exchanges), and the mirrors of 3- and 6-byte pixels a whole pixel at a
// time. Each writes
// exactly what its plain twin writes.
#include "kernels/kernel_install.h"
#include "kernels/mirror_pixels.h"
#include "kernels/mirror_rows_fast.h"
#include "kernels/quarter_turn_tiles.h"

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
    // Other pixel sizes (no real format has them) keep the plain turn.
    table->quarterTurn[1] = &quarterTurnTiles1_Sse2;
    table->quarterTurn[2] = &quarterTurnTiles2_Sse2;
    table->quarterTurn[3] = &quarterTurnTiles3_Sse2;
    table->quarterTurn[4] = &quarterTurnTiles4_Sse2;
    table->quarterTurn[6] = &quarterTurnTiles6_Sse2;
    table->quarterTurn[8] = &quarterTurnTiles8_Sse2;
}
