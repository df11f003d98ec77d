/*
 * Brings an EXIF block in line with pixels that were turned or resized, and reads its Orientation.
 * An update works on a copy: the header gives the byte order and the first IFD's offset, that IFD
 * is edited and yields the Exif IFD's offset, then the Exif IFD is edited. The copy replaces the
 * caller's block only when all of this succeeded. readHeader must run before any other read, since
 * it sets the byte order, and entries() must accept an IFD before its entries are touched, since
 * half, putHalf and putWord check no bounds themselves.
 */
#include "tools/rawtransform/metadata.h"

#include <stdio.h>
#include <string.h>

namespace rawtransform {

const uint8_t kExifPrefix[6] = {'E', 'x', 'i', 'f', 0, 0};

namespace {

enum : uint16_t {
    kTagImageWidth = 0x0100,
    kTagImageLength = 0x0101,
    kTagOrientation = 0x0112,
    kTagExifIfd = 0x8769,
    kTagPixelXDimension = 0xa002,
    kTagPixelYDimension = 0xa003,
};
enum : uint16_t { kTypeShort = 3, kTypeLong = 4, kTypeIfd = 13 };

// The TIFF structure inside an EXIF block, every access checked against its
// end: a damaged block can only be refused, never read or written past.
class TiffBlock {
public:
    explicit TiffBlock(std::vector<uint8_t> &bytes) : bytes_(bytes) {}

    // Sets bigEndian_ before half(2), because the number 42 is itself stored in the block's byte
    // order: 2A 00 after "II", 00 2A after "MM".
    bool readHeader(uint32_t *firstIfd) {
        if (bytes_.size() < 8) return false;
        if (bytes_[0] == 'I' && bytes_[1] == 'I') {
            bigEndian_ = false;
        } else if (bytes_[0] == 'M' && bytes_[1] == 'M') {
            bigEndian_ = true;
        } else {
            return false;
        }
        return half(2) == 42 && word(4, firstIfd);
    }

    // The entries of the IFD at `offset`: false unless its count and every
    // entry lie inside the block.
    bool entries(uint32_t offset, uint32_t *first, uint32_t *count) const {
        // The first eight bytes are the header, so no IFD can start there. The size comparison
        // comes before the subtraction, which would otherwise wrap around.
        if (offset < 8 || offset > bytes_.size() || bytes_.size() - offset < 2) return false;
        *count = half(offset);
        *first = offset + 2;
        // Divides the room left instead of multiplying the count. In a 40-byte block with its IFD
        // at 8, entries start at 10 and 30 bytes remain, so a count of 2 passes and 3 is refused.
        return (bytes_.size() - *first) / 12 >= *count;
    }

    uint16_t half(uint32_t at) const {
        const uint8_t *p = &bytes_[at];
        return static_cast<uint16_t>(bigEndian_ ? (p[0] << 8 | p[1]) : (p[1] << 8 | p[0]));
    }
    // Checks its own bounds, unlike half, and leaves `value` untouched on failure, so callers set
    // it to 0 beforehand.
    bool word(uint32_t at, uint32_t *value) const {
        if (at > bytes_.size() || bytes_.size() - at < 4) return false;
        const uint8_t *p = &bytes_[at];
        *value = bigEndian_ ? (uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3])
                            : (uint32_t{p[3]} << 24 | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0]);
        return true;
    }
    void putHalf(uint32_t at, uint16_t value) {
        uint8_t *p = &bytes_[at];
        p[bigEndian_ ? 0 : 1] = static_cast<uint8_t>(value >> 8);
        p[bigEndian_ ? 1 : 0] = static_cast<uint8_t>(value);
    }
    void putWord(uint32_t at, uint32_t value) {
        // Byte i counts from the most significant. 4000 (0x0FA0) becomes 00 00 0F A0 in big-endian
        // order and A0 0F 00 00 in little-endian order.
        for (int i = 0; i < 4; ++i) bytes_[at + (bigEndian_ ? i : 3 - i)] = static_cast<uint8_t>(value >> (24 - 8 * i));
    }

    // An entry that holds one SHORT or LONG: its type and count are checked,
    // and a SHORT that cannot hold the value becomes a LONG (both fit in the
    // entry's four value bytes).
    bool setCount(uint32_t entry, uint32_t value) {
        const uint16_t type = half(entry + 2);
        uint32_t count = 0;
        word(entry + 4, &count);
        if (count != 1 || (type != kTypeShort && type != kTypeLong)) return false;
        // A SHORT sits in the first two of the four value bytes in either byte order, so it is
        // written at entry + 8, not + 10.
        if (type == kTypeShort && value <= 0xffff) {
            putHalf(entry + 8, static_cast<uint16_t>(value));
            return true;
        }
        // Reached by entries that are LONG already, for which this changes nothing, and by a SHORT
        // given a value such as 70000, which is over 65535.
        putHalf(entry + 2, kTypeLong);
        putWord(entry + 8, value);
        return true;
    }

private:
    std::vector<uint8_t> &bytes_;
    bool bigEndian_ = false;
};

