/*
 * Gives the simulated host a bitmap class whose pixel rows lie between patterned guard bytes, so
 * that a write outside the pixels can be counted later. install() registers the class; from then
 * on the host's init hook puts the function table into each new record, the constructor fills in
 * the format and takes storage, and the destroy hook checks the guards before it gives the storage
 * up. A file-level map ties a bitmap to its block, and a list beside it holds freed blocks for
 * reuse; neither is locked. The sibling's switches are read when a bitmap is constructed (reuse
 * also when it is destroyed), so they must be set beforehand.
 */
#include "host/raw_bitmap_sibling.h"

#include <stdlib.h>
#include <string.h>
#include <emmintrin.h>
#if defined(_WIN32)
#include <malloc.h>
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

#include <map>

#include "host/recycling_allocator.h"
#include "host/standin_host.h"

namespace standin {

namespace {

// A whole cache line, so that the first row has the block's own placement.
const uint32_t kGuardBlock = 64;
const size_t kCacheLine = 64;

// With a lineOffset of 16, guarded is block + 16 and the first row is block + 80, which is 16
// bytes past a cache line. The size leaves out those 16 leading bytes.
struct Storage {
    void *block;       // what the allocator returned, and takes back
    uint8_t *guarded;  // the guard block before the rows
    size_t size;       // guard + rows + guard
    int32_t lineOffset;  // the layout's placement it was made for
};

// Only a bitmap that got pixel storage has an entry; destroyStorage() and guardViolations() take a
// missing entry to mean that there is nothing to check or free.
std::map<HostObject, Storage, std::less<HostObject>, RecyclingAllocator<std::pair<const HostObject, Storage>>> gStorage;

// Freed pixel blocks kept for the next bitmap of the same size and placement,
// when the sibling is told to reuse storage (a benchmark's choice: a
// long-running application's allocator hands back warm memory too).
std::vector<Storage> gSpareBlocks;
const size_t kMaxSpareBlocks = 8;
// What the spares may hold together: a 32-bit process has no room for eight
// spare 8192 x 8192 pictures beside the pictures in use.
const size_t kMaxSpareBytes = size_t(768) << 20;

// Summed afresh at each call, which is cheap because releaseStorage() keeps the list to at most
// kMaxSpareBlocks entries.
size_t spareBytes() {
    size_t total = 0;
    for (const Storage &spare : gSpareBlocks) total += spare.size;
    return total;
}

// The platform's heap, as a sibling allocates: malloc, or on Windows the
// process heap (HeapAlloc is where msvcrt's malloc ends too).
void *allocateFromHeap(size_t size) {
#if defined(_WIN32)
    // With flags of 0 the memory is not cleared, as with malloc; constructRecord() writes the
    // guards and, if asked, the pixels.
    return HeapAlloc(GetProcessHeap(), 0, size);
#else
    return malloc(size);
#endif
}

void *allocateLineAligned(size_t size) {
#if defined(_WIN32)
    return _aligned_malloc(size, kCacheLine);
#else
    void *block = nullptr;
    // posix_memalign reports failure by its return value, so that value decides, not what is left
    // in block.
    return posix_memalign(&block, kCacheLine, size) == 0 ? block : nullptr;
#endif
}

// Goes by the placement stored with the block, not by the current layout, which may have changed
// since the allocation. On Windows the two allocators need their own release functions; elsewhere
// free() takes the memory of both.
void freeStorage(const Storage &storage) {
#if defined(_WIN32)
    if (storage.lineOffset == RawBitmapSibling::kHeapPlaced) {
        HeapFree(GetProcessHeap(), 0, storage.block);
    } else {
        _aligned_free(storage.block);
    }
#else
    free(storage.block);
#endif
}

// Storage of `size` bytes whose guard block (and so whose first row, the
// guard being a whole line long) starts where the placement says.
bool allocateStorage(size_t size, int32_t lineOffset, Storage *storage) {
    storage->size = size;
    storage->lineOffset = lineOffset;
    if (lineOffset == RawBitmapSibling::kHeapPlaced) {
        storage->block = allocateFromHeap(size);
        storage->guarded = static_cast<uint8_t *>(storage->block);
    } else {
        // The extra lineOffset bytes make up for the shifted start, so that `size` bytes remain
        // from guarded on.
        storage->block = allocateLineAligned(size + static_cast<size_t>(lineOffset));
        storage->guarded = static_cast<uint8_t *>(storage->block) + lineOffset;
    }
    return storage->block != nullptr;
}

// A spare fits only if size and placement are both equal. Equal size does not mean equal rows: 8
// rows with a pitch of 32 and 4 rows with a pitch of 64 both take 256 bytes. The caller therefore
// has to write all guards anew, and must expect old bytes in the pixels.
bool takeStorage(size_t size, int32_t lineOffset, bool reuse, Storage *storage) {
    if (reuse) {
        for (size_t i = 0; i < gSpareBlocks.size(); ++i) {
            if (gSpareBlocks[i].size != size || gSpareBlocks[i].lineOffset != lineOffset) continue;
            *storage = gSpareBlocks[i];
            // erase() keeps the order of the rest, so the front of the list stays the oldest
            // spare, which releaseStorage() relies on.
            gSpareBlocks.erase(gSpareBlocks.begin() + static_cast<ptrdiff_t>(i));
            return true;
        }
    }
    return allocateStorage(size, lineOffset, storage);
}

// Takes over the block: it is either kept as a spare or freed, and the caller must not use it
// afterwards. For example, an 8192 x 8192 RGBA8 bitmap in the default layout takes 268566656
// bytes; two of these fit under kMaxSpareBytes (805306368), and releasing a third frees the oldest
// first.
void releaseStorage(const Storage &storage, bool reuse) {
    if (reuse) {
        // The oldest spares go first, until the new one fits.
        while (!gSpareBlocks.empty() &&
               (gSpareBlocks.size() >= kMaxSpareBlocks || spareBytes() + storage.size > kMaxSpareBytes)) {
            freeStorage(gSpareBlocks.front());
            gSpareBlocks.erase(gSpareBlocks.begin());
        }
        // A block larger than the whole allowance has emptied the list by now and is still not
        // kept; it falls through to be freed.
        if (storage.size <= kMaxSpareBytes) {
            gSpareBlocks.push_back(storage);
            return;
        }
    }
    freeStorage(storage);
}

// The list must be cleared along with the frees, or takeStorage() would hand out freed blocks.
// Storage of live bitmaps is in gStorage and is not touched.
void releaseSpareBlocks() {
    for (const Storage &spare : gSpareBlocks) freeStorage(spare);
    gSpareBlocks.clear();
}

// The value depends on the byte's offset in the allocation, and neighbours differ, so a run of one
// repeated value cannot pass for the pattern. Offset 0 gives 90, offset 1 gives 121, and offset 6
// gives 276 - 256 = 20. Writing and checking must use the same offsets.
uint8_t guardByte(size_t offset) { return static_cast<uint8_t>(0x5a + offset * 31); }

// Sixteen guard bytes from `offset` on: the first one, plus 31 more at every
// byte (mod 256). Every bitmap's guards are written at its creation and
// checked at its end, 16 bytes at a time, so that a small bitmap's creation
// costs what a host's would rather than a byte loop of the stand-in's checks.
__m128i guardBytesFrom(size_t offset) {
    // Multiples of 31 as signed bytes: 5 * 31 = 155 becomes 155 - 256 = -101, and 9 * 31 = 279
    // becomes 23. The byte addition wraps mod 256 just as guardByte()'s cast does, so both ways
    // give the same pattern.
    const __m128i steps = _mm_setr_epi8(0, 31, 62, 93, 124, -101, -70, -39, -8, 23, 54, 85, 116, -109, -78, -47);
    return _mm_add_epi8(_mm_set1_epi8(static_cast<char>(guardByte(offset))), steps);
}

void writeGuard(uint8_t *at, size_t offset, size_t length) {
    size_t i = 0;
    // The stores are unaligned ones because a row's padding begins wherever its pixels end. A
    // length of 36 takes two of these steps and leaves 4 bytes to the loop below; the default
    // padding, 13 to 16 bytes, mostly goes there altogether.
    for (; i + 16 <= length; i += 16) {
        _mm_storeu_si128(reinterpret_cast<__m128i *>(at + i), guardBytesFrom(offset + i));
    }
    for (; i < length; ++i) at[i] = guardByte(offset + i);
}

// How many bytes of the range lost their guard value.
size_t guardBytesChanged(const uint8_t *at, size_t offset, size_t length) {
    size_t changed = 0;
    size_t i = 0;
    for (; i + 16 <= length; i += 16) {
        const __m128i found = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at + i));
        // Bit n of the mask is set when byte n still matches, so 0xffff means that all sixteen do.
        // A mask of 0xfffb has bit 2 clear and adds one changed byte.
        const int same = _mm_movemask_epi8(_mm_cmpeq_epi8(found, guardBytesFrom(offset + i)));
        if (same == 0xffff) continue;
        for (int bit = 0; bit < 16; ++bit) changed += ((same >> bit) & 1) == 0;
    }
    for (; i < length; ++i) changed += at[i] != guardByte(offset + i);
    return changed;
}

