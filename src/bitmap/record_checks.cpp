/*
 * Only record fields are compared, nothing is called: a 0 x 5 source passes with null pixels, a 4
 * x 5 one needs storage, and destinations face the same test.
 */
#include "bitmap/record_checks.h"

namespace {

bool holdsNoPixel(const RawBitmapRecord &record) { return record.width <= 0 || record.height <= 0; }

}  // namespace

bool usableSource(const RawBitmapRecord &source) { return source.pixels != nullptr || holdsNoPixel(source); }

bool usableDestination(const RawBitmapRecord &made, int32_t width, int32_t height, const RawBitmapRecord &like) {
    return made.width == width && made.height == height && made.format == like.format &&
           made.bytesPerPixel == like.bytesPerPixel && usableSource(made);
}
