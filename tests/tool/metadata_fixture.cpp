/*
 * Builds EXIF blocks from recipes and reads them back, and inserts and lists the marker segments
 * of a JPEG, all on byte vectors in memory. exifBytes works out each IFD's offset with ifdSize
 * before it writes anything, then appends header, IFDs and thumbnail through one BlockWriter, so
 * ifdSize and putIfd must agree on the layout to the byte. readExif goes the other way: a
 * BlockReader follows the offsets and checks them against the block's end.
 */
#include "tests/tool/metadata_fixture.h"

#include <string.h>

#include <algorithm>

namespace tooltest {

namespace {

// Appends numbers in the chosen byte order. The block starts at bytes[0], so bytes.size() is also
// the TIFF offset of whatever is appended next.
class BlockWriter {
public:
    explicit BlockWriter(bool bigEndian) : big_(bigEndian) {}
    void half(uint32_t v) {
        const uint8_t a = static_cast<uint8_t>(v >> 8), b = static_cast<uint8_t>(v);
        bytes.push_back(big_ ? a : b);
        bytes.push_back(big_ ? b : a);
    }
    // The halves swap as the bytes within them do: 8 becomes 00 00 00 08 in big-endian order and
    // 08 00 00 00 in little-endian.
    void word(uint32_t v) {
        half(big_ ? v >> 16 : v & 0xffff);
        half(big_ ? v & 0xffff : v >> 16);
    }
    std::vector<uint8_t> bytes;

private:
    bool big_;
};

size_t valueBytes(const TiffField &f) { return f.values.size() * (f.type == kShort ? 2 : 4); }
// A RATIONAL takes two entries of `values`, which count as one value of 8 bytes.
uint32_t countOf(const TiffField &f) { return static_cast<uint32_t>(f.type == kRational ? f.values.size() / 2 : f.values.size()); }

// An IFD with its values after it; its size.
size_t ifdSize(const std::vector<TiffField> &fields) {
    // 2 bytes of field count, 12 per field, 4 for the next IFD's offset; only values longer than 4
    // bytes need room of their own. One SHORT and one RATIONAL give 2 + 24 + 4 + 8 = 38.
    size_t size = 2 + 12 * fields.size() + 4;
    for (const TiffField &f : fields)
        if (valueBytes(f) > 4) size += valueBytes(f);
    return size;
}

void putValues(BlockWriter &w, const TiffField &f) {
    for (uint32_t v : f.values) {
        if (f.type == kShort) {
            w.half(v);
        } else {
            w.word(v);
        }
    }
}

void putIfd(BlockWriter &w, std::vector<TiffField> fields, uint32_t next) {
    // TIFF wants the fields in ascending order of tag. `fields` is a copy, so the caller's order
    // stays as it was.
    std::sort(fields.begin(), fields.end(), [](const TiffField &a, const TiffField &b) { return a.tag < b.tag; });
    // Where the first value too long for its field will land: just past this IFD's table. It moves
    // on by each such value's size.
    uint32_t data = static_cast<uint32_t>(w.bytes.size() + 2 + 12 * fields.size() + 4);
    w.half(static_cast<uint32_t>(fields.size()));
    for (const TiffField &f : fields) {
        w.half(f.tag);
        w.half(f.type);
        w.word(countOf(f));
        if (valueBytes(f) > 4) {
            w.word(data);
            data += static_cast<uint32_t>(valueBytes(f));
        } else {
            // A short value sits at the front of the 4 bytes, zeros after it: a big-endian SHORT 6
            // is 00 06 00 00.
            const size_t at = w.bytes.size();
            putValues(w, f);
            while (w.bytes.size() < at + 4) w.bytes.push_back(0);
        }
    }
    w.word(next);
    // The same order as in the loop above, or the offsets written there would point at other
    // fields' values.
    for (const TiffField &f : fields)
        if (valueBytes(f) > 4) putValues(w, f);
}

// half and word index without a check of their own, so readIfd calls fits for a range before
// reading it.
struct BlockReader {
    const std::vector<uint8_t> &b;
    bool big;
    // Compares `at` first, so that the subtraction cannot wrap below zero.
    bool fits(size_t at, size_t n) const { return at <= b.size() && b.size() - at >= n; }
    uint32_t half(size_t at) const { return big ? uint32_t{b[at]} << 8 | b[at + 1] : uint32_t{b[at + 1]} << 8 | b[at]; }
    uint32_t word(size_t at) const { return big ? half(at) << 16 | half(at + 2) : half(at + 2) << 16 | half(at); }