// Calls visit(address, offset in the allocation, length) for every guard
// range of a pixel allocation: the block before the rows, the padding after
// each row, and the block after the rows.
template <typename Visit>
void forEachGuardRange(uint8_t *allocation, size_t size, size_t pitch, size_t rowData, Visit visit) {
    visit(allocation, 0, kGuardBlock);
    // The bound is the start of the closing block. Ten RGB8 pixels by two rows, with a pitch of
    // 44, make size 64 + 88 + 64 = 216: rows start at 64 and 108, and 152 + 44 exceeds 152, which
    // ends the loop. With no rows only the two blocks are visited.
    for (size_t row = kGuardBlock; row + pitch <= size - kGuardBlock; row += pitch) {
        visit(allocation + row + rowData, row + rowData, pitch - rowData);
    }
    visit(allocation + size - kGuardBlock, size - kGuardBlock, kGuardBlock);
}

// These fill the first three slots of the table; each has its own function so that the message
// tells which entry was called.
void RT_CDECL neverCalled0() { fatal("RawBitmap function table entry 0 was called"); }
void RT_CDECL neverCalled1() { fatal("RawBitmap function table entry 1 was called"); }
void RT_CDECL neverCalled2() { fatal("RawBitmap function table entry 2 was called"); }

// The call is logged, if logging is on, and the record then keeps the values of the latest call
// only.
void RT_CDECL setAttachment(RawBitmapRecord *dst, int32_t word1, int32_t attachment, int32_t word2) {
    RawBitmapSibling::instance().recordAttachment(AttachmentCall{dst, word1, attachment, word2});
    dst->attachmentWord1 = word1;
    dst->attachment = attachment;
    dst->attachmentWord2 = word2;
}

