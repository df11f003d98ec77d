/*
 * Sorts saved APP1 and APP13 markers into a Metadata by the signature that opens each body, and
 * builds markers from a Metadata for writing. Reading strips the signature, so the fields hold
 * bare payloads; writing puts the EXIF and XMP ones back in front.
 */
#include "tools/rawtransform/jpeg_metadata.h"

#include <string.h>

#include "tools/rawtransform/photoshop_resources.h"
#include "tools/rawtransform/xmp.h"

namespace rawtransform {

namespace {

// A marker's 16-bit length counts its own two bytes, which leaves 65535 - 2 for the body. After
// the 6-byte EXIF prefix, 65527 bytes of EXIF still fit.
constexpr size_t kMarkerBody = 65533;

// The length is tested first, so memcmp never reads past a short body.
bool startsWith(const uint8_t *data, size_t length, const void *prefix, size_t prefixLength) {
    return length >= prefixLength && memcmp(data, prefix, prefixLength) == 0;
}

}  // namespace

bool takeMetadataMarker(int code, const uint8_t *data, size_t length, Metadata *m) {
    if (code == kJpegApp1 && startsWith(data, length, kExifPrefix, sizeof kExifPrefix)) {
        // A later block is dropped yet still counts as taken. One with nothing after the prefix
        // leaves the field empty, so the next can fill it.
        if (m->exif.empty()) m->exif.assign(data + sizeof kExifPrefix, data + length);
        return true;
    }
    if (code == kJpegApp1 && startsWith(data, length, kXmpJpegNamespace, sizeof kXmpJpegNamespace)) {
        if (m->xmp.empty())
            m->xmp.assign(reinterpret_cast<const char *>(data) + sizeof kXmpJpegNamespace, length - sizeof kXmpJpegNamespace);
        return true;
    }
    if (code == kJpegApp1 && startsWith(data, length, kXmpJpegExtensionNamespace, sizeof kXmpJpegExtensionNamespace)) {
        ++m->extendedXmpMarkers;
        return true;
    }
    if (code == kJpegApp13 && startsWith(data, length, kPhotoshopSignature, sizeof kPhotoshopSignature)) {
        // Appended in call order: resources split over several markers join correctly only when
        // those arrive in file order.
        m->photoshopResources.insert(m->photoshopResources.end(), data + sizeof kPhotoshopSignature, data + length);
        return true;
    }
    return false;
}

std::vector<JpegMarker> metadataMarkers(const Metadata &m, std::vector<std::string> *warnings) {
    std::vector<JpegMarker> markers;
    if (m.exif.size() + sizeof kExifPrefix > kMarkerBody) {
        if (warnings != nullptr) warnings->push_back("the EXIF block is larger than a JPEG marker holds; it is left out");
    } else if (!m.exif.empty()) {
        JpegMarker exif{kJpegApp1, std::vector<uint8_t>(kExifPrefix, kExifPrefix + sizeof kExifPrefix)};
        exif.body.insert(exif.body.end(), m.exif.begin(), m.exif.end());
        markers.push_back(exif);
    }
    if (m.xmp.size() > kXmpJpegPacketLimit) {
        if (warnings != nullptr) warnings->push_back("the XMP packet is larger than a JPEG marker holds; it is left out");
    } else if (!m.xmp.empty()) {
        JpegMarker xmp{kJpegApp1, std::vector<uint8_t>(kXmpJpegNamespace, kXmpJpegNamespace + sizeof kXmpJpegNamespace)};
        xmp.body.insert(xmp.body.end(), m.xmp.begin(), m.xmp.end());
        markers.push_back(xmp);
    }
    // These bodies go in as they come, with no signature added here.
    for (std::vector<uint8_t> &body : photoshopMarkers(m.photoshopResources)) markers.push_back({kJpegApp13, body});
    return markers;
}

}  // namespace rawtransform
