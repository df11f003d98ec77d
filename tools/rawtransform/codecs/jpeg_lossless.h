// JPEG to JPEG flips and right-angle turns that lose nothing: the file's
// DCT blocks are moved (libturbojpeg's tjTransform) instead of decoded and
// encoded again, so the pixels a viewer decodes are IN's own, moved.
//
// A block can only move whole. A picture whose width or height is not a
// whole number of MCUs (8 or 16 pixels, by its chroma sampling) has partial
// blocks at its right or bottom edge; an operation that moves such an edge
// elsewhere cannot be done exactly. The caller then re-encodes, or trims the
// partial blocks off as jpegtran -trim does.
#ifndef RAWTRANSFORM_TOOL_JPEG_LOSSLESS_H
#define RAWTRANSFORM_TOOL_JPEG_LOSSLESS_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "tools/rawtransform/metadata/metadata.h"

namespace rawtransform {

// One of the eight flips and right-angle turns, as the matrix that takes a
// point (x, y), measured from the picture's centre with y downwards, to
// where it ends up: x' = xx * x + xy * y, y' = yx * x + yy * y.
struct RightAngleMove {
    int xx = 1, xy = 0, yx = 0, yy = 1;
    bool swapsAxes() const { return xx == 0; }
    // This move, then `next`.
    RightAngleMove then(const RightAngleMove &next) const;
    bool operator==(const RightAngleMove &o) const { return xx == o.xx && xy == o.xy && yx == o.yx && yy == o.yy; }
};

// FlipEffectRaw's types (kFlipHorizontal, kFlipVertical, kFlipBoth).
RightAngleMove moveOfFlip(int32_t flipType);
// 0, 90, 180 or 270 degrees clockwise (anything else: none).
RightAngleMove moveOfTurn(int32_t clockwiseDegrees);
// "a left-to-right flip", "a quarter turn clockwise", ...
std::string nameOfMove(const RightAngleMove &move);

enum class LosslessStatus {
    Done,          // `jpeg` holds the moved picture
    PartialEdges,  // the move needs whole blocks where IN has partial ones
    NotPossible,   // IN is not a JPEG this path takes: re-encode
};

struct LosslessRequest {
    RightAngleMove move;
    bool trim = false;         // drop the partial edge blocks the move cannot keep
    bool progressive = false;  // OUT is a progressive JPEG
};

struct LosslessResult {
    LosslessStatus status = LosslessStatus::NotPossible;
    // Done: the moved picture, with no metadata marker but the JFIF or Adobe
    // one libjpeg writes (see withMetadataMarkers).
    std::vector<uint8_t> jpeg;
    uint32_t width = 0, height = 0;      // IN's stored picture
    uint32_t outWidth = 0, outHeight = 0;  // Done: OUT's
    uint32_t blockWidth = 0, blockHeight = 0;  // the MCU
    bool trimmed = false;                // Done: partial blocks were dropped
    bool wholeWidthNeeded = false, wholeHeightNeeded = false;  // PartialEdges: which the move needs
    // Why IN is re-encoded, for a warning; empty where the re-encoding
    // itself says what is wrong with IN (damage, CMYK).
    std::string reason;
};

LosslessResult transformJpegLosslessly(const uint8_t *data, size_t size, const LosslessRequest &request);

// The picture of `jpeg` (as transformJpegLosslessly gives it) with OUT's
// metadata: the JFIF density set from m.resolution, then m's markers (EXIF,
// XMP, the ICC profile, IPTC, comments) as the re-encoding path writes them.
// What does not fit is left out with a line in `warnings`.
std::vector<uint8_t> withMetadataMarkers(const std::vector<uint8_t> &jpeg, const Metadata &m,
                                         std::vector<std::string> *warnings);

}  // namespace rawtransform

#endif
