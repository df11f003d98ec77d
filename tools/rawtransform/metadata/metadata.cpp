/*
 * Exchanges the horizontal and vertical resolution in place, leaving the unit alone.
 */
#include "tools/rawtransform/metadata/metadata.h"

namespace rawtransform {

void swapResolutionAxes(Resolution &resolution) {
    const uint32_t x = resolution.x;
    resolution.x = resolution.y;
    resolution.y = x;
}

}  // namespace rawtransform