// Carries the new size into both passes of editIfd, and the Exif IFD's offset from the first pass
// to the second.
struct Edit {
    uint32_t width, height;
    bool sawExifIfd = false;
    uint32_t exifIfd = 0;
};

bool editIfd(TiffBlock &tiff, uint32_t offset, bool isExifIfd, Edit &edit, std::string *problem) {
    uint32_t first = 0, count = 0;
    if (!tiff.entries(offset, &first, &count)) {
        *problem = isExifIfd ? "its Exif IFD lies outside it" : "its first IFD lies outside it";
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        // An entry is 12 bytes: tag at 0, type at 2, count at 4, and at 8 the value or its offset.
        const uint32_t entry = first + 12 * i;
        const uint16_t tag = tiff.half(entry);
        const uint16_t type = tiff.half(entry + 2);
        bool ok = true;
        if (!isExifIfd && tag == kTagOrientation) {
            uint32_t n = 0;
            tiff.word(entry + 4, &n);
            ok = type == kTypeShort && n == 1;
            if (ok) tiff.putHalf(entry + 8, 1);
        } else if (!isExifIfd && (tag == kTagImageWidth || tag == kTagImageLength)) {
            ok = tiff.setCount(entry, tag == kTagImageWidth ? edit.width : edit.height);
        } else if (isExifIfd && (tag == kTagPixelXDimension || tag == kTagPixelYDimension)) {
            ok = tiff.setCount(entry, tag == kTagPixelXDimension ? edit.width : edit.height);
        } else if (!isExifIfd && tag == kTagExifIfd) {
            uint32_t n = 0;
            tiff.word(entry + 4, &n);
            // The offset is only stored here; entries() checks it when the second pass starts.
            ok = (type == kTypeLong || type == kTypeIfd) && n == 1 && tiff.word(entry + 8, &edit.exifIfd);
            edit.sawExifIfd = ok;
        }
        // One bad entry ends the whole update. Entries edited before it do no harm, as they are in
        // the caller's working copy.
        if (!ok) {
            char text[80];
            snprintf(text, sizeof text, "its tag 0x%04X has an unexpected type or count", tag);
            *problem = text;
            return false;
        }
    }
    return true;
}

}  // namespace

bool updateExifForNewPixels(std::vector<uint8_t> &exif, uint32_t width, uint32_t height, std::string *problem) {
    // TiffBlock keeps a reference to this copy and writes through it, so `exif` stays as it was on
    // every early return.
    std::vector<uint8_t> edited = exif;
    TiffBlock tiff(edited);
    uint32_t firstIfd = 0;
    if (!tiff.readHeader(&firstIfd)) {
        *problem = "it has no TIFF header";
        return false;
    }
    Edit edit{width, height};
    if (!editIfd(tiff, firstIfd, false, edit, problem)) return false;
    // A block without an Exif IFD is still valid; the update then ends with the first IFD.
    if (edit.sawExifIfd && !editIfd(tiff, edit.exifIfd, true, edit, problem)) return false;
    exif.swap(edited);
    return true;
}

int32_t exifOrientation(const std::vector<uint8_t> &exif) {
    // TiffBlock takes a non-const reference, so even this read-only walk needs a copy.
    std::vector<uint8_t> copy = exif;
    TiffBlock tiff(copy);
    uint32_t offset = 0, first = 0, count = 0;
    if (!tiff.readHeader(&offset) || !tiff.entries(offset, &first, &count)) return 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t entry = first + 12 * i;
        // The first matching SHORT wins, and its value is returned as stored, without a check that
        // it lies in 1 to 8.
        if (tiff.half(entry) == kTagOrientation && tiff.half(entry + 2) == kTypeShort) return tiff.half(entry + 8);
    }
    return 0;
}

void dropExifPrefix(std::vector<uint8_t> &exif) {
    if (exif.size() >= sizeof kExifPrefix && memcmp(exif.data(), kExifPrefix, sizeof kExifPrefix) == 0)
        exif.erase(exif.begin(), exif.begin() + sizeof kExifPrefix);
}

void swapResolutionAxes(Resolution &resolution) {
    const uint32_t x = resolution.x;
    resolution.x = resolution.y;
    resolution.y = x;
}

}  // namespace rawtransform
