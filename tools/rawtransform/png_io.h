// PNG files through libpng, at the file's own depth.
//
// Reading expands palettes, grey below 8 bits and tRNS transparency (into an
// alpha channel), so every file arrives as grey, grey and alpha, RGB or RGBA
// at 8 or 16 bits per sample; 16-bit samples, big-endian in the file, come
// out in the machine's byte order. Writing is the reverse.
#ifndef RAWTRANSFORM_TOOL_PNG_IO_H
#define RAWTRANSFORM_TOOL_PNG_IO_H

#include <stdio.h>

#include <string>

#include "tools/rawtransform/image.h"

namespace rawtransform {

// The largest pixel storage the tool reads: the plug-in's result of a turn
// can need about twice the source's, and the stand-in bitmap holds 1 GiB.
constexpr uint64_t kMaxImageBytes = 256ull << 20;

// Reads a PNG file; throws Failure naming the file and the cause.
Image readPng(const std::string &path);
// Encodes an image into an open file; false with `error` set on failure.
bool writePng(FILE *file, const Image &image, std::string &error);

}  // namespace rawtransform

#endif
