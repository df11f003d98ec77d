// What a decoder is asked to do with a damaged file, and what it tells the
// caller besides the pixels.
//
// A file whose data the codec library finds damaged (a checksum that does
// not match, image data that cannot be decoded or stops short, the file
// ending early) would come out with part of its picture wrong. By default
// the decoder refuses it, naming the damage; asked to go on, it gives the
// pixels as far as they could be decoded (the rest black, or transparent
// where there is alpha) and names the damage in `damage`.
#ifndef RAWTRANSFORM_TOOL_DECODING_H
#define RAWTRANSFORM_TOOL_DECODING_H

#include <stdint.h>

#include <string>
#include <vector>

namespace rawtransform {

// The largest pixel storage the tool reads for one image, and the largest
// whole-image buffer a decoder may make for it besides (a progressive JPEG's
// coefficients): reading never holds more than twice this.
constexpr uint64_t kMaxImageBytes = 1ull << 30;

// A size in whole MiB, rounded up.
inline std::string sizeText(uint64_t bytes) { return std::to_string((bytes + (1u << 20) - 1) >> 20) + " MiB"; }

// What a file's header says the decoded picture is: its size and the
// samples the decoder gives (palettes and transparency expanded).
struct PictureShape {
    uint32_t width = 0, height = 0;
    int32_t channels = 0, bits = 8;
};

struct DecodeOptions {
    bool allowDamaged = false;  // --allow-damaged
    // A palette PNG comes as its indices, one byte a pixel (GRAY8), with
    // the palette in the report: for the jobs that only move pixels.
    bool keepPaletteIndices = false;
};

// A palette PNG's PLTE and tRNS, and the bits an index takes in the file.
struct PngPalette {
    std::vector<uint8_t> colours;    // red, green, blue of each entry
    std::vector<uint8_t> opacities;  // of the first entries (tRNS); the rest are opaque
    int bits = 8;                    // 1, 2, 4 or 8
    bool empty() const { return colours.empty(); }
};

// JPEG chroma subsampling as the luma's sampling factors against the
// chroma's: 1x1 is 4:4:4, 2x1 4:2:2, 1x2 4:4:0, 2x2 4:2:0. 0x0: not known
// (not a JPEG, or one whose chroma components are sampled unlike each other).
struct ChromaSampling {
    int horizontal = 0;
    int vertical = 0;
    bool known() const { return horizontal > 0 && vertical > 0; }
    bool operator==(const ChromaSampling &o) const { return horizontal == o.horizontal && vertical == o.vertical; }
};

struct DecodeReport {
    // With allowDamaged: what was damaged ("the image data is corrupt (...)").
    std::vector<std::string> damage;
    // Metadata the file held in a form that could not be read, left out of
    // OUT ("its iCCP chunk is not valid"), and other findings that change
    // nothing in the picture.
    std::vector<std::string> notes;
    // A colour JPEG's own chroma sampling.
    ChromaSampling sampling;
    // A JPEG's quality as its quantization tables tell (see
    // jpeg_quality.h); 0 for any other file.
    int quality = 0;
    // A progressive JPEG, or an interlaced (Adam7) PNG.
    bool interlaced = false;
    // A palette PNG: its palette when the indices were kept, else whether
    // its colours were expanded.
    PngPalette palette;
    bool paletteExpanded = false;
};

}  // namespace rawtransform

#endif
