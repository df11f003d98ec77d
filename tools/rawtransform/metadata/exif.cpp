#include "tools/rawtransform/metadata/exif.h"

#include <stdio.h>
#include <string.h>

namespace rawtransform {

const uint8_t kExifPrefix[6] = {'E', 'x', 'i', 'f', 0, 0};

namespace {

enum : uint16_t {
    kTagImageWidth = 0x0100,
    kTagImageLength = 0x0101,
    kTagOrientation = 0x0112,
    kTagXResolution = 0x011a,
    kTagYResolution = 0x011b,
    kTagSubIfds = 0x014a,
    kTagThumbnailOffset = 0x0201,
    kTagThumbnailLength = 0x0202,
    kTagExifIfd = 0x8769,
    kTagGpsIfd = 0x8825,
    kTagPixelXDimension = 0xa002,
    kTagPixelYDimension = 0xa003,
    kTagInteropIfd = 0xa005,
};
enum : uint16_t { kTypeShort = 3, kTypeLong = 4, kTypeRational = 5, kTypeIfd = 13 };

// Bytes of one value of each TIFF type (1 BYTE to 13 IFD); 0 for a type
// this code does not know, whose values it cannot place.
uint32_t typeSize(uint16_t type) {
    static const uint8_t sizes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4};
    return type < sizeof sizes ? sizes[type] : 0;
}

// The TIFF structure inside an EXIF block, every access checked against its
// end: a damaged block can only be refused, never read or written past.
class TiffBlock {
public:
    explicit TiffBlock(std::vector<uint8_t> &bytes) : bytes_(bytes) {}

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
        if (offset < 8 || offset > bytes_.size() || bytes_.size() - offset < 2) return false;
        *count = half(offset);
        *first = offset + 2;
        return (bytes_.size() - *first) / 12 >= *count;
    }

    uint16_t half(uint32_t at) const {
        const uint8_t *p = &bytes_[at];
        return static_cast<uint16_t>(bigEndian_ ? (p[0] << 8 | p[1]) : (p[1] << 8 | p[0]));
    }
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
        if (type == kTypeShort && value <= 0xffff) {
            putHalf(entry + 8, static_cast<uint16_t>(value));
            return true;
        }
        putHalf(entry + 2, kTypeLong);
        putWord(entry + 8, value);
        return true;
    }

private:
    std::vector<uint8_t> &bytes_;
    bool bigEndian_ = false;
};

struct Edit {
    uint32_t width, height;
    ExifChanges changes;
    bool sawExifIfd = false;
    uint32_t exifIfd = 0;
    uint32_t xResolution = 0, yResolution = 0;  // their entries in IFD0, 0 when absent
    uint32_t nextIfdAt = 0;                     // where IFD0 links IFD1, 0 when the block ends first
    uint64_t ifd0Begin = 0, ifd0End = 0;        // IFD0's entries and link
};

bool isOneOf(uint16_t type, uint32_t count, uint16_t a, uint16_t b) { return count == 1 && (type == a || type == b); }

bool editIfd(TiffBlock &tiff, uint32_t offset, bool isExifIfd, Edit &edit, std::string *problem) {
    uint32_t first = 0, count = 0;
    if (!tiff.entries(offset, &first, &count)) {
        *problem = isExifIfd ? "its Exif IFD lies outside it" : "its first IFD lies outside it";
        return false;
    }
    // Each IFD is edited in its own bytes: one that shares IFD0's would be
    // changed by the edits of both.
    const uint64_t end = uint64_t{first} + 12ull * count + 4;
    if (isExifIfd && offset < edit.ifd0End && end > edit.ifd0Begin) {
        *problem = "its Exif IFD overlaps its first IFD";
        return false;
    }
    if (!isExifIfd) edit.ifd0Begin = offset, edit.ifd0End = end;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t entry = first + 12 * i;
        const uint16_t tag = tiff.half(entry);
        const uint16_t type = tiff.half(entry + 2);
        uint32_t n = 0;
        tiff.word(entry + 4, &n);
        bool ok = true;
        if (!isExifIfd && tag == kTagOrientation) {
            ok = type == kTypeShort && n == 1;
            if (ok && !edit.changes.keepOrientation) tiff.putHalf(entry + 8, 1);
        } else if (!isExifIfd && (tag == kTagImageWidth || tag == kTagImageLength)) {
            ok = tiff.setCount(entry, tag == kTagImageWidth ? edit.width : edit.height);
        } else if (!isExifIfd && (tag == kTagXResolution || tag == kTagYResolution)) {
            ok = type == kTypeRational && n == 1;
            (tag == kTagXResolution ? edit.xResolution : edit.yResolution) = entry;
        } else if (isExifIfd && (tag == kTagPixelXDimension || tag == kTagPixelYDimension)) {
            ok = tiff.setCount(entry, tag == kTagPixelXDimension ? edit.width : edit.height);
        } else if (!isExifIfd && tag == kTagExifIfd) {
            ok = isOneOf(type, n, kTypeLong, kTypeIfd) && tiff.word(entry + 8, &edit.exifIfd);
            edit.sawExifIfd = ok;
        }
        if (!ok) {
            char text[80];
            snprintf(text, sizeof text, "its tag 0x%04X has an unexpected type or count", tag);
            *problem = text;
            return false;
        }
    }
    uint32_t next = 0;
    if (!isExifIfd && tiff.word(first + 12 * count, &next)) edit.nextIfdAt = first + 12 * count;
    return true;
}

