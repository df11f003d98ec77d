// The golden table: fixed transformations of fixed pictures, each with the
// checksum of its output as the plain kernels give it. Any build of the
// plug-in, on any processor, under any instruction-set mask, must give the
// same bytes, so the same checksums.
#ifndef RAWTRANSFORM_TOOLS_CHECK_GOLDEN_CASES_H
#define RAWTRANSFORM_TOOLS_CHECK_GOLDEN_CASES_H

#include <stddef.h>
#include <stdint.h>

namespace golden {

enum class Operation { Flip, FlipInPlace, Rotate };

// Row layout of the source (and of the bitmaps the plug-in makes): the
// stand-in's padding after each row, or rows of exactly width x bytes per
// pixel, an odd pitch for pixels of an odd size.
constexpr int32_t kTightRows = 0;

struct GoldenCase {
    const char *family;  // the line of the report the case counts in
    Operation operation;
    int32_t width, height, format;
    int32_t rowPadding;  // bytes after each row, or kTightRows
    int32_t flipType;
    bool hasSelection;
    uint32_t selX, selY, selWidth, selHeight;
    double angle;
    int32_t method;      // 0 nearest, 1 colour weight
    uint32_t backColor;  // 0xTTRRGGBB
    uint64_t checksum;   // of the output, from the plain kernels
};

extern const GoldenCase kGoldenCases[];
extern const size_t kGoldenCaseCount;

}  // namespace golden

#endif
