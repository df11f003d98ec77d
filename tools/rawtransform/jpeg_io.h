// JPEG files through libjpeg-turbo: grey or colour (YCbCr or RGB) at 8 bits
// in, grey or RGB at 8 bits out, keeping the ICC profile, EXIF, the JFIF
// resolution and comments.
#ifndef RAWTRANSFORM_TOOL_JPEG_IO_H
#define RAWTRANSFORM_TOOL_JPEG_IO_H

#include <stdio.h>

#include <string>
#include <vector>

#include "tools/rawtransform/metadata.h"
#include "tools/rawtransform/pixel_rows.h"
#include "tools/rawtransform/progress.h"

namespace rawtransform {

constexpr int kDefaultJpegQuality = 90;

bool looksLikeJpeg(const uint8_t *data, size_t size);

// Decodes a JPEG file held in memory into the storage that `storage` gives;
// throws Failure naming `name` and the cause (CMYK files are refused),
// Interrupted when a signal arrived.
void decodeJpeg(const uint8_t *data, size_t size, const std::string &name, const PixelStorage &storage,
                Metadata *metadata, ProgressBar &bar);

// What a JPEG cannot hold is changed on the way: 16-bit samples are rounded
// to 8 bits, and alpha is flattened onto `background` (0xRRGGBB).
struct JpegSettings {
    int quality = kDefaultJpegQuality;
    uint32_t background = 0xffffff;
};

// Encodes the rows into an open file; false with `error` set on failure
// (also when a signal arrived). Metadata a JPEG cannot hold is left out,
// with a line in `warnings`.
bool encodeJpeg(FILE *file, const PixelRows &rows, const Metadata &metadata, const JpegSettings &settings,
                ProgressBar &bar, std::string &error, std::vector<std::string> *warnings);

}  // namespace rawtransform

#endif