// One table serves every bitmap: the init hook in install() stores its address in each record.
RawBitmapFunctions gFunctions = {reinterpret_cast<void *>(&neverCalled0),
                                 reinterpret_cast<void *>(&neverCalled1),
                                 reinterpret_cast<void *>(&neverCalled2), &setAttachment};

// Calls that arrive through the host's method table come in here and reach construct(), which logs
// them; create() goes to constructRecord() directly and leaves no log entry.
void RT_CDECL rawBitmapConstructor(HostObject self, HostObject srcBlock, int32_t width, int32_t height,
                                   int32_t rowBytes, int32_t format) {
    RawBitmapSibling::instance().construct(ConstructorCall{self, srcBlock, width, height, rowBytes, format});
}

// Defined once per process, before any plug-in loads, and kept across resets.
HostClass *gRawBitmapClass = nullptr;

// The pointer can be kept because Host::reset() deletes only the classes defined after the
// siblings. While the class is not defined yet the lookup gives null, and the next call tries
// again.
HostClass *rawBitmapClass() {
    if (gRawBitmapClass == nullptr) gRawBitmapClass = Host::instance().classNamed("RawBitmap");
    return gRawBitmapClass;
}

}  // namespace

const std::vector<RawBitmapFormatInfo> &rawBitmapFormats() {
    static const std::vector<RawBitmapFormatInfo> formats = {
        {0, "GRAY8", 1, 8, 1, 0, 0, 0, 0},          {1, "GRAYALPHA8", 2, 8, 2, 0, 0, 0, 1},
        {2, "RGB8", 3, 8, 3, 0, 1, 2, 0},           {3, "BGR8", 3, 8, 3, 2, 1, 0, 0},
        {4, "RGBX8", 3, 8, 4, 0, 1, 2, 0},          {5, "RGBA8", 4, 8, 4, 0, 1, 2, 3},
        {6, "BGRA8", 4, 8, 4, 2, 1, 0, 3},          {7, "ARGB8", 4, 8, 4, 1, 2, 3, 0},
        {8, "GRAY16", 1, 16, 2, 0, 0, 0, 0},        {9, "GRAYALPHA16", 2, 16, 4, 0, 0, 0, 2},
        {10, "RGB16", 3, 16, 6, 0, 2, 4, 0},        {11, "RGBA16", 4, 16, 8, 0, 2, 4, 6},
        {12, "BGRA16", 4, 16, 8, 4, 2, 0, 6},       {13, "RGBT8", 4, 8, 4, 0, 1, 2, 3},
        {14, "BGRT8", 4, 8, 4, 2, 1, 0, 3},         {15, "GRAYT8", 2, 8, 2, 0, 0, 0, 1},
        {16, "RGBT16", 4, 16, 8, 0, 2, 4, 6},
    };
    return formats;
}

