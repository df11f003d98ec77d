// The stand-in's bitmaps laid out as a heap lays them out, for tests that run
// a whole job (preparation on the stand-in's bitmaps, the base's slicing, the
// workers) under a fast mask and under the plain one: the first row 0, 16
// and 32 bytes past a cache line (a line-aligned block, glibc's and the
// Windows heap's large blocks), rows padded only to a multiple of 4 or by 12
// bytes, so that every row starts at another offset within its line.
#ifndef RAWTRANSFORM_TESTS_SUPPORT_HEAP_LAYOUTS_H
#define RAWTRANSFORM_TESTS_SUPPORT_HEAP_LAYOUTS_H

#include <stdint.h>

#include <string>
#include <vector>

#include "filterbase/filter_base_records.h"
#include "host/filter_base_sibling.h"
#include "host/raw_bitmap_sibling.h"
#include "kernels/kernel_table.h"

namespace rttest {

typedef standin::RawBitmapSibling::PixelLayout PixelLayout;

inline std::vector<PixelLayout> heapLayouts() {
    std::vector<PixelLayout> layouts;
    for (int32_t offset : {0, 16, 32}) {
        PixelLayout roundedTo4;
        roundedTo4.lineOffset = offset;
        roundedTo4.rowPadding = 0;
        roundedTo4.roundsPitchTo4 = true;
        PixelLayout paddedBy12 = roundedTo4;
        paddedBy12.rowPadding = 12;
        paddedBy12.roundsPitchTo4 = false;
        layouts.push_back(roundedTo4);
        layouts.push_back(paddedBy12);
    }
    return layouts;
}

inline std::string describe(const PixelLayout &layout) {
    return "rows " + std::to_string(layout.lineOffset) + " bytes past a line, padded by " +
           std::to_string(layout.rowPadding) + (layout.roundsPitchTo4 ? " then to a multiple of 4" : "");
}

// The stand-in formats of 1, 2, 3, 4, 6 and 8 bytes per pixel.
const int32_t kFormatsOfEveryKernelSize[] = {0, 8, 2, 5, 10, 11};

// A prepared job run through the base on several threads, sliced at random,
// under `mask`.
inline void runJobUnderMask(void *job, RowWorker worker, uint32_t mask, uint32_t slicingSeed) {
    setInstructionSetMask(mask);
    standin::FilterBaseSibling::instance().setRandomSlicing(slicingSeed);
    standin::FilterBaseSibling::instance().runJob(job, worker, 2);
    standin::FilterBaseSibling::instance().setRandomSlicing(0);
    setInstructionSetMask(kEveryInstructionSet);
}

}  // namespace rttest

#endif
