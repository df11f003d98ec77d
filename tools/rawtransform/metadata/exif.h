// EXIF blocks (the TIFF structure from its header on, either byte order):
// the Orientation the tool follows, the values it brings up to date when the
// pixels change, and the JPEG thumbnail it moves with them. Every read is
// checked against the block's end.
#ifndef RAWTRANSFORM_TOOL_METADATA_EXIF_H
#define RAWTRANSFORM_TOOL_METADATA_EXIF_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

namespace rawtransform {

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

// "Exif\0\0" before a TIFF header, as JPEG's APP1 and some PNG writers have it.
extern const uint8_t kExifPrefix[6];
// Takes a leading "Exif\0\0" off.
void dropExifPrefix(std::vector<uint8_t> &exif);

}  // namespace rawtransform

#endif