namespace {

const std::vector<RawBitmapFormatInfo> &testLayouts() {
    static const std::vector<RawBitmapFormatInfo> layouts = {
        {100, "WIDE8", 5, 8, 5, 0, 1, 2, 3},
        {101, "WIDE16", 5, 16, 10, 0, 2, 4, 6},
        {102, "ODD16", 1, 16, 3, 0, 0, 0, 0},
        {103, "FAROFFSETS8", 4, 8, 4, 0, 1, 200, 9},
    };
    return layouts;
}

}  // namespace

const RawBitmapFormatInfo *rawBitmapFormat(int32_t value) {
    // Both tables are function-local statics that are never changed, so the returned pointer stays
    // valid while the program runs.
    for (const auto *table : {&rawBitmapFormats(), &testLayouts()}) {
        for (const RawBitmapFormatInfo &info : *table) {
            if (info.value == value) return &info;
        }
    }
    return nullptr;
}

RawBitmapSibling &RawBitmapSibling::instance() {
    static RawBitmapSibling sibling;
    return sibling;
}

void RawBitmapSibling::install() {
    // The host's sibling classes outlast its reset, so a second definition would add another class
    // of the same name.
    if (installed_) return;
    installed_ = true;
    Host &host = Host::instance();
    // Must come before any plug-in class is registered, or defineSiblingClass() is fatal. The init
    // hook runs inside createInstance(), before the constructor, so even a bitmap that was never
    // constructed has its function table.
    host.defineSiblingClass(
        "RawBitmap", "", sizeof(RawBitmapRecord),
        [](HostObject object) {
            RawBitmapRecord *rec = RawBitmapSibling::instance().record(object);
            rec->functions = &gFunctions;
        },
        [](HostObject object) { RawBitmapSibling::instance().destroyStorage(object); });
    // The declaration text is the lookup key, so a caller has to ask for exactly this string to
    // get the constructor.
    host.addSiblingMethod("RawBitmap", kRawBitmapConstructorDeclaration,
                          reinterpret_cast<void *>(&rawBitmapConstructor));
}

// installed_ is left alone because the class stays defined in the host, and gStorage because live
// bitmaps still own their blocks.
void RawBitmapSibling::reset() {
    layout_ = PixelLayout();
    initialFill_ = 0;
    fillsNewPixels_ = true;
    reusesStorage_ = false;
    releaseSpareBlocks();
    storageLimit_ = 1ull << 30;
    sizesWithoutStorage_ = false;
    destroyedViolations_ = 0;
    keepsCallLog_ = true;
    constructorCalls_.clear();
    attachmentCalls_.clear();
}

void RawBitmapSibling::setPixelLayout(const PixelLayout &layout) {
    // kHeapPlaced is -1 and so needs its own test ahead of the range check.
    if (layout.lineOffset != kHeapPlaced && (layout.lineOffset < 0 || layout.lineOffset >= 64)) {
        fatal("a pixel layout's line offset is kHeapPlaced or 0 to 63");
    }
    if (layout.rowPadding < 0) fatal("a pixel layout's row padding is 0 or more");
    // Affects only bitmaps constructed later: a live one has its pitch in its record and its
    // placement in its Storage.
    layout_ = layout;
}

