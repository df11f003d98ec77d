// The metadata of IN brought up to date with OUT's pixels: the size,
// orientation and resolution that EXIF, XMP, JFIF and pHYs state, and what
// no longer describes the picture (a thumbnail that was not moved with it,
// Photoshop's resources that place things on the pixels) left out.
#ifndef RAWTRANSFORM_TOOL_METADATA_UPDATE_H
#define RAWTRANSFORM_TOOL_METADATA_UPDATE_H

#include <stdint.h>

#include <string>
#include <vector>

#include "tools/rawtransform/metadata/metadata.h"

namespace rawtransform {

struct PixelChange {
    uint32_t width = 0, height = 0;  // OUT's
    bool quarterTurn = false;        // OUT's stored pixels are IN's turned by a quarter
    bool keepOrientation = false;    // the orientation tags are left as they are
    bool exifOrientation = false;    // IN's EXIF states an Orientation, the one the tool follows
    // The EXIF thumbnail was moved as the picture was (it is kept); else
    // why it could not be, for the note that it is left out (empty: it
    // shows the picture before the change).
    bool thumbnailMoved = false;
    std::string thumbnailProblem;
};

// A line for standard error: a warning (something left out or changed) or
// a note, about IN or about OUT.
struct MetadataMessage {
    bool warning = true;
    bool aboutInput = false;
    std::string text;
};

std::vector<MetadataMessage> updateMetadataForNewPixels(Metadata &m, const PixelChange &change, bool jpegOut);

}  // namespace rawtransform

#endif