// The resolutions are RATIONALs outside their entries: swapping the two
// entries' offsets swaps the values.
void swapResolutions(TiffBlock &tiff, const Edit &edit) {
    if (edit.xResolution == 0 || edit.yResolution == 0) return;
    uint32_t x = 0, y = 0;
    tiff.word(edit.xResolution + 8, &x);
    tiff.word(edit.yResolution + 8, &y);
    tiff.putWord(edit.xResolution + 8, y);
    tiff.putWord(edit.yResolution + 8, x);
}

// Where an IFD and the values it keeps outside its entries lie: [low, high).
struct Extent {
    uint64_t low = UINT64_MAX, high = 0;
    void add(uint64_t from, uint64_t to) {
        low = from < low ? from : low;
        high = to > high ? to : high;
    }
};

// Adds the IFD at `offset` to `extent`, and queues the IFDs it links
// (Exif, GPS, Interoperability). False when something in it cannot be
// placed: an unknown type, or SubIFDs, whose structures this code does not
// follow.
bool addIfdExtent(const TiffBlock &tiff, uint32_t offset, Extent &extent, std::vector<uint32_t> &queue,
                  uint32_t *thumbnail, uint32_t *thumbnailLength) {
    uint32_t first = 0, count = 0;
    if (!tiff.entries(offset, &first, &count)) return false;
    extent.add(offset, uint64_t{first} + 12ull * count + 4);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t entry = first + 12 * i;
        const uint16_t tag = tiff.half(entry), type = tiff.half(entry + 2);
        uint32_t n = 0, value = 0;
        tiff.word(entry + 4, &n);
        tiff.word(entry + 8, &value);
        if (tag == kTagSubIfds || typeSize(type) == 0) return false;
        const uint64_t size = uint64_t{n} * typeSize(type);
        if (size > 4) extent.add(value, value + size);
        const bool link = isOneOf(type, n, kTypeLong, kTypeIfd);
        if (link && (tag == kTagExifIfd || tag == kTagGpsIfd || tag == kTagInteropIfd)) queue.push_back(value);
        if (link && tag == kTagThumbnailOffset) *thumbnail = value;
        if (link && tag == kTagThumbnailLength) *thumbnailLength = value;
    }
    return true;
}

// The size the block keeps once IFD1 is unlinked: up to where IFD1 and its
// thumbnail begin, when they lie after everything else; else all of it.
size_t sizeWithoutThumbnail(const TiffBlock &tiff, size_t size, uint32_t firstIfd, uint32_t ifd1) {
    Extent kept, dropped;
    kept.add(0, 8);
    std::vector<uint32_t> queue = {firstIfd};
    uint32_t unused = 0, thumbnail = 0, thumbnailLength = 0;
    // A chain of links is at most IFD0, Exif, Interoperability and GPS; a
    // longer one loops.
    for (size_t i = 0; i < queue.size(); ++i) {
        if (i >= 4 || !addIfdExtent(tiff, queue[i], kept, queue, &unused, &unused)) return size;
    }
    std::vector<uint32_t> none;
    if (!addIfdExtent(tiff, ifd1, dropped, none, &thumbnail, &thumbnailLength) || !none.empty()) return size;
    if (thumbnailLength > 0) dropped.add(thumbnail, uint64_t{thumbnail} + thumbnailLength);
    if (dropped.low < kept.high || dropped.high > size) return size;
    return static_cast<size_t>(dropped.low);
}

// IFD1 and the entries of its JPEG thumbnail (JPEGInterchangeFormat and
// its length, each one LONG or SHORT), the thumbnail inside the block.
struct ThumbnailEntries {
    uint32_t ifd1 = 0, offsetEntry = 0, lengthEntry = 0;
    uint32_t offset = 0, length = 0;
};

bool findThumbnail(TiffBlock &tiff, size_t size, ThumbnailEntries *found) {
    uint32_t firstIfd = 0, first = 0, count = 0;
    if (!tiff.readHeader(&firstIfd) || !tiff.entries(firstIfd, &first, &count)) return false;
    if (!tiff.word(first + 12 * count, &found->ifd1) || found->ifd1 == 0) return false;
    if (!tiff.entries(found->ifd1, &first, &count)) return false;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t entry = first + 12 * i;
        const uint16_t tag = tiff.half(entry), type = tiff.half(entry + 2);
        uint32_t n = 0, value = 0;
        tiff.word(entry + 4, &n);
        if (!isOneOf(type, n, kTypeLong, kTypeShort)) continue;
        if (type == kTypeShort) {
            value = tiff.half(entry + 8);
        } else {
            tiff.word(entry + 8, &value);
        }
        if (tag == kTagThumbnailOffset) found->offsetEntry = entry, found->offset = value;
        if (tag == kTagThumbnailLength) found->lengthEntry = entry, found->length = value;
    }
    return found->offsetEntry != 0 && found->lengthEntry != 0 && found->length > 0 && found->offset >= 8 &&
           found->offset <= size && size - found->offset >= found->length;
}