// Null when the object is not alive or is not a RawBitmap, which constructRecord() turns into a
// fatal error.
RawBitmapRecord *RawBitmapSibling::record(HostObject bitmap) const {
    return static_cast<RawBitmapRecord *>(Host::instance().recordOf(bitmap, rawBitmapClass()));
}

void RawBitmapSibling::construct(const ConstructorCall &call) {
    if (keepsCallLog_) constructorCalls_.push_back(call);
    constructRecord(call);
}

void RawBitmapSibling::constructRecord(const ConstructorCall &call) {
    RawBitmapRecord *rec = record(call.self);
    if (rec == nullptr) fatal("the RawBitmap constructor was called on something else");
    // A second construction would replace the gStorage entry, and the first block could no longer
    // be checked or freed.
    if (rec->pixels != nullptr) fatal("a RawBitmap was constructed twice");
    if (call.srcBlock != nullptr || call.rowBytes != 0) {
        fatal("the stand-in RawBitmap only allocates its own pixels (srcBlock nil, rowBytes 0)");
    }
    const RawBitmapFormatInfo *info = rawBitmapFormat(call.format);
    if (info == nullptr) fatal("the stand-in RawBitmap does not know that format");
    rec->format = info->value;
    rec->channelCount = info->channelCount;
    rec->bytesPerPixel = info->bytesPerPixel;
    rec->bitsPerChannel = static_cast<uint8_t>(info->bitsPerChannel);
    rec->redOffset = info->redOffset;
    rec->greenOffset = info->greenOffset;
    rec->blueOffset = info->blueOffset;
    rec->alphaOffset = info->alphaOffset;
    rec->carriedA = 0x0a0a0a0a;
    rec->carriedB = 0x0b0b0b0b;
    rec->carriedFlag = 0xcf;
    rec->carriedValue = 0x0c0c0c0c;

    // Negative sizes count as 0. The arithmetic from here on is 64-bit, so that a wide row's
    // length does not overflow before it is compared with the limits.
    const int64_t width = call.width > 0 ? call.width : 0;
    const int64_t height = call.height > 0 ? call.height : 0;
    const int64_t rowLength = width * info->bytesPerPixel;
    const int64_t padded = rowLength + layout_.rowPadding;
    // Ten RGB8 pixels with the default padding: 30 + 13 = 43, and (43 + 3) & ~3 = 44, so 14 guard
    // bytes follow each row.
    const int64_t pitch = layout_.roundsPitchTo4 ? (padded + 3) & ~int64_t(3) : padded;
    const uint64_t rowsSize = static_cast<uint64_t>(pitch * height);
    // Decided before the limit is looked at, so even a size above it stays in the record. pixels
    // is still null from the host's zeroed allocation, and no gStorage entry is made.
    if (sizesWithoutStorage_) {
        rec->width = static_cast<int32_t>(width);
        rec->height = static_cast<int32_t>(height);
        rec->rowBytes = 0;
        return;
    }
    // The pitch has to fit the record's 32-bit rowBytes. The limit covers the rows with their
    // padding but not the two guard blocks: 16384 x 16384 RGBA8 is exactly 1 << 30 bytes of
    // pixels, and its padding takes it over the default limit.
    if (pitch > INT32_MAX || rowsSize > storageLimit_) {
        rec->width = rec->height = rec->rowBytes = 0;
        return;
    }
    Storage storage;
    if (!takeStorage(kGuardBlock + rowsSize + kGuardBlock, layout_.lineOffset, reusesStorage_, &storage)) {
        rec->width = rec->height = rec->rowBytes = 0;
        return;
    }
    uint8_t *pixels = storage.guarded + kGuardBlock;
    const size_t rowData = static_cast<size_t>(width * info->bytesPerPixel);
    forEachGuardRange(storage.guarded, storage.size, static_cast<size_t>(pitch), rowData,
                      [](uint8_t *at, size_t offset, size_t length) { writeGuard(at, offset, length); });
    if (fillsNewPixels_) {
        // Row by row over rowData only; one memset over everything would wipe the guard pattern
        // just written into the padding.
        for (int64_t y = 0; y < height; ++y) memset(pixels + y * pitch, initialFill_, rowData);
    }
    gStorage[call.self] = storage;
    rec->width = static_cast<int32_t>(width);
    rec->height = static_cast<int32_t>(height);
    rec->rowBytes = static_cast<int32_t>(pitch);
    // A bitmap of 0 x 0 gets here too: it has the two guard blocks and a non-null pixels pointer,
    // but no byte that may be written.
    rec->pixels = pixels;
}

