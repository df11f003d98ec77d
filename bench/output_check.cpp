/*
 * Compares bitmaps held as records, byte for byte, and turns the verdict into a report line. Shape
 * is settled before any pixel is read: sizes and bytes per pixel must fit, or the answer is false.
 * Every address goes through pixelAt with the record's own rowBytes, so two bitmaps with different
 * row pitches can still be equal. The first differing pixel or row ends a comparison.
 */
#include "bench/output_check.h"

#include <stdio.h>
#include <string.h>

namespace bench {

namespace {

const uint8_t *pixelAt(const RawBitmapRecord &r, int32_t x, int32_t y) {
    return r.pixels + static_cast<size_t>(y) * r.rowBytes + static_cast<size_t>(x) * r.bytesPerPixel;
}

}  // namespace

bool movedAsModel(const RawBitmapRecord &before, const RawBitmapRecord &after, PixelMove move) {
    const bool turnsQuarter = move == PixelMove::Turn90 || move == PixelMove::Turn270;
    const int32_t w = before.width, h = before.height;
    if (after.width != (turnsQuarter ? h : w) || after.height != (turnsQuarter ? w : h) ||
        after.bytesPerPixel != before.bytesPerPixel || after.pixels == nullptr) {
        return false;
    }
    const size_t bpp = static_cast<size_t>(before.bytesPerPixel);
    // Destination pixel (column j, row i) from source pixel (x, y).
    for (int32_t i = 0; i < after.height; ++i) {
        for (int32_t j = 0; j < after.width; ++j) {
            int32_t x = j, y = i;
            switch (move) {
                case PixelMove::FlipHorizontal: x = w - 1 - j; break;
                case PixelMove::FlipVertical: y = h - 1 - i; break;
                case PixelMove::FlipBoth:
                case PixelMove::Turn180: x = w - 1 - j, y = h - 1 - i; break;
                // With a 3 x 2 source, destination (j 1, i 0) reads x = 0, y = 2 - 1 - 1 = 0: the
                // top left pixel lands at the top right.
                case PixelMove::Turn90: x = i, y = h - 1 - j; break;
                // With the same source, destination (0, 0) reads x = 3 - 1 - 0 = 2, y = 0: the top
                // right pixel lands at the top left.
                case PixelMove::Turn270: x = w - 1 - i, y = j; break;
            }
            if (memcmp(pixelAt(after, j, i), pixelAt(before, x, y), bpp) != 0) return false;
        }
    }
    return true;
}

bool samePixels(const RawBitmapRecord &a, const RawBitmapRecord &b) {
    if (a.width != b.width || a.height != b.height || a.bytesPerPixel != b.bytesPerPixel || a.pixels == nullptr ||
        b.pixels == nullptr) {
        return false;
    }
    // Counts pixel bytes only: 5 pixels of 3 bytes in a 16-byte row compare 15 bytes.
    const size_t rowBytes = static_cast<size_t>(a.width) * a.bytesPerPixel;
    for (int32_t y = 0; y < a.height; ++y) {
        if (memcmp(pixelAt(a, 0, y), pixelAt(b, 0, y), rowBytes) != 0) return false;
    }
    return true;
}

bool checksOutputs(const Case &c) {
    // The limit is on the pixel count, not on each side, so 8192 x 2048 still passes; the product
    // is taken in 64 bits so that large sizes can't overflow.
    return !gRun.pluginOnly && !gRun.scaling && static_cast<int64_t>(c.w) * c.h <= 4096 * 4096;
}

void reportCheck(const Case &c, bool equal) {
    if (!equal) fprintf(stderr, "rawtransform_bench: %s %dx%d %s: the output differs\n", c.name.c_str(), c.w, c.h, c.f.name);
    report(c.name, "output-check", gRun.threads, c.w, c.h, c.f, equal ? 1.0 : 0.0);
}

}  // namespace bench
