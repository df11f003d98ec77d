// PNG's colour space chunks (gAMA, cHRM, sRGB, iCCP), carried as the file
// holds them.
//
// libpng reads these into one colour space: a file with an sRGB chunk alone
// (or an iCCP holding the common sRGB profile) then reports gAMA and cHRM as
// well, which a writer handed them back adds to OUT, and libpng checks a
// profile against the sRGB profiles it knows, with remarks about them. A
// flip changes no colour, so the tool takes these chunks as they are
// (libpng passes them on unread) and writes back exactly the ones IN had:
// gAMA, cHRM and sRGB byte for byte, iCCP with the same name and profile.
#ifndef RAWTRANSFORM_TOOL_PNG_COLOUR_CHUNKS_H
#define RAWTRANSFORM_TOOL_PNG_COLOUR_CHUNKS_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "tools/rawtransform/metadata/metadata.h"

namespace rawtransform {

// The four chunk types, NUL after each, as png_set_keep_unknown_chunks takes them.
extern const uint8_t kColourChunkNames[20];
constexpr int kColourChunkCount = 4;

// Takes one colour chunk's body into `m` (the first of each type counts).
// False, `m` unchanged and `problem` set, when the body is not well formed.
bool takeColourChunk(const char type[4], const uint8_t *body, size_t size, Metadata *m, std::string *problem);

struct ChunkBody {
    char type[5];
    std::vector<uint8_t> body;
};

// The colour chunks that `m` holds, in the order PNG gives them: gAMA,
// cHRM, sRGB, iCCP (its profile compressed again).
std::vector<ChunkBody> colourChunksOf(const Metadata &m);

}  // namespace rawtransform

#endif