void RawBitmapSibling::destroyStorage(HostObject bitmap) {
    auto it = gStorage.find(bitmap);
    if (it == gStorage.end()) return;
    // Must come before releaseStorage(), which may free the block. The host calls this hook while
    // the object still counts as alive, so its record can still be read.
    destroyedViolations_ += guardViolations(bitmap);
    releaseStorage(it->second, reusesStorage_);
    gStorage.erase(it);
}

size_t RawBitmapSibling::guardViolations(HostObject bitmap) const {
    auto it = gStorage.find(bitmap);
    if (it == gStorage.end()) return 0;
    const Storage &storage = it->second;
    const RawBitmapRecord *rec = record(bitmap);
    // The ranges are worked out from the record's present width, bytesPerPixel and rowBytes, so
    // these must still be what constructRecord() stored.
    const size_t rowData = static_cast<size_t>(rec->width) * rec->bytesPerPixel;
    size_t violations = 0;
    forEachGuardRange(storage.guarded, storage.size, static_cast<size_t>(rec->rowBytes), rowData,
                      [&](uint8_t *at, size_t offset, size_t length) {
                          violations += guardBytesChanged(at, offset, length);
                      });
    return violations;
}

HostObject RawBitmapSibling::create(int32_t width, int32_t height, int32_t format) {
    Host &host = Host::instance();
    // createInstance() runs only the init hook of this class, not its constructor, so the record
    // has no format or pixels until constructRecord() below.
    HostObject bitmap = host.createInstance(rawBitmapClass());
    if (bitmap == nullptr) fatal("the stand-in could not create a RawBitmap");
    constructRecord(ConstructorCall{bitmap, nullptr, width, height, 0, format});  // the log holds the plug-in's calls only
    return bitmap;
}

// There is no range check: the bitmap must have pixels, and x and y must lie inside it.
uint8_t *RawBitmapSibling::pixel(HostObject bitmap, int32_t x, int32_t y) const {
    RawBitmapRecord *rec = record(bitmap);
    return rec->pixels + static_cast<size_t>(y) * rec->rowBytes + static_cast<size_t>(x) * rec->bytesPerPixel;
}

void RawBitmapSibling::fillPattern(HostObject bitmap, uint32_t seed) const {
    RawBitmapRecord *rec = record(bitmap);
    if (rec->pixels == nullptr) return;  // a bitmap without storage
    // Unsigned arithmetic wraps mod 2^32, so a seed gives the same bytes everywhere. The state
    // advances once per pixel byte and not over padding, so bitmaps of equal size and format match
    // whatever their pitch.
    uint32_t state = seed * 2654435761u + 1;
    for (int32_t y = 0; y < rec->height; ++y) {
        uint8_t *row = rec->pixels + static_cast<size_t>(y) * rec->rowBytes;
        for (int32_t i = 0; i < rec->width * rec->bytesPerPixel; ++i) {
            state = state * 1103515245u + 12345u;
            // Takes bits 16 to 23, since the low bits of such a generator repeat after short
            // periods. Seed 0 starts at state 1, steps to 1103527590, and its first byte is 198.
            row[i] = static_cast<uint8_t>(state >> 16);
        }
    }
}

// Leaving out the padding lets bitmaps of different pitch be compared directly.
std::vector<uint8_t> RawBitmapSibling::pixelBytes(HostObject bitmap) const {
    RawBitmapRecord *rec = record(bitmap);
    std::vector<uint8_t> bytes;
    if (rec->pixels == nullptr) return bytes;  // a bitmap without storage
    const size_t rowData = static_cast<size_t>(rec->width) * rec->bytesPerPixel;
    for (int32_t y = 0; y < rec->height; ++y) {
        const uint8_t *row = rec->pixels + static_cast<size_t>(y) * rec->rowBytes;
        bytes.insert(bytes.end(), row, row + rowData);
    }
    return bytes;
}

}  // namespace standin
