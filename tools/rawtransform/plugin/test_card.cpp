#include "tools/rawtransform/plugin/test_card.h"

namespace rawtransform {

namespace {

struct Rgba {
    double r, g, b, a;
};

bool inside(int32_t x, int32_t y, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    return x >= left && x < right && y >= top && y < bottom;
}

// The "F": a stem and two arms of different lengths.
bool onMark(int32_t x, int32_t y) {
    return inside(x, y, 20, 15, 32, 95) || inside(x, y, 20, 15, 80, 27) || inside(x, y, 20, 48, 62, 60);
}

// The colour of pixel (x, y) in 0..1 per sample.
Rgba cardColour(int32_t x, int32_t y) {
    const double u = static_cast<double>(x) / (kTestCardWidth - 1);
    const double v = static_cast<double>(y) / (kTestCardHeight - 1);
    Rgba c{u, v, 0.25 + 0.5 * (1 - u) * v, 1};
    if (onMark(x, y)) c = Rgba{0.05, 0.05, 0.08, 1};
    // Fine lines: alternate columns on the left of the band, rows on the right.
    if (inside(x, y, 10, 120, 110, 150)) c = (x % 2 == 0) ? Rgba{1, 1, 1, 1} : Rgba{0, 0, 0, 1};
    if (inside(x, y, 130, 120, 230, 150)) c = (y % 2 == 0) ? Rgba{1, 1, 1, 1} : Rgba{0, 0, 0, 1};
    // Transparency ramps from none (left) to full opacity (right).
    if (inside(x, y, 170, 10, 230, 70)) c = Rgba{1, 0.2, 0.6, static_cast<double>(x - 170) / 59};
    return c;
}

uint32_t quantise(double value, uint32_t maximum) {
    const double scaled = value * maximum + 0.5;
    return scaled <= 0 ? 0 : scaled >= maximum ? maximum : static_cast<uint32_t>(scaled);
}

}  // namespace

Image makeTestCard(int32_t bits) {
    Image card = blankImage(kTestCardWidth, kTestCardHeight, 4, bits);
    const uint32_t maximum = bits == 8 ? 0xff : 0xffff;
    for (int32_t y = 0; y < card.height; ++y) {
        for (int32_t x = 0; x < card.width; ++x) {
            const Rgba c = cardColour(x, y);
            const double samples[4] = {c.r, c.g, c.b, c.a};
            for (int32_t s = 0; s < 4; ++s) card.setSample(x, y, s, quantise(samples[s], maximum));
        }
    }
    return card;
}

}  // namespace rawtransform
