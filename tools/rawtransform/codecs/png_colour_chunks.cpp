/*
 * Moves colour information between PNG chunk bodies and Metadata. A body read in is checked by its
 * type, and its values are stored only once the checks pass, a profile being decompressed first.
 * On the way out, the fields that are set become bodies again. Numbers pass as big-endian words
 * both ways, so they come back unchanged.
 */
#include "tools/rawtransform/codecs/png_colour_chunks.h"

#include <string.h>
#include <zlib.h>

namespace rawtransform {

const uint8_t kColourChunkNames[20] = {'g', 'A', 'M', 'A', 0, 'c', 'H', 'R', 'M', 0,
                                       's', 'R', 'G', 'B', 0, 'i', 'C', 'C', 'P', 0};

namespace {

// A profile larger than this is refused: JPEG's markers hold about 16 MB.
constexpr size_t kMaxProfileBytes = size_t{16} << 20;

// The bytes are widened to unsigned before the shifts, so a top byte of 128 or more does not
// overflow an int. The bytes 0, 0, 177, 143 give 177 * 256 + 143 = 45455.
int32_t wordAt(const uint8_t *p) {
    return static_cast<int32_t>((uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3]);
}

void putWord(std::vector<uint8_t> &out, int32_t value) {
    const uint32_t v = static_cast<uint32_t>(value);
    const uint8_t bytes[4] = {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
                              static_cast<uint8_t>(v)};
    out.insert(out.end(), bytes, bytes + 4);
}

bool inflateProfile(const uint8_t *data, size_t size, std::vector<uint8_t> *out) {
    z_stream z;
    memset(&z, 0, sizeof z);
    if (inflateInit(&z) != Z_OK) return false;
    z.next_in = const_cast<Bytef *>(data);
    z.avail_in = static_cast<uInt>(size);
    int result = Z_OK;
    // Each round offers 64 KiB of new space, then cuts the vector back to what inflate filled. A
    // stream that reaches the size limit before its end leaves Z_OK here, which the return below
    // counts as failure.
    while (result == Z_OK && out->size() < kMaxProfileBytes) {
        const size_t done = out->size();
        out->resize(done + 65536);
        z.next_out = out->data() + done;
        z.avail_out = 65536;
        result = inflate(&z, Z_NO_FLUSH);
        out->resize(done + 65536 - z.avail_out);
        if (result == Z_BUF_ERROR && z.avail_in == 0) break;  // the stream stops short
    }
    inflateEnd(&z);
    return result == Z_STREAM_END;
}

bool deflateProfile(const std::vector<uint8_t> &profile, std::vector<uint8_t> *out) {
    // The worst case, so one call has room enough; compress2 then sets length to the bytes used.
    // Output starts at the old end, as the caller has already put the name and method there.
    uLongf length = compressBound(static_cast<uLong>(profile.size()));
    const size_t start = out->size();
    out->resize(start + length);
    if (compress2(out->data() + start, &length, profile.data(), static_cast<uLong>(profile.size()), 9) != Z_OK)
        return false;
    out->resize(start + length);
    return true;
}

// iCCP: a name of 1 to 79 Latin-1 characters, NUL, compression method 0,
// the zlib stream of the profile.
bool takeProfile(const uint8_t *body, size_t size, Metadata *m, std::string *problem) {
    // 80 bytes hold the longest name and its NUL. The size test below must come before nul[1], as
    // it shows that the method byte exists.
    const uint8_t *nul = static_cast<const uint8_t *>(memchr(body, 0, size < 80 ? size : 80));
    if (nul == nullptr || nul == body || static_cast<size_t>(nul - body) + 2 > size || nul[1] != 0) {
        *problem = "its iCCP chunk is not well formed";
        return false;
    }
    // Kept apart from m until it is complete, so that a failure leaves m as it was.
    std::vector<uint8_t> profile;
    const size_t header = static_cast<size_t>(nul - body) + 2;
    if (!inflateProfile(body + header, size - header, &profile) || profile.empty()) {
        *problem = "the colour profile in its iCCP chunk cannot be decompressed";
        return false;
    }
    m->iccName.assign(reinterpret_cast<const char *>(body), static_cast<size_t>(nul - body));
    m->iccProfile.swap(profile);
    return true;
}

}  // namespace

bool takeColourChunk(const char type[4], const uint8_t *body, size_t size, Metadata *m, std::string *problem) {
    const std::string name(type, 4);
    if (name == "gAMA") {
        if (m->hasGamma) return true;
        // The size is tested first, since wordAt reads four bytes regardless. Zero is refused, and
        // so is a value with its top bit set, which turns negative.
        if (size != 4 || wordAt(body) <= 0) {
            *problem = "its gAMA chunk is not well formed";
            return false;
        }
        m->hasGamma = true;
        m->gamma = wordAt(body);
    } else if (name == "cHRM") {
        if (m->hasChromaticities) return true;
        if (size != 32) {
            *problem = "its cHRM chunk is not well formed";
            return false;
        }
        m->hasChromaticities = true;
        for (int i = 0; i < 8; ++i) m->chromaticities[i] = wordAt(body + 4 * i);
    } else if (name == "sRGB") {
        if (m->hasSrgb) return true;
        if (size != 1 || body[0] > 3) {
            *problem = "its sRGB chunk is not well formed";
            return false;
        }
        m->hasSrgb = true;
        m->srgbIntent = body[0];
    } else if (name == "iCCP") {
        // takeProfile refuses an empty profile, so a non-empty one shows that an iCCP chunk was
        // already taken.
        return !m->iccProfile.empty() || takeProfile(body, size, m, problem);
    }
    return true;
}

std::vector<ChunkBody> colourChunksOf(const Metadata &m) {
    std::vector<ChunkBody> chunks;
    // The reference points into the last element, and another add may move the elements, so each
    // body is filled before the next call.
    const auto add = [&chunks](const char *type) -> std::vector<uint8_t> & {
        chunks.emplace_back();
        memcpy(chunks.back().type, type, 5);
        return chunks.back().body;
    };
    if (m.hasGamma) putWord(add("gAMA"), m.gamma);
    if (m.hasChromaticities) {
        std::vector<uint8_t> &body = add("cHRM");
        for (int i = 0; i < 8; ++i) putWord(body, m.chromaticities[i]);
    }
    if (m.hasSrgb) add("sRGB").push_back(static_cast<uint8_t>(m.srgbIntent));
    if (!m.iccProfile.empty()) {
        // A JPEG's profile has no name; PNG needs one.
        const std::string name = m.iccName.empty() || m.iccName.size() > 79 ? "ICC profile" : m.iccName;
        std::vector<uint8_t> &body = add("iCCP");
        body.assign(name.begin(), name.end());
        body.push_back(0);
        body.push_back(0);  // zlib
        if (!deflateProfile(m.iccProfile, &body)) chunks.pop_back();
    }
    return chunks;
}

}  // namespace rawtransform
