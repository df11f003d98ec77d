// The metadata markers of a JPEG file besides the ICC profile (which
// libjpeg splits and joins itself): EXIF and XMP in APP1, Photoshop's
// resources (IPTC) in APP13.
#ifndef RAWTRANSFORM_TOOL_JPEG_METADATA_H
#define RAWTRANSFORM_TOOL_JPEG_METADATA_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "tools/rawtransform/metadata/metadata.h"

namespace rawtransform {

constexpr int kJpegApp0 = 0xe0, kJpegApp1 = 0xe1, kJpegApp2 = 0xe2, kJpegApp13 = 0xed, kJpegComment = 0xfe;

struct JpegMarker {
    int code;  // kJpegApp1, kJpegApp2 (ICC), kJpegApp13 or kJpegComment
    std::vector<uint8_t> body;
};

// Takes what a saved APP1 or APP13 marker holds into `m`: the first EXIF
// block, the first XMP packet, every Photoshop marker's resources joined;
// extended XMP is counted.
// False for a marker that holds none of these.
bool takeMetadataMarker(int code, const uint8_t *data, size_t length, Metadata *m);

// The markers that hold m's EXIF, XMP and Photoshop resources, in the order
// they are written (APP1 before APP13). What does not fit a marker is left
// out with a line in `warnings`.
std::vector<JpegMarker> metadataMarkers(const Metadata &m, std::vector<std::string> *warnings);

// Every marker OUT gets after the JFIF header, in the order written: APP1
// (EXIF, XMP), the ICC profile in APP2 chunks as libjpeg splits it, APP13,
// then the comments (one too long for a marker is left out).
std::vector<JpegMarker> allMetadataMarkers(const Metadata &m, std::vector<std::string> *warnings);

// A JFIF header's density: unit 0 (aspect only), 1 per inch, 2 per cm.
struct JfifDensity {
    uint8_t unit = 0;
    uint16_t x = 1, y = 1;
};
// The density that states `r`: a count per metre becomes dots per inch when
// that is exact, else per centimetre. False when it does not fit JFIF.
bool jfifDensityOf(const Resolution &r, JfifDensity *density);

}  // namespace rawtransform

#endif
