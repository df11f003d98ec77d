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

// What became of the pixels besides their new size.
struct ExifChanges {
    bool keepOrientation = false;  // the stored pixels were transformed, the view's turn left to the tag
    bool quarterTurn = false;      // the stored pixels were turned by a quarter: X and Y resolution swap
    bool keepThumbnail = false;    // the thumbnail was moved with the pixels (replaceExifThumbnail)
};

// Brings an EXIF block (TIFF header onwards, either byte order) up to date
// with pixels that were turned or flipped: Orientation becomes 1 (unless
// kept), XResolution and YResolution swap after a quarter turn, and the
// image width and height, where IFD0 or the Exif IFD holds them, become the
// new ones. The thumbnail (IFD1), unless it was moved with the picture
// (changes.keepThumbnail), no longer shows it: it is unlinked, and its bytes
// cut off when they end the block; `thumbnailDropped` says whether there was
// one. False, the block untouched and `problem` set,
// when the block is not well formed; the caller then leaves it out.
bool updateExifForNewPixels(std::vector<uint8_t> &exif, uint32_t width, uint32_t height, std::string *problem,
                            const ExifChanges &changes = ExifChanges(), bool *thumbnailDropped = nullptr);

// The JPEG thumbnail of an EXIF block (IFD1's JPEGInterchangeFormat and
// its length), byte for byte; false when it has none inside the block.
bool exifThumbnail(const std::vector<uint8_t> &exif, std::vector<uint8_t> *jpeg);

// The largest EXIF block one JPEG APP1 marker holds after "Exif\0\0".
constexpr size_t kExifJpegBlockLimit = 65533 - 6;

// Puts `jpeg` (width x height) in place of the block's JPEG thumbnail: over
// the old one where that ends the block, else after everything; its offset
// and length, and IFD1's ImageWidth and ImageLength where it states them,
// are set, and IFD1's resolutions swapped after a quarter turn. False, the
// block untouched, when it has no JPEG thumbnail or the result would pass
// `limit` bytes (what one JPEG APP1 marker holds).
bool replaceExifThumbnail(std::vector<uint8_t> &exif, const std::vector<uint8_t> &jpeg, uint32_t width,
                          uint32_t height, bool quarterTurn, size_t limit);

// The Orientation of an EXIF block, 0 when it has none or is not well formed.
int32_t exifOrientation(const std::vector<uint8_t> &exif);

// ImageMagick keeps a profile it has no PNG chunk for as text under "Raw
// profile type NAME": "\nNAME\n", the length in decimal, then the bytes as
// hexadecimal digits broken into lines. False when `text` is not that.
bool decodeRawProfile(const std::string &text, std::vector<uint8_t> *bytes);
// `bytes` as that text, ImageMagick's way: 36 bytes to a line.
std::string encodeRawProfile(const std::string &name, const std::vector<uint8_t> &bytes);

// "Exif\0\0" before a TIFF header, as JPEG's APP1 and some PNG writers have it.
extern const uint8_t kExifPrefix[6];
// Takes a leading "Exif\0\0" off.
void dropExifPrefix(std::vector<uint8_t> &exif);

// Swaps the horizontal and vertical resolution, for a quarter turn.
void swapResolutionAxes(Resolution &resolution);

}  // namespace rawtransform

#endif
