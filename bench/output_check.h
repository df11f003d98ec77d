// Every case's output, made once before it is timed, checked byte for byte:
// flips and right-angle turns against a model of which pixel lands where,
// written here from the product's own table of the moves and sharing no
// code with the plug-in; general angles against the plug-in's plain
// reference workers, whose output the golden check pins. Each check is one
// CSV line, variant "output-check", seconds 1 where the bytes are equal and
// 0 where they differ (with a line on standard error).
#ifndef RAWTRANSFORM_BENCH_OUTPUT_CHECK_H
#define RAWTRANSFORM_BENCH_OUTPUT_CHECK_H

#include <stdint.h>

#include "bench/harness.h"

namespace bench {

// A move of whole pixels: a flip (0 left to right, 1 top to bottom, 2
// both) or a turn by 90, 180 or 270 degrees.
enum class PixelMove { FlipHorizontal, FlipVertical, FlipBoth, Turn90, Turn180, Turn270 };

// Whether `after` holds exactly the pixels of `before` moved so.
bool movedAsModel(const RawBitmapRecord &before, const RawBitmapRecord &after, PixelMove move);

// Whether two bitmaps hold the same pixels (padding aside).
bool samePixels(const RawBitmapRecord &a, const RawBitmapRecord &b);

// The checks run only where a run times outputs it can hold beside their
// models: the one-thread run of the .so, up to 4096 x 4096.
bool checksOutputs(const Case &c);

void reportCheck(const Case &c, bool equal);

}  // namespace bench

#endif
