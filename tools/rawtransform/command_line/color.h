// Background colours given on the command line.
#ifndef RAWTRANSFORM_TOOL_COLOR_H
#define RAWTRANSFORM_TOOL_COLOR_H

#include <stdint.h>

#include <string>

namespace rawtransform {

// "#RGB", "#RRGGBB" or "#RRGGBBAA" (AA the opacity, FF opaque), or a colour
// name ("red", "white", "none", "transparent", ...; any case), into a Xojo
// Color word: red in bits 16-23, green 8-15, blue 0-7, and in bits 24-31 the
// Color's alpha, which is transparency (0 opaque): 255 - AA. Without AA the
// colour is opaque (alpha 0). False when the text is none of these.
bool parseColor(const std::string &text, uint32_t *color);

// The names parseColor knows, for a message.
const char *colorNames();

// The opacity (0 transparent, 255 opaque) of a Color word.
inline uint32_t opacityOf(uint32_t color) { return 255 - (color >> 24); }

// A grey image's background: the colour's Rec. 601 luma, rounded, in each
// of red, green and blue, its alpha kept.
uint32_t lumaColor(uint32_t color);

// "#RRGGBBAA" of a Color word.
std::string colorText(uint32_t color);

}  // namespace rawtransform

#endif
