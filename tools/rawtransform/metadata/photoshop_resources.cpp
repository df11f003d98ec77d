#include "tools/rawtransform/metadata/photoshop_resources.h"

#include <string.h>

#include <algorithm>

namespace rawtransform {

const char kPhotoshopSignature[14] = "Photoshop 3.0";

namespace {

enum : uint16_t { kResolutionInfo = 0x03ED };

// Resources that place something on the picture's pixels, or are a picture:
// guides (0x0408), thumbnails (0x0409, 0x040C), slices (0x041A), the EXIF
// and XMP blocks of a Photoshop document (0x0422, 0x0423, 0x0424: OUT has
// its own), the pixel aspect ratio (0x0428), layer comps (0x0429), paths
// (0x07D0 to 0x0BB6), the clipping path that names one (0x0BB7) and the
// origin path (0x0BB8). Copyright (0x040A), URLs (0x040B, 0x041E), the IPTC
// record (0x0404) and its digest (0x0425), print settings and the like
// hold none and stay.
bool holdsPixelGeometry(uint16_t id) {
    switch (id) {
    case 0x0408: case 0x0409: case 0x040C: case 0x041A: case 0x0422: case 0x0423: case 0x0424: case 0x0428:
    case 0x0429: case 0x0BB7: case 0x0BB8:
        return true;
    default:
        return id >= 0x07D0 && id <= 0x0BB6;
    }
}

// ResolutionInfo: the horizontal resolution (4 bytes), its unit and the
// width's unit (2 each), then the same three for the vertical axis.
constexpr size_t kResolutionInfoBytes = 16;

// The largest marker body is 65533 bytes.
constexpr size_t kMarkerBody = 65533;

uint32_t bigEndianAt(const std::vector<uint8_t> &b, size_t at, int bytes) {
    uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) value = value << 8 | b[at + i];
    return value;
}

// One resource block: "8BIM", its id, a Pascal name padded to an even
// length, the data's size and the data, padded to an even length. Its end,
// or 0 when it runs past `size`.
size_t blockEnd(const std::vector<uint8_t> &b, size_t at, uint16_t *id) {
    const size_t size = b.size();
    if (size - at < 4 + 2 + 2 + 4 || memcmp(&b[at], "8BIM", 4) != 0) return 0;
    *id = static_cast<uint16_t>(bigEndianAt(b, at + 4, 2));
    const size_t nameBytes = (1u + b[at + 6] + 1u) & ~size_t{1};
    const size_t sizeAt = at + 6 + nameBytes;
    if (size < sizeAt || size - sizeAt < 4) return 0;
    const uint64_t dataBytes = (uint64_t{bigEndianAt(b, sizeAt, 4)} + 1) & ~uint64_t{1};
    const uint64_t end = uint64_t{sizeAt} + 4 + dataBytes;
    // The last block's padding byte is sometimes left out.
    if (end > size + 1) return 0;
    return static_cast<size_t>(end > size ? size : end);
}

// Swaps the two axes of the ResolutionInfo block at `at` (whole, as
// blockEnd found it) when it holds them.
void swapResolutionInfoAxes(std::vector<uint8_t> &b, size_t at) {
    const size_t sizeAt = at + 6 + ((1u + b[at + 6] + 1u) & ~size_t{1});
    const size_t dataAt = sizeAt + 4;
    if (bigEndianAt(b, sizeAt, 4) < kResolutionInfoBytes || b.size() - dataAt < kResolutionInfoBytes) return;
    std::swap_ranges(b.begin() + dataAt, b.begin() + dataAt + kResolutionInfoBytes / 2,
                     b.begin() + dataAt + kResolutionInfoBytes / 2);
}

}  // namespace

bool resourcesForMovedPixels(const std::vector<uint8_t> &resources, bool quarterTurn, std::vector<uint8_t> *kept,
                             size_t *dropped) {
    std::vector<uint8_t> found;
    size_t left = 0;
    for (size_t at = 0; at < resources.size();) {
        uint16_t id = 0;
        const size_t end = blockEnd(resources, at, &id);
        if (end == 0) return false;
        if (holdsPixelGeometry(id)) {
            ++left;
        } else {
            const size_t start = found.size();
            found.insert(found.end(), resources.begin() + at, resources.begin() + end);
            if (found.size() % 2 != 0) found.push_back(0);
            if (id == kResolutionInfo && quarterTurn) swapResolutionInfoAxes(found, start);
        }
        at = end;
    }
    kept->swap(found);
    *dropped = left;
    return true;
}

std::vector<std::vector<uint8_t>> photoshopMarkers(const std::vector<uint8_t> &resources) {
    std::vector<std::vector<uint8_t>> markers;
    const size_t room = kMarkerBody - sizeof kPhotoshopSignature;
    for (size_t at = 0; at < resources.size(); at += room) {
        const size_t length = resources.size() - at < room ? resources.size() - at : room;
        std::vector<uint8_t> body(kPhotoshopSignature, kPhotoshopSignature + sizeof kPhotoshopSignature);
        body.insert(body.end(), resources.begin() + at, resources.begin() + at + length);
        markers.push_back(body);
    }
    return markers;
}

}  // namespace rawtransform
