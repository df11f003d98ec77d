#include "tools/rawtransform/photoshop_resources.h"

#include <string.h>

namespace rawtransform {

const char kPhotoshopSignature[14] = "Photoshop 3.0";

namespace {

enum : uint16_t { kIptcRecord = 0x0404, kIptcDigest = 0x0425 };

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

}  // namespace

bool iptcResourcesOf(const std::vector<uint8_t> &resources, std::vector<uint8_t> *kept, size_t *others) {
    std::vector<uint8_t> found;
    size_t skipped = 0;
    for (size_t at = 0; at < resources.size();) {
        uint16_t id = 0;
        const size_t end = blockEnd(resources, at, &id);
        if (end == 0) return false;
        if (id == kIptcRecord || id == kIptcDigest) {
            found.insert(found.end(), resources.begin() + at, resources.begin() + end);
            if (found.size() % 2 != 0) found.push_back(0);
        } else {
            ++skipped;
        }
        at = end;
    }
    kept->swap(found);
    *others = skipped;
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
