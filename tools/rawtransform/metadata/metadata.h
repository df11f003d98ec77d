// What a picture file says about its pixels besides the pixels: colour
// profile and colour space, resolution, EXIF and text. The tool carries it
// from IN to OUT and brings it up to date with the transformation.
#ifndef RAWTRANSFORM_TOOL_METADATA_H
#define RAWTRANSFORM_TOOL_METADATA_H

#include <stdint.h>

#include <string>
#include <vector>

namespace rawtransform {

// A tEXt, zTXt or iTXt chunk, as libpng's png_text holds it.
struct PngText {
    int compression = -1;  // PNG_TEXT_COMPRESSION_NONE (-1), _zTXt (0), PNG_ITXT_COMPRESSION_NONE (1), _zTXt (2)
    std::string key;
    std::string text;
    std::string language;       // iTXt only
    std::string translatedKey;  // iTXt only
};

enum class ResolutionUnit { None, PerMetre, PerInch, PerCentimetre };

struct Resolution {
    bool present = false;
    uint32_t x = 0, y = 0;
    ResolutionUnit unit = ResolutionUnit::None;  // None: only the aspect ratio is known
};

struct Metadata {
    std::vector<uint8_t> iccProfile;
    std::string iccName;     // PNG's iCCP name
    std::vector<uint8_t> exif;  // from the TIFF header on
    Resolution resolution;
    // PNG colour space chunks, in libpng's fixed point (x 100000).
    bool hasGamma = false;
    int32_t gamma = 0;
    bool hasSrgb = false;
    int srgbIntent = 0;
    bool hasChromaticities = false;
    int32_t chromaticities[8] = {0};  // white x y, red x y, green x y, blue x y
    std::vector<PngText> texts;
    std::vector<std::string> comments;  // JPEG COM markers
    // XMP: the packet of a JPEG APP1 with the XMP namespace or of a PNG iTXt
    // under XML:com.adobe.xmp, and how that iTXt was stored.
    std::string xmp;
    int xmpCompression = 1;  // PNG_ITXT_COMPRESSION_NONE (1) or _zTXt (2)
    size_t extendedXmpMarkers = 0;  // JPEG APP1 markers of extended XMP, which OUT does not get
    // Where a PNG IN held the XMP packet and the EXIF block, so that a PNG
    // OUT gets them back there: the standard place (iTXt XML:com.adobe.xmp,
    // eXIf), ImageMagick's "Raw profile type" text (read when the standard
    // place has none, and where ImageMagick reads them), or both. Any other
    // IN: the standard place.
    bool xmpInStandardPlace = true, xmpAsRawProfile = false;
    bool exifInStandardPlace = true, exifAsRawProfile = false;
    // The Photoshop resources of JPEG APP13 markers joined (after their
    // signature), as read; OUT keeps the IPTC record of them.
    std::vector<uint8_t> photoshopResources;
};

// Swaps the horizontal and vertical resolution, for a quarter turn.
void swapResolutionAxes(Resolution &resolution);

}  // namespace rawtransform

#endif
