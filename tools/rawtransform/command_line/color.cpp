/*
 * Hex text and names both become 0xRRGGBBAA first, and colorWord then makes the word callers
 * receive, with opacity inverted into the top byte. lumaColor carries that byte over unchanged,
 * while colorText inverts it back through opacityOf. A failed parse leaves the caller's colour
 * untouched.
 */
#include "tools/rawtransform/command_line/color.h"

#include <stdio.h>

namespace rawtransform {

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

struct NamedColor {
    const char *name;
    uint32_t rgba;  // 0xRRGGBBAA
};

// The CSS names most people reach for, and two words for no colour at all.
const NamedColor kNamedColors[] = {
    {"none", 0x00000000u},    {"transparent", 0x00000000u}, {"black", 0x000000ffu},  {"white", 0xffffffffu},
    {"red", 0xff0000ffu},     {"green", 0x008000ffu},       {"lime", 0x00ff00ffu},   {"blue", 0x0000ffffu},
    {"yellow", 0xffff00ffu},  {"cyan", 0x00ffffffu},        {"magenta", 0xff00ffffu}, {"grey", 0x808080ffu},
    {"gray", 0x808080ffu},    {"silver", 0xc0c0c0ffu},      {"orange", 0xffa500ffu}, {"purple", 0x800080ffu},
    {"navy", 0x000080ffu},    {"maroon", 0x800000ffu},
};

// 0xff000080 becomes 0x7fff0000: opacity 128 turns into transparency 127 and the rest moves down a
// byte.
uint32_t colorWord(uint32_t rgba) {
    const uint32_t transparency = 255 - (rgba & 0xff);
    return transparency << 24 | rgba >> 8;
}

bool parseHex(const std::string &text, uint32_t *rgba) {
    // parseColor has already seen the '#', so the text is not empty and this cannot wrap.
    const size_t digits = text.size() - 1;
    if (digits != 3 && digits != 6 && digits != 8) return false;
    uint32_t bytes[4] = {0, 0, 0, 255};  // red, green, blue, opacity
    // Checking every digit first keeps hexDigit's -1 out of the sums below.
    for (size_t i = 0; i < digits; ++i) {
        if (hexDigit(text[i + 1]) < 0) return false;
    }
    for (size_t b = 0; b < (digits == 8 ? 4u : 3u); ++b) {
        if (digits == 3) {
            // Times 17 doubles the digit: 'a' gives 170, which is 0xaa.
            bytes[b] = static_cast<uint32_t>(hexDigit(text[b + 1]) * 17);
        } else {
            bytes[b] = static_cast<uint32_t>(hexDigit(text[2 * b + 1]) * 16 + hexDigit(text[2 * b + 2]));
        }
    }
    *rgba = bytes[0] << 24 | bytes[1] << 16 | bytes[2] << 8 | bytes[3];
    return true;
}

std::string lowerCase(const std::string &text) {
    std::string out = text;
    for (char &c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

}  // namespace

bool parseColor(const std::string &text, uint32_t *color) {
    uint32_t rgba = 0;
    if (!text.empty() && text[0] == '#') {
        if (!parseHex(text, &rgba)) return false;
        *color = colorWord(rgba);
        return true;
    }
    const std::string name = lowerCase(text);
    // The match is exact against lowered text, so table names must be lower case.
    for (const NamedColor &named : kNamedColors) {
        if (name == named.name) {
            *color = colorWord(named.rgba);
            return true;
        }
    }
    return false;
}

// Written out by hand: a name added to kNamedColors must be added here too.
const char *colorNames() {
    return "none, transparent, black, white, red, green, lime, blue, yellow, cyan, magenta, grey, gray, silver, "
           "orange, purple, navy, maroon";
}

uint32_t lumaColor(uint32_t color) {
    const uint32_t red = (color >> 16) & 0xff, green = (color >> 8) & 0xff, blue = color & 0xff;
    // The weights add up to 1000 and 500 rounds to nearest, so white stays 255 and pure red gives
    // 76.
    const uint32_t luma = (299 * red + 587 * green + 114 * blue + 500) / 1000;
    return (color & 0xff000000u) | luma << 16 | luma << 8 | luma;
}

std::string colorText(uint32_t color) {
    char text[16];
    // Nine characters and the terminator fit in the buffer; 0x7fff0000 prints as "#FF000080".
    snprintf(text, sizeof text, "#%06X%02X", color & 0xffffff, opacityOf(color));
    return text;
}

}  // namespace rawtransform
