// The Photoshop resources of JPEG APP13 markers, where the IPTC record of a
// photograph lives. The tool keeps that record (and its digest) JPEG to
// JPEG; the other resources (thumbnails, resolution, slices) describe
// pixels that have changed and are left out.
#ifndef RAWTRANSFORM_TOOL_PHOTOSHOP_RESOURCES_H
#define RAWTRANSFORM_TOOL_PHOTOSHOP_RESOURCES_H

#include <stddef.h>
#include <stdint.h>

#include <vector>

namespace rawtransform {

// An APP13 marker holds resources after this signature and its NUL (14 bytes).
extern const char kPhotoshopSignature[14];

// The resource blocks of the IPTC record (0x0404) and its digest (0x0425),
// byte for byte, from the joined resources; `others` counts what is left
// out. False when the resources are not well formed (a block running past
// the end); nothing is then kept.
bool iptcResourcesOf(const std::vector<uint8_t> &resources, std::vector<uint8_t> *kept, size_t *others);

// The APP13 markers' bodies that hold `resources`, each signature first.
std::vector<std::vector<uint8_t>> photoshopMarkers(const std::vector<uint8_t> &resources);

}  // namespace rawtransform

#endif
