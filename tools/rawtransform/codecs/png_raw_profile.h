// PNG's hexadecimal profile text: how ImageMagick carries the XMP packet and
// the EXIF block of a PNG in a text chunk where it has no other chunk for them.
#ifndef RAWTRANSFORM_TOOL_CODECS_PNG_RAW_PROFILE_H
#define RAWTRANSFORM_TOOL_CODECS_PNG_RAW_PROFILE_H

#include <stdint.h>

#include <string>
#include <vector>

namespace rawtransform {

// ImageMagick keeps a profile it has no PNG chunk for as text under "Raw
// profile type NAME": "\nNAME\n", the length in decimal, then the bytes as
// hexadecimal digits broken into lines. False when `text` is not that.
bool decodeRawProfile(const std::string &text, std::vector<uint8_t> *bytes);
// `bytes` as that text, ImageMagick's way: 36 bytes to a line.
std::string encodeRawProfile(const std::string &name, const std::vector<uint8_t> &bytes);

}  // namespace rawtransform

#endif
