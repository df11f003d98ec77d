/*
 * Works with RawBitmap objects through the host's entry points: it finds an object's record,
 * creates and constructs new bitmaps, and carries attributes from one record to another. The class
 * reference is shared by lookup and creation, and both it and the constructor address are asked
 * for again as long as the host has answered nil.
 */
#include "bitmap/raw_bitmap.h"

#include "plugin/host_entry_table.h"

namespace {

typedef void(RT_CDECL *RawBitmapConstructor)(HostObject self, HostObject srcBlock, int32_t width,
                                             int32_t height, int32_t rowBytes, int32_t format);

// Found on first successful use and kept until the library is unloaded.
HostClassRef gRawBitmapClass = nullptr;
RawBitmapConstructor gRawBitmapConstructor = nullptr;

HostClassRef rawBitmapClass() {
    if (gRawBitmapClass == nullptr) gRawBitmapClass = hostcall::pluginObjectType("RawBitmap");
    return gRawBitmapClass;
}

}  // namespace

RawBitmapRecord *rawBitmapRecordOf(HostObject bitmap) {
    if (bitmap == nullptr) return nullptr;
    HostClassRef classRef = rawBitmapClass();
    if (classRef == nullptr) return nullptr;
    return static_cast<RawBitmapRecord *>(hostcall::PluginGetPluginData(bitmap, classRef));
}

// The reference from CreateInstance passes to the caller on success. The constructor is looked up
// on an instance, so one has to exist before its address can be known.
HostObject createRawBitmap(int32_t width, int32_t height, int32_t format) {
    HostClassRef classRef = rawBitmapClass();
    if (classRef == nullptr) return nullptr;
    HostObject bitmap = hostcall::CreateInstance(classRef);
    if (bitmap == nullptr) return nullptr;
    if (gRawBitmapConstructor == nullptr) {
        gRawBitmapConstructor = reinterpret_cast<RawBitmapConstructor>(
            hostcall::REALLoadObjectMethod(bitmap, kRawBitmapConstructorDeclaration));
    }
    if (gRawBitmapConstructor == nullptr) {
        // An instance nobody can construct is of no use to the caller.
        hostcall::REALUnlockObject(bitmap);
        return nullptr;
    }
    // The constructor returns nothing, so a non-nil result here says only that it was called.
    gRawBitmapConstructor(bitmap, nullptr, width, height, 0, format);
    return bitmap;
}

void carryAttributes(const RawBitmapRecord *src, RawBitmapRecord *dst) {
    // Without an attachment in the source, the destination keeps its own attachment, carriedValue
    // and carriedFlag.
    if (src->attachment != 0) {
        // The attachment goes through the destination's own function table; carriedValue and
        // carriedFlag are copied even when that table has no setter.
        if (dst->functions != nullptr && dst->functions->setAttachment != nullptr) {
            dst->functions->setAttachment(dst, src->attachmentWord1, src->attachment,
                                          src->attachmentWord2);
        }
        dst->carriedValue = src->carriedValue;
        dst->carriedFlag = src->carriedFlag;
    }
    dst->carriedA = src->carriedA;
    dst->carriedB = src->carriedB;
}
