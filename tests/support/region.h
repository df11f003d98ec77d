// The one rectangle the tests speak of: a region of a picture.
#ifndef RAWTRANSFORM_TESTS_SUPPORT_REGION_H
#define RAWTRANSFORM_TESTS_SUPPORT_REGION_H

#include <stdint.h>

namespace rttest {

// Columns left .. left+width-1, rows top .. top+height-1; width or height 0
// is an empty region.
struct Region {
    int32_t left, top, width, height;
};

}  // namespace rttest

#endif
