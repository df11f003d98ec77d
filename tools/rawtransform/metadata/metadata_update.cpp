/*
 * Edits one Metadata in place until it agrees with the pixels OUT will hold.
 * updateMetadataForNewPixels turns the resolution, then runs the EXIF, XMP and Photoshop steps in
 * a fixed order. Each step works on its own fields of m and appends to one shared message list, so
 * the caller gets the messages in that same order. A block that cannot be carried over is emptied
 * and reported, and the remaining steps still run.
 */
#include "tools/rawtransform/metadata/metadata_update.h"

#include "tools/rawtransform/metadata/exif.h"
#include "tools/rawtransform/metadata/photoshop_resources.h"
#include "tools/rawtransform/metadata/xmp.h"

namespace rawtransform {

namespace {

void updateExif(Metadata &m, const PixelChange &change, std::vector<MetadataMessage> &messages) {
    if (m.exif.empty()) return;
    ExifChanges changes;
    changes.keepOrientation = change.keepOrientation;
    changes.quarterTurn = change.quarterTurn;
    changes.keepThumbnail = change.thumbnailMoved;
    std::string problem;
    bool thumbnailDropped = false;
    // A false result costs OUT the whole block, with the reason quoted in a warning. A dropped
    // thumbnail alone is a note, and the rest of the EXIF stays.
    if (!updateExifForNewPixels(m.exif, change.width, change.height, &problem, changes, &thumbnailDropped)) {
        messages.push_back({true, true, "its EXIF block is damaged (" + problem + "); OUT gets none"});
        m.exif.clear();
    } else if (thumbnailDropped) {
        messages.push_back({false, true, "its EXIF thumbnail " +
                                             (change.thumbnailProblem.empty() ? std::string("shows the picture before the change")
                                                                              : change.thumbnailProblem) +
                                             "; OUT's EXIF has none"});
    }
}

void updateXmp(Metadata &m, const PixelChange &change, bool jpegOut, std::vector<MetadataMessage> &messages) {
    if (m.extendedXmpMarkers > 0)
        messages.push_back({true, true, "its extended XMP (" + std::to_string(m.extendedXmpMarkers) +
                                            " APP1 marker(s)) is left out; OUT keeps the main XMP packet"});
    if (m.xmp.empty()) return;
    XmpChanges changes;
    changes.width = change.width;
    changes.height = change.height;
    // XMP's orientation goes with EXIF's, which the tool follows: where EXIF
    // states none, nothing was applied, and XMP's tells a viewer that reads
    // it what it told of IN.
    changes.keepOrientation = change.keepOrientation || !change.exifOrientation;
    changes.quarterTurn = change.quarterTurn;
    updateXmpForNewPixels(m.xmp, changes);
    // Measured after the edit, since new values can change the length: a width going from 999 to
    // 1000 adds a byte. 65502 bytes still pass and 65503 lose the whole packet; a PNG OUT is not
    // held to this limit.
    if (jpegOut && m.xmp.size() > kXmpJpegPacketLimit) {
        messages.push_back({true, false, "the XMP packet (" + std::to_string(m.xmp.size()) +
                                             " bytes) is larger than one JPEG marker holds (" +
                                             std::to_string(kXmpJpegPacketLimit) + " bytes); it is left out"});
        m.xmp.clear();
    }
}

// Photoshop's resources JPEG to JPEG, but those that place something on
// the pixels; a PNG has no standard place for them.
void keepPhotoshopResources(Metadata &m, const PixelChange &change, bool jpegOut,
                            std::vector<MetadataMessage> &messages) {
    if (m.photoshopResources.empty()) return;
    std::vector<uint8_t> kept;
    size_t dropped = 0;
    if (!resourcesForMovedPixels(m.photoshopResources, change.quarterTurn, &kept, &dropped)) {
        messages.push_back({true, true, "its Photoshop resources (APP13) are damaged; OUT gets none of them"});
        // With both reset, the two tests below stay quiet and damaged resources give a single
        // warning.
        kept.clear();
        dropped = 0;
    }
    if (dropped > 0)
        messages.push_back({true, true, std::to_string(dropped) +
                                            " Photoshop resource(s) (APP13) place things on the pixels before the "
                                            "change (thumbnails, slices, paths, guides); they are left out, the "
                                            "others kept"});
    // Tests what survived the filter, so a file whose resources were all dropped gets just the
    // warning above.
    if (!jpegOut && !kept.empty()) {
        messages.push_back({true, false, "a PNG has no place for the IPTC record and the other Photoshop resources "
                                         "(JPEG APP13); they are left out"});
        kept.clear();
    }
    m.photoshopResources.swap(kept);
}

}  // namespace

std::vector<MetadataMessage> updateMetadataForNewPixels(Metadata &m, const PixelChange &change, bool jpegOut) {
    std::vector<MetadataMessage> messages;
    // A resolution of 300 by 72 becomes 72 by 300 after a quarter turn.
    if (change.quarterTurn) swapResolutionAxes(m.resolution);
    updateExif(m, change, messages);
    updateXmp(m, change, jpegOut, messages);
    keepPhotoshopResources(m, change, jpegOut, messages);
    return messages;
}

}  // namespace rawtransform