// IFD1's own size and resolution entries, brought to the new thumbnail's.
void updateThumbnailIfd(TiffBlock &tiff, uint32_t ifd1, uint32_t width, uint32_t height, bool quarterTurn) {
    uint32_t first = 0, count = 0;
    tiff.entries(ifd1, &first, &count);
    Edit edit{width, height, ExifChanges()};
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t entry = first + 12 * i;
        const uint16_t tag = tiff.half(entry), type = tiff.half(entry + 2);
        uint32_t n = 0;
        tiff.word(entry + 4, &n);
        if (tag == kTagImageWidth || tag == kTagImageLength) tiff.setCount(entry, tag == kTagImageWidth ? width : height);
        if ((tag == kTagXResolution || tag == kTagYResolution) && type == kTypeRational && n == 1)
            (tag == kTagXResolution ? edit.xResolution : edit.yResolution) = entry;
    }
    if (quarterTurn) swapResolutions(tiff, edit);
}

}  // namespace

bool exifThumbnail(const std::vector<uint8_t> &exif, std::vector<uint8_t> *jpeg) {
    std::vector<uint8_t> copy = exif;
    TiffBlock tiff(copy);
    ThumbnailEntries found;
    if (!findThumbnail(tiff, copy.size(), &found)) return false;
    jpeg->assign(exif.begin() + found.offset, exif.begin() + found.offset + found.length);
    return true;
}

bool replaceExifThumbnail(std::vector<uint8_t> &exif, const std::vector<uint8_t> &jpeg, uint32_t width,
                          uint32_t height, bool quarterTurn, size_t limit) {
    std::vector<uint8_t> edited = exif;
    TiffBlock tiff(edited);
    ThumbnailEntries found;
    if (!findThumbnail(tiff, edited.size(), &found)) return false;
    // The old bytes are reused only where nothing follows them.
    if (uint64_t{found.offset} + found.length == edited.size()) edited.resize(found.offset);
    if (edited.size() % 2 != 0) edited.push_back(0);
    const size_t offset = edited.size();
    if (offset > limit || limit - offset < jpeg.size()) return false;
    edited.insert(edited.end(), jpeg.begin(), jpeg.end());
    tiff.setCount(found.offsetEntry, static_cast<uint32_t>(offset));
    tiff.setCount(found.lengthEntry, static_cast<uint32_t>(jpeg.size()));
    updateThumbnailIfd(tiff, found.ifd1, width, height, quarterTurn);
    exif.swap(edited);
    return true;
}

bool updateExifForNewPixels(std::vector<uint8_t> &exif, uint32_t width, uint32_t height, std::string *problem,
                            const ExifChanges &changes, bool *thumbnailDropped) {
    if (thumbnailDropped != nullptr) *thumbnailDropped = false;
    std::vector<uint8_t> edited = exif;
    TiffBlock tiff(edited);
    uint32_t firstIfd = 0;
    if (!tiff.readHeader(&firstIfd)) {
        *problem = "it has no TIFF header";
        return false;
    }
    Edit edit{width, height, changes};
    if (!editIfd(tiff, firstIfd, false, edit, problem)) return false;
    if (edit.sawExifIfd && !editIfd(tiff, edit.exifIfd, true, edit, problem)) return false;
    if (changes.quarterTurn) swapResolutions(tiff, edit);
    uint32_t ifd1 = 0;
    if (!changes.keepThumbnail && edit.nextIfdAt != 0 && tiff.word(edit.nextIfdAt, &ifd1) && ifd1 != 0) {
        tiff.putWord(edit.nextIfdAt, 0);
        edited.resize(sizeWithoutThumbnail(tiff, edited.size(), firstIfd, ifd1));
        if (thumbnailDropped != nullptr) *thumbnailDropped = true;
    }
    exif.swap(edited);
    return true;
}

int32_t exifOrientation(const std::vector<uint8_t> &exif) {
    std::vector<uint8_t> copy = exif;
    TiffBlock tiff(copy);
    uint32_t offset = 0, first = 0, count = 0;
    if (!tiff.readHeader(&offset) || !tiff.entries(offset, &first, &count)) return 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t entry = first + 12 * i;
        if (tiff.half(entry) == kTagOrientation && tiff.half(entry + 2) == kTypeShort) return tiff.half(entry + 8);
    }
    return 0;
}

void dropExifPrefix(std::vector<uint8_t> &exif) {
    if (exif.size() >= sizeof kExifPrefix && memcmp(exif.data(), kExifPrefix, sizeof kExifPrefix) == 0)
        exif.erase(exif.begin(), exif.begin() + sizeof kExifPrefix);
}

}  // namespace rawtransform
