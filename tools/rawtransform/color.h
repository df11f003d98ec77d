// Background colours given on the command line.
#ifndef RAWTRANSFORM_TOOL_COLOR_H
#define RAWTRANSFORM_TOOL_COLOR_H

#include <stdint.h>

#include <string>

namespace rawtransform {

// "#RRGGBB" or "#RRGGBBAA" (AA the opacity, FF opaque) into a Xojo Color
// word: red in bits 16-23, green 8-15, blue 0-7, and in bits 24-31 the
// Color's alpha, which is transparency (0 opaque): 255 - AA. Without AA the
// colour is opaque (alpha 0). False when the text is not of either form.
bool parseColor(const std::string &text, uint32_t *color);

}  // namespace rawtransform

#endif