    // The fields of SHORT, LONG and RATIONAL type and the next IFD's offset.
    bool readIfd(uint32_t offset, std::map<uint16_t, std::vector<uint32_t>> *fields, uint32_t *next) const {
        if (!fits(offset, 2)) return false;
        const uint32_t count = half(offset);
        if (!fits(offset + 2, 12 * count + 4)) return false;
        for (uint32_t i = 0; i < count; ++i) {
            const size_t e = offset + 2 + 12 * i;
            const uint32_t type = half(e + 2), n = word(e + 4);
            const size_t size = type == kShort ? 2 : type == kLong ? 4 : type == kRational ? 8 : 0;
            // Fields of other types are passed over and do not make the read fail.
            if (size == 0) continue;
            // Up to 4 bytes of values stand in the field itself, 8 bytes into it; longer ones
            // stand at the offset found there.
            const size_t at = size * n <= 4 ? e + 8 : word(e + 8);
            if (!fits(at, size * n)) return false;
            std::vector<uint32_t> &values = (*fields)[static_cast<uint16_t>(half(e))];
            for (uint32_t k = 0; k < n * (type == kRational ? 2 : 1); ++k)
                values.push_back(type == kShort ? half(at + 2 * k) : word(at + 4 * k));
        }
        *next = word(offset + 2 + 12 * count);
        return true;
    }
};

}  // namespace

std::vector<uint8_t> exifBytes(const ExifRecipe &recipe) {
    std::vector<TiffField> ifd0 = recipe.ifd0;
    const uint32_t ifd0Offset = 8;
    // Added with a value of 0 so that ifdSize counts the field. The offset put in afterwards fits
    // in the field and leaves the size unchanged.
    if (!recipe.exif.empty()) ifd0.push_back({0x8769, kLong, {0}});
    const uint32_t exifOffset = static_cast<uint32_t>(ifd0Offset + ifdSize(ifd0));
    if (!recipe.exif.empty()) ifd0.back().values[0] = exifOffset;
    const uint32_t ifd1Offset = static_cast<uint32_t>(exifOffset + (recipe.exif.empty() ? 0 : ifdSize(recipe.exif)));
    std::vector<TiffField> ifd1 = {{0x0103, kShort, {6}}, {0x0201, kLong, {0}},
                                   {0x0202, kLong, {static_cast<uint32_t>(recipe.thumbnail.size())}}};
    // The thumbnail follows IFD1 directly. None of its three fields needs room outside the table,
    // so that is 2 + 36 + 4 = 42 bytes past ifd1Offset.
    ifd1[1].values[0] = static_cast<uint32_t>(ifd1Offset + ifdSize(ifd1));

    BlockWriter w(recipe.bigEndian);
    w.bytes = {static_cast<uint8_t>(recipe.bigEndian ? 'M' : 'I'), static_cast<uint8_t>(recipe.bigEndian ? 'M' : 'I')};
    w.half(42);
    w.word(ifd0Offset);
    putIfd(w, ifd0, recipe.thumbnail.empty() ? 0 : ifd1Offset);
    if (!recipe.exif.empty()) putIfd(w, recipe.exif, 0);
    if (!recipe.thumbnail.empty()) {
        putIfd(w, ifd1, 0);
        w.bytes.insert(w.bytes.end(), recipe.thumbnail.begin(), recipe.thumbnail.end());
    }
    return w.bytes;
}

ExifContents readExif(const std::vector<uint8_t> &block) {
    ExifContents c;
    if (block.size() < 8 || (block[0] != 'I' && block[0] != 'M')) return c;
    const BlockReader r{block, block[0] == 'M'};
    uint32_t next = 0, none = 0;
    // Each early return leaves `ok` false, though the maps may already hold some fields.
    if (!r.readIfd(r.word(4), &c.ifd0, &next)) return c;
    if (c.ifd0.count(0x8769) && !r.readIfd(c.ifd0[0x8769][0], &c.exif, &none)) return c;
    if (next != 0 && !r.readIfd(next, &c.ifd1, &none)) return c;
    c.ifd1Offset = next;
    c.size = block.size();
    c.ok = true;
    return c;
}

std::vector<uint8_t> withJpegMarkers(const std::vector<uint8_t> &jpeg, const JpegMarkers &markers) {
    // SOI, then the first marker: FF En, its length (counting itself), body.
    const size_t first = 4 + (size_t{jpeg[4]} << 8 | jpeg[5]);
    // `first` is the end of the first marker: 2 bytes of SOI, 2 of marker code, then the length. A
    // length of 16 gives 20.
    std::vector<uint8_t> out(jpeg.begin(), jpeg.begin() + first);
    for (const auto &m : markers) {
        // The length counts its own two bytes and is stored in 16 bits, so a body may have at most
        // 65533 bytes.
        const size_t length = m.second.size() + 2;
        out.insert(out.end(), {0xff, static_cast<uint8_t>(m.first), static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)});
        out.insert(out.end(), m.second.begin(), m.second.end());
    }
    out.insert(out.end(), jpeg.begin() + first, jpeg.end());
    return out;
}

JpegMarkers readJpegMarkers(const std::vector<uint8_t> &jpeg) {
    JpegMarkers markers;
    size_t at = 2;
    // Stops at 0xda, the start of scan, after which compressed image data follows.
    while (jpeg.size() - at >= 4 && jpeg[at] == 0xff && jpeg[at + 1] != 0xda) {
        const size_t length = size_t{jpeg[at + 2]} << 8 | jpeg[at + 3];
        // A length below 2 would not cover itself, and one past the end has no whole body; the
        // markers read so far are kept.
        if (length < 2 || jpeg.size() - at - 2 < length) break;
        markers.emplace_back(jpeg[at + 1], std::vector<uint8_t>(jpeg.begin() + at + 4, jpeg.begin() + at + 2 + length));
        at += 2 + length;
    }
    return markers;
}

std::vector<std::vector<uint8_t>> markerBodies(const JpegMarkers &markers, int code, const std::string &prefix) {
    std::vector<std::vector<uint8_t>> bodies;
    for (const auto &m : markers) {
        if (m.first == code && m.second.size() >= prefix.size() && memcmp(m.second.data(), prefix.data(), prefix.size()) == 0)
            bodies.emplace_back(m.second.begin() + prefix.size(), m.second.end());
    }
    return bodies;
}

std::vector<uint8_t> bytesOfText(const std::string &text) { return std::vector<uint8_t>(text.begin(), text.end()); }
std::string textOfBytes(const std::vector<uint8_t> &bytes) { return std::string(bytes.begin(), bytes.end()); }

}  // namespace tooltest
