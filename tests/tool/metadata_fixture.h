// Metadata blocks made and read here, apart from the tool's own code: EXIF
// (TIFF) blocks with the fields a test names, and the markers of a JPEG
// file before its image data.
#ifndef RAWTRANSFORM_TESTS_TOOL_METADATA_FIXTURE_H
#define RAWTRANSFORM_TESTS_TOOL_METADATA_FIXTURE_H

#include <stdint.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tooltest {

enum : uint16_t { kShort = 3, kLong = 4, kRational = 5 };

// A field: SHORT and LONG values as they are, RATIONALs as numerator and
// denominator one after the other.
struct TiffField {
    uint16_t tag, type;
    std::vector<uint32_t> values;
};

// An EXIF block laid out as cameras write it: the header, IFD0 and its
// values, the Exif IFD and its values, then IFD1 with a JPEG thumbnail.
struct ExifRecipe {
    bool bigEndian = false;
    std::vector<TiffField> ifd0, exif;
    std::vector<uint8_t> thumbnail;  // none when empty
};
std::vector<uint8_t> exifBytes(const ExifRecipe &recipe);

// What a block holds, read by following IFD0, the Exif IFD and IFD1; `ok`
// false when it cannot be read.
struct ExifContents {
    bool ok = false;
    std::map<uint16_t, std::vector<uint32_t>> ifd0, exif, ifd1;
    uint32_t ifd1Offset = 0;
    size_t size = 0;
};
ExifContents readExif(const std::vector<uint8_t> &block);

// A JPEG file's markers before its image data: code (0xE1 for APP1) and body.
typedef std::vector<std::pair<int, std::vector<uint8_t>>> JpegMarkers;
// The file with `markers` put after its first marker (JFIF's APP0).
std::vector<uint8_t> withJpegMarkers(const std::vector<uint8_t> &jpeg, const JpegMarkers &markers);
JpegMarkers readJpegMarkers(const std::vector<uint8_t> &jpeg);
// The bodies of the markers with `code` whose body begins with `prefix`,
// the prefix taken off.
std::vector<std::vector<uint8_t>> markerBodies(const JpegMarkers &markers, int code, const std::string &prefix);

std::vector<uint8_t> bytesOfText(const std::string &text);
std::string textOfBytes(const std::vector<uint8_t> &bytes);

}  // namespace tooltest

#endif
