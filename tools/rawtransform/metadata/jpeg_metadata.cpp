/*
 * Translates between Metadata and the marker segments of a JPEG file. On reading,
 * takeMetadataMarker recognises a marker by its code and leading signature, and stores what
 * follows the signature. On writing, metadataMarkers builds the EXIF, XMP and Photoshop markers,
 * and allMetadataMarkers sets the ICC chunks and comments among them. Resolution takes its own
 * path through jfifDensityOf, as it becomes density fields and not a marker here.
 */
#include "tools/rawtransform/metadata/jpeg_metadata.h"

#include <math.h>
#include <string.h>

#include <algorithm>

#include "tools/rawtransform/metadata/exif.h"
#include "tools/rawtransform/metadata/photoshop_resources.h"
#include "tools/rawtransform/metadata/xmp.h"

namespace rawtransform {

namespace {

// A marker's 16-bit length counts its own two bytes, which leaves 65535 - 2 for the body.
constexpr size_t kMarkerBody = 65533;

// libjpeg's ICC chunks: "ICC_PROFILE\0", the chunk's number from 1, the
// count, then at most this many bytes of the profile.
const uint8_t kIccSignature[12] = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0};
// 65533 - 12 - 2 = 65519 profile bytes in each chunk.
constexpr size_t kIccChunkBytes = kMarkerBody - sizeof kIccSignature - 2;
// The chunk number and the count are one byte each.
constexpr size_t kIccMostChunks = 255;

void appendIccMarkers(const std::vector<uint8_t> &profile, std::vector<JpegMarker> *markers,
                      std::vector<std::string> *warnings) {
    if (profile.empty()) return;
    // Rounds up: 65519 bytes need one chunk, 65520 need two.
    const size_t count = (profile.size() + kIccChunkBytes - 1) / kIccChunkBytes;
    if (count > kIccMostChunks) {
        if (warnings != nullptr) warnings->push_back("the ICC profile is larger than 255 JPEG markers hold; it is left out");
        return;
    }
    for (size_t i = 0; i < count; ++i) {
        JpegMarker chunk{kJpegApp2, std::vector<uint8_t>(kIccSignature, kIccSignature + sizeof kIccSignature)};
        chunk.body.push_back(static_cast<uint8_t>(i + 1));
        chunk.body.push_back(static_cast<uint8_t>(count));
        // The last chunk takes what remains: of a 100000-byte profile, the second holds bytes
        // 65519 to 99999, 34481 in all.
        const size_t start = i * kIccChunkBytes, end = std::min(profile.size(), start + kIccChunkBytes);
        chunk.body.insert(chunk.body.end(), profile.begin() + static_cast<std::ptrdiff_t>(start),
                          profile.begin() + static_cast<std::ptrdiff_t>(end));
        markers->push_back(chunk);
    }
}

bool startsWith(const uint8_t *data, size_t length, const void *prefix, size_t prefixLength) {
    // The length test must come first, so that memcmp does not read past a short marker.
    return length >= prefixLength && memcmp(data, prefix, prefixLength) == 0;
}

}  // namespace

bool takeMetadataMarker(int code, const uint8_t *data, size_t length, Metadata *m) {
    if (code == kJpegApp1 && startsWith(data, length, kExifPrefix, sizeof kExifPrefix)) {
        // A later EXIF block is dropped but still reported as taken, because the result tells
        // whether the marker was recognised, not whether it was stored.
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
        // Resources can be split over several markers, so the pieces are appended without their
        // signatures; markers must therefore be passed in file order.
        m->photoshopResources.insert(m->photoshopResources.end(), data + sizeof kPhotoshopSignature, data + length);
        return true;
    }
    return false;
}

std::vector<JpegMarker> metadataMarkers(const Metadata &m, std::vector<std::string> *warnings) {
    std::vector<JpegMarker> markers;
    // Leaves room for the six prefix bytes, so a block of up to 65527 bytes fits. An empty block
    // passes this test and gives neither a marker nor a warning.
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
    for (std::vector<uint8_t> &body : photoshopMarkers(m.photoshopResources)) markers.push_back({kJpegApp13, body});
    return markers;
}

std::vector<JpegMarker> allMetadataMarkers(const Metadata &m, std::vector<std::string> *warnings) {
    const std::vector<JpegMarker> markers = metadataMarkers(m, warnings);
    std::vector<JpegMarker> all;
    // Two passes over the same list put the ICC chunks between APP1 and APP13 while keeping the
    // order within each group.
    for (const JpegMarker &marker : markers) {
        if (marker.code == kJpegApp1) all.push_back(marker);
    }
    appendIccMarkers(m.iccProfile, &all, warnings);
    for (const JpegMarker &marker : markers) {
        if (marker.code != kJpegApp1) all.push_back(marker);
    }
    for (const std::string &comment : m.comments) {
        // A comment too long for one marker is left out without a line in `warnings`; an empty one
        // still gives a marker.
        if (comment.size() <= kMarkerBody) all.push_back({kJpegComment, std::vector<uint8_t>(comment.begin(), comment.end())});
    }
    return all;
}

bool jfifDensityOf(const Resolution &r, JfifDensity *density) {
    uint32_t x = r.x, y = r.y;
    // In JFIF, unit 0 means that x and y give only the pixel's aspect ratio, 1 means per inch and
    // 2 per centimetre.
    uint8_t unit = 0;
    if (r.unit == ResolutionUnit::PerInch) unit = 1;
    if (r.unit == ResolutionUnit::PerCentimetre) unit = 2;
    if (r.unit == ResolutionUnit::PerMetre) {
        const uint32_t dpiX = static_cast<uint32_t>(lround(r.x * 0.0254)), dpiY = static_cast<uint32_t>(lround(r.y * 0.0254));
        // Inches are used only if both axes convert back exactly. 11811 per metre gives 300 dpi,
        // which returns 11811; 1000 gives 25 dpi, which returns 984, so it is stored as 10 per
        // centimetre.
        if (lround(dpiX / 0.0254) == r.x && lround(dpiY / 0.0254) == r.y) {
            unit = 1, x = dpiX, y = dpiY;
        } else {
            unit = 2, x = (r.x + 50) / 100, y = (r.y + 50) / 100;
        }
    }
    // The density fields are 16 bits wide, and rounding can reach zero: 40 per metre becomes 0 per
    // centimetre. `density` is not written in these cases.
    if (x == 0 || y == 0 || x > 0xffff || y > 0xffff) return false;
    density->unit = unit;
    density->x = static_cast<uint16_t>(x);
    density->y = static_cast<uint16_t>(y);
    return true;
}

}  // namespace rawtransform
