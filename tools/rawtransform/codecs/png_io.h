// PNG files through libpng, at the file's own depth.
//
// Reading expands palettes, grey below 8 bits and tRNS transparency (into an
// alpha channel), so every file arrives as grey, grey and alpha, RGB or RGBA
// at 8 or 16 bits per sample (or, when asked, a palette file as its indices); 16-bit samples, big-endian in the file, come
// out in the machine's byte order. Writing is the reverse. Both keep the
// colour space chunks (gAMA, sRGB, cHRM, iCCP, as they are: see
// png_colour_chunks.h), pHYs, the text chunks and eXIf.
#ifndef RAWTRANSFORM_TOOL_PNG_IO_H
#define RAWTRANSFORM_TOOL_PNG_IO_H

#include <stdio.h>

#include <string>
#include <vector>

#include "tools/rawtransform/codecs/decoding.h"
#include "tools/rawtransform/codecs/image.h"
#include "tools/rawtransform/codecs/pixel_rows.h"
#include "tools/rawtransform/command_line/progress.h"
#include "tools/rawtransform/metadata/metadata.h"

namespace rawtransform {

// --compression: zlib's level, 0 (none) to 9 (smallest).
constexpr int kDefaultPngCompression = 2;

bool looksLikePng(const uint8_t *data, size_t size);

// Decodes a PNG file held in memory into the storage that `storage` gives;
// throws Failure naming `name` and the cause, Interrupted when a signal
// arrived. Damage (a checksum that fails, corrupt image data, a file that
// ends early) fails unless options.allowDamaged; `report`, when given, gets
// the damage then, and the metadata chunks that were left out.
void decodePng(const uint8_t *data, size_t size, const std::string &name, const PixelStorage &storage,
               Metadata *metadata, ProgressBar &bar, const DecodeOptions &options = DecodeOptions(),
               DecodeReport *report = nullptr);

// The shape decodePng gives a PNG file, from its IHDR and whether a tRNS
// chunk comes before its image data; false when it has no IHDR.
bool readPngShape(const uint8_t *data, size_t size, PictureShape *shape);

// Encodes the rows into an open file; false with `error` set on failure
// (also when a signal arrived). Metadata libpng refuses is left out, with a
// line in `warnings`. Levels 1 and 2 compress on `threads` threads (0: the
// processors this process may run on). `interlaced` writes Adam7; with a
// `palette` the rows are its indices (one channel of 8 bits), written at
// the palette's depth.
bool encodePng(FILE *file, const PixelRows &rows, const Metadata &metadata, int compression, ProgressBar &bar,
               std::string &error, std::vector<std::string> *warnings, int threads = 0, bool interlaced = false,
               const PngPalette *palette = nullptr);

// The whole of a PNG file as an Image, and an Image into a file with the
// default settings and no metadata (the demo's test card and the tests).
Image readPng(const std::string &path);
bool writePng(FILE *file, const Image &image, std::string &error);

}  // namespace rawtransform

#endif
