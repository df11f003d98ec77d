// libFuzzer target: the rawtransform tool's readers of metadata from a
// file, which are all untrusted bytes: EXIF blocks brought up to date,
// XMP packets edited, Photoshop resources filtered, JPEG markers taken.
//
// Beyond not reading or writing outside any block (the sanitizers watch),
// a block the EXIF update accepted must be accepted again, with nothing
// left to drop, and an XMP update without a quarter turn must leave its
// own result unchanged.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "tools/rawtransform/codecs/png_raw_profile.h"
#include "tools/rawtransform/metadata/exif.h"
#include "tools/rawtransform/metadata/jpeg_metadata.h"
#include "tools/rawtransform/metadata/metadata.h"
#include "tools/rawtransform/metadata/photoshop_resources.h"
#include "tools/rawtransform/metadata/xmp.h"

namespace {

[[noreturn]] void fail(const char *what) {
    fprintf(stderr, "metadata_fuzzer: %s\n", what);
    abort();
}

void fuzzExif(const std::vector<uint8_t> &bytes, uint8_t flags) {
    rawtransform::exifOrientation(bytes);
    std::vector<uint8_t> thumbnail;
    if (rawtransform::exifThumbnail(bytes, &thumbnail)) {
        std::vector<uint8_t> replaced = bytes;
        const std::vector<uint8_t> small = {0xff, 0xd8, 1, 2, 3};
        if (rawtransform::replaceExifThumbnail(replaced, small, 2, 1, (flags & 2) != 0, 65527) &&
            (!rawtransform::exifThumbnail(replaced, &thumbnail) || thumbnail != small))
            fail("a replaced thumbnail is not the one put in");
    }
    std::vector<uint8_t> block = bytes;
    rawtransform::ExifChanges changes;
    changes.keepOrientation = (flags & 1) != 0;
    changes.quarterTurn = (flags & 2) != 0;
    std::string problem;
    bool dropped = false;
    const uint32_t width = flags & 4 ? 70000 : 3;
    if (!rawtransform::updateExifForNewPixels(block, width, 5, &problem, changes, &dropped)) {
        if (block != bytes) fail("a refused block was changed");
        return;
    }
    if (block.size() > bytes.size()) fail("the EXIF block grew");
    if (!rawtransform::updateExifForNewPixels(block, width, 5, &problem, changes, &dropped)) fail("an updated block was refused");
    if (dropped) fail("a thumbnail was dropped twice");
}

void fuzzXmp(const std::vector<uint8_t> &bytes, uint8_t flags) {
    std::string packet(bytes.begin(), bytes.end());
    rawtransform::XmpChanges changes;
    changes.width = 123;
    changes.height = 45;
    changes.keepOrientation = (flags & 1) != 0;
    changes.quarterTurn = (flags & 2) != 0;
    // The same bytes as ImageMagick's raw profile text, whose bytes are then
    // the packet.
    std::vector<uint8_t> decoded;
    if ((flags & 4) != 0 && rawtransform::decodeRawProfile(packet, &decoded)) packet.assign(decoded.begin(), decoded.end());
    rawtransform::updateXmpForNewPixels(packet, changes);
    if (changes.quarterTurn) return;
    const std::string once = packet;
    rawtransform::updateXmpForNewPixels(packet, changes);
    if (packet != once) fail("a second XMP update changed the packet");
}

void fuzzPhotoshop(const std::vector<uint8_t> &bytes) {
    std::vector<uint8_t> kept;
    size_t others = 0;
    if (!rawtransform::resourcesForMovedPixels(bytes, false, &kept, &others)) return;
    std::vector<uint8_t> again;
    if (!rawtransform::resourcesForMovedPixels(kept, false, &again, &others) || again != kept || others != 0)
        fail("the kept resources are not kept whole");
    // Two quarter turns give the resolution back.
    std::vector<uint8_t> turned, back;
    if (!rawtransform::resourcesForMovedPixels(kept, true, &turned, &others) ||
        !rawtransform::resourcesForMovedPixels(turned, true, &back, &others) || back != kept)
        fail("two quarter turns did not give the resources back");
}

void fuzzMarkers(const std::vector<uint8_t> &bytes, uint8_t flags) {
    rawtransform::Metadata m;
    // The input as several markers: each byte of `flags` picks APP1 or APP13.
    const size_t third = bytes.size() / 3;
    const int codes[2] = {rawtransform::kJpegApp1, rawtransform::kJpegApp13};
    for (int i = 0; i < 3; ++i)
        rawtransform::takeMetadataMarker(codes[(flags >> i) & 1], bytes.data() + i * third,
                                         i == 2 ? bytes.size() - 2 * third : third, &m);
    std::vector<std::string> warnings;
    for (const rawtransform::JpegMarker &marker : rawtransform::metadataMarkers(m, &warnings))
        if (marker.body.size() > 65533) fail("a marker larger than JPEG allows");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    const uint8_t selector = data[0];
    const std::vector<uint8_t> bytes(data + 1, data + size);
    switch (selector & 3) {
    case 0: fuzzExif(bytes, selector >> 2); break;
    case 1: fuzzXmp(bytes, selector >> 2); break;
    case 2: fuzzPhotoshop(bytes); break;
    default: fuzzMarkers(bytes, selector >> 2); break;
    }
    return 0;
}
