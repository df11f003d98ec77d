// A picture in a buffer of its own for the tests that run workers on jobs
// built by hand: a guard block, the rows with padding after each, a guard
// block, every byte starting as one fill byte, so that a test can tell each
// byte a worker wrote from each byte it must leave.
#ifndef RAWTRANSFORM_TESTS_SUPPORT_GUARDED_PICTURE_H
#define RAWTRANSFORM_TESTS_SUPPORT_GUARDED_PICTURE_H

#include <stdint.h>

#include <random>
#include <vector>

#include "bitmap/raw_bitmap_record.h"

namespace rttest {

class GuardedPicture {
public:
    static constexpr size_t kGuardBytes = 32;

    GuardedPicture(int32_t w, int32_t h, int32_t bytesPerPixel, int32_t padding, uint8_t fill)
        : width(w), height(h), pixelBytes(bytesPerPixel), pitch(w * bytesPerPixel + padding),
          bytes(kGuardBytes * 2 + static_cast<size_t>(pitch) * static_cast<size_t>(h), fill) {
        record.width = w;
        record.height = h;
        record.bytesPerPixel = bytesPerPixel;
        record.rowBytes = pitch;
        record.pixels = pixels();
    }
    // The record points into this picture's own bytes.
    GuardedPicture(const GuardedPicture &) = delete;
    GuardedPicture &operator=(const GuardedPicture &) = delete;

    uint8_t *pixels() { return bytes.data() + kGuardBytes; }

    // Whether bytes[i] belongs to a pixel: neither a guard byte nor row
    // padding.
    bool holdsPixel(size_t i) const {
        if (i < kGuardBytes) return false;
        const size_t inRows = i - kGuardBytes;
        return inRows < static_cast<size_t>(pitch) * static_cast<size_t>(height) &&
               static_cast<int32_t>(inRows % static_cast<size_t>(pitch)) < width * pixelBytes;
    }

    // Random pixel bytes; padding and guards keep their fill.
    void randomise(std::mt19937 &random) {
        for (int32_t y = 0; y < height; ++y) {
            for (int32_t i = 0; i < width * pixelBytes; ++i) record.pixels[y * pitch + i] = static_cast<uint8_t>(random());
        }
    }

    const int32_t width, height, pixelBytes, pitch;
    std::vector<uint8_t> bytes;
    RawBitmapRecord record{};
};

}  // namespace rttest

#endif
