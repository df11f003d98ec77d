/*
 * Accepts a hash sign with six or eight hex digits and writes the colour word only once every
 * digit has passed, so a failed call leaves *color untouched.
 */
#include "tools/rawtransform/color.h"

namespace rawtransform {

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

bool parseColor(const std::string &text, uint32_t *color) {
    if ((text.size() != 7 && text.size() != 9) || text[0] != '#') return false;
    uint32_t bytes[4] = {0, 0, 0, 255};  // red, green, blue, opacity
    for (size_t i = 0; i + 1 < text.size(); i += 2) {
        const int high = hexDigit(text[i + 1]);
        const int low = hexDigit(text[i + 2]);
        if (high < 0 || low < 0) return false;
        bytes[i / 2] = static_cast<uint32_t>(high * 16 + low);
    }
    // "#FF000080" has opacity 128, so transparency is 127 and the word 0x7FFF0000.
    const uint32_t transparency = 255 - bytes[3];
    *color = transparency << 24 | bytes[0] << 16 | bytes[1] << 8 | bytes[2];
    return true;
}

}  // namespace rawtransform
