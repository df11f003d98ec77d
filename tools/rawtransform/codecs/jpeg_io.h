// JPEG files through libjpeg-turbo: grey or colour (YCbCr or RGB) at 8 bits
// in, grey or RGB at 8 bits out, keeping the ICC profile, EXIF, the JFIF
// resolution and comments.
#ifndef RAWTRANSFORM_TOOL_JPEG_IO_H
#define RAWTRANSFORM_TOOL_JPEG_IO_H

#include <stdio.h>

#include <string>
#include <vector>

#include "tools/rawtransform/codecs/decoding.h"
#include "tools/rawtransform/codecs/pixel_rows.h"
#include "tools/rawtransform/command_line/progress.h"
#include "tools/rawtransform/metadata/metadata.h"

namespace rawtransform {

constexpr int kDefaultJpegQuality = 90;
// From this quality up a JPEG made from a picture that was not a JPEG keeps
// its full colour resolution (4:4:4); below it the chroma is halved both
// ways (4:2:0), where the eye misses it least and the file is a third smaller.
constexpr int kFullChromaQuality = 90;

bool looksLikeJpeg(const uint8_t *data, size_t size);

// Decodes a JPEG file held in memory into the storage that `storage` gives;
// throws Failure naming `name` and the cause (CMYK files are refused),
// Interrupted when a signal arrived.
// Damage (corrupt image data, a file that ends early) fails unless
// options.allowDamaged; `report`, when given, gets the damage then, what
// metadata could not be read, and the file's chroma sampling.
void decodeJpeg(const uint8_t *data, size_t size, const std::string &name, const PixelStorage &storage,
                Metadata *metadata, ProgressBar &bar, const DecodeOptions &options = DecodeOptions(),
                DecodeReport *report = nullptr);

// The metadata and the header's facts (sampling, quality, progressive) of a
// JPEG file, without its pixels; false when the header cannot be read.
bool readJpegHeader(const uint8_t *data, size_t size, Metadata *metadata, DecodeReport *report);

// The shape decodeJpeg gives a JPEG file, from its frame header; false
// when that cannot be read.
bool readJpegShape(const uint8_t *data, size_t size, PictureShape *shape);

// The chroma sampling OUT gets: the one asked for (--sampling); else IN's
// own when IN is a colour JPEG, its axes swapped by a quarter turn (4:2:2
// becomes 4:4:0), so that no chroma detail IN had is lost and none is
// invented; else 4:4:4 from kFullChromaQuality up and 4:2:0 below.
ChromaSampling chooseJpegSampling(ChromaSampling asked, ChromaSampling input, int quality, bool quarterTurn);

// What a JPEG cannot hold is changed on the way: 16-bit samples are rounded
// to 8 bits, and alpha is flattened onto `background` (0xRRGGBB).
struct JpegSettings {
    int quality = kDefaultJpegQuality;
    uint32_t background = 0xffffff;
    ChromaSampling sampling{2, 2};  // colour files only; 0x0: libjpeg's default (4:2:0)
    bool progressive = false;
};

// Encodes the rows into an open file; false with `error` set on failure
// (also when a signal arrived). Metadata a JPEG cannot hold is left out,
// with a line in `warnings`.
bool encodeJpeg(FILE *file, const PixelRows &rows, const Metadata &metadata, const JpegSettings &settings,
                ProgressBar &bar, std::string &error, std::vector<std::string> *warnings);

}  // namespace rawtransform

#endif
