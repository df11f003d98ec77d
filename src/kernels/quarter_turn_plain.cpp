// The plain quarter turn, the oracle of the tiled ones.
#include "kernels/plain_kernels.h"
#include "kernels/quarter_turn_plain.h"

void RT_CDECL quarterTurn_Plain(const SourcePlane &src, const DestinationRows &dst, bool clockwise) {
    if (dst.width <= 0) return;  // no destination row address is formed for an empty row
    turnPixelByPixel(src, dst, clockwise, dst.firstRow, dst.firstRow + dst.rows, 0, dst.width);
}
