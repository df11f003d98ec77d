// The Photoshop resources of JPEG APP13 markers, where the IPTC record of a
// photograph lives beside its copyright flag, its URL and the like. The
// tool keeps JPEG to JPEG every resource that says something of the file;
// those that hold the picture's geometry (thumbnails, slices, paths,
// guides) describe pixels that have moved and are left out.
#ifndef RAWTRANSFORM_TOOL_PHOTOSHOP_RESOURCES_H
#define RAWTRANSFORM_TOOL_PHOTOSHOP_RESOURCES_H

#include <stddef.h>
#include <stdint.h>

#include <vector>

namespace rawtransform {

// An APP13 marker holds resources after this signature and its NUL (14 bytes).
extern const char kPhotoshopSignature[14];

// The resource blocks of the joined resources that OUT keeps, byte for byte
// and in their order: all but those holding pixel positions, which
// `dropped` counts. After a quarter turn the resolution (0x03ED) has its
// horizontal and vertical halves swapped. False when the resources are not
// well formed (a block running past the end); nothing is then kept.
bool resourcesForMovedPixels(const std::vector<uint8_t> &resources, bool quarterTurn, std::vector<uint8_t> *kept,
                             size_t *dropped);

// The APP13 markers' bodies that hold `resources`, each signature first.
std::vector<std::vector<uint8_t>> photoshopMarkers(const std::vector<uint8_t> &resources);

}  // namespace rawtransform

#endif
