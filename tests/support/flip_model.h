// The tests' own model of a flip, written from what a Xojo program is told
// and independent of the plug-in's code: which byte lands where.
#ifndef RAWTRANSFORM_TESTS_SUPPORT_FLIP_MODEL_H
#define RAWTRANSFORM_TESTS_SUPPORT_FLIP_MODEL_H

#include <stdint.h>
#include <string.h>

#include <vector>

#include "tests/support/region.h"

namespace rttest {

// The pixel bytes (rows without padding) of a width-wide picture of
// bpp-byte pixels after flipping `region` by flipType (0 left to right,
// 1 top to bottom, anything else both).
inline std::vector<uint8_t> flippedBytes(const std::vector<uint8_t> &before, int32_t width, int32_t bpp,
                                         Region region, int32_t flipType) {
    std::vector<uint8_t> after = before;
    const bool mirrorColumns = flipType != 1;
    const bool mirrorRows = flipType != 0;
    for (int32_t y = 0; y < region.height; ++y) {
        for (int32_t x = 0; x < region.width; ++x) {
            const int32_t fromX = mirrorColumns ? region.width - 1 - x : x;
            const int32_t fromY = mirrorRows ? region.height - 1 - y : y;
            const size_t to = (static_cast<size_t>(region.top + y) * width + region.left + x) * bpp;
            const size_t from = (static_cast<size_t>(region.top + fromY) * width + region.left + fromX) * bpp;
            memcpy(&after[to], &before[from], bpp);
        }
    }
    return after;
}

// The region cut out of a width-wide picture, as its own picture.
inline std::vector<uint8_t> cutOut(const std::vector<uint8_t> &bytes, int32_t width, int32_t bpp, Region region) {
    std::vector<uint8_t> out;
    for (int32_t y = 0; y < region.height; ++y) {
        const size_t at = (static_cast<size_t>(region.top + y) * width + region.left) * bpp;
        out.insert(out.end(), bytes.begin() + at, bytes.begin() + at + static_cast<size_t>(region.width) * bpp);
    }
    return out;
}

}  // namespace rttest

#endif
