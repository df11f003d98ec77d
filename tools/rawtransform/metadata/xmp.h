// XMP packets: where JPEG and PNG keep them, and the few values the tool
// brings up to date when the pixels change (orientation, size, resolution),
// edited in the packet's own text so that everything else stays as written.
#ifndef RAWTRANSFORM_TOOL_XMP_H
#define RAWTRANSFORM_TOOL_XMP_H

#include <stddef.h>
#include <stdint.h>

#include <string>

namespace rawtransform {

// A JPEG APP1 marker holds XMP after this namespace and its NUL (29 bytes).
extern const char kXmpJpegNamespace[29];
// The largest packet one APP1 marker holds beside the namespace, as the XMP
// rules count it (the marker's own four bytes included in its 65535).
constexpr size_t kXmpJpegPacketLimit = 65502;
// Extended XMP, the part of a packet too large for one marker, is in APP1
// markers after this namespace and its NUL (35 bytes).
extern const char kXmpJpegExtensionNamespace[35];
// The iTXt keyword of XMP in a PNG file.
extern const char kXmpPngKeyword[];

struct XmpChanges {
    uint32_t width = 0, height = 0;
    bool keepOrientation = false;  // tiff:Orientation is left as it is (else it becomes 1)
    bool quarterTurn = false;      // tiff:XResolution and tiff:YResolution swap
};

// Rewrites the values the packet states, as attributes (tiff:Orientation="6")
// or as elements of plain text (<tiff:Orientation>6</tiff:Orientation>),
// under whatever prefix the packet binds to the TIFF and EXIF namespaces:
// tiff:Orientation, tiff:ImageWidth, tiff:ImageLength, exif:PixelXDimension,
// exif:PixelYDimension, tiff:XResolution and tiff:YResolution. A value it
// does not state is not added.
void updateXmpForNewPixels(std::string &packet, const XmpChanges &changes);

}  // namespace rawtransform

#endif
