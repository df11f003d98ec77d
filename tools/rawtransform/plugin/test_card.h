// The demo's test card: gradients in every channel, fine lines one pixel
// apart, a region whose opacity ramps from fully transparent to opaque, and
// an "F" in the top left corner, which looks different after every flip and
// every turn.
#ifndef RAWTRANSFORM_TOOL_TEST_CARD_H
#define RAWTRANSFORM_TOOL_TEST_CARD_H

#include "tools/rawtransform/codecs/image.h"

namespace rawtransform {

constexpr int32_t kTestCardWidth = 240;
constexpr int32_t kTestCardHeight = 160;

// An RGBA card at 8 or 16 bits per sample.
Image makeTestCard(int32_t bits);

}  // namespace rawtransform

#endif
