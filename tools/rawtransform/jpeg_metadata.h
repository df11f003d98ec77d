// The metadata markers of a JPEG file besides the ICC profile (which
// libjpeg splits and joins itself): EXIF and XMP in APP1, Photoshop's
// resources (IPTC) in APP13.
#ifndef RAWTRANSFORM_TOOL_JPEG_METADATA_H
#define RAWTRANSFORM_TOOL_JPEG_METADATA_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "tools/rawtransform/metadata.h"

namespace rawtransform {

constexpr int kJpegApp1 = 0xe1, kJpegApp13 = 0xed;

struct JpegMarker {
    int code;  // kJpegApp1 or kJpegApp13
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

}  // namespace rawtransform

#endif
