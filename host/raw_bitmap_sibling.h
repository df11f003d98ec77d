// The stand-in RawBitmap sibling: class "RawBitmap" with its record, its
// constructor and its table of functions.
//
// Pixel storage: every bitmap allocates its own pixels, from the heap unless
// told otherwise (setPixelLayout), with a row pitch of width x bytesPerPixel
// plus some padding, and surrounds them with guard bytes: a block before the
// first row, a block after the last, and the padding after every row. guardViolations() counts the guard bytes that no longer hold
// their pattern; a bitmap destroyed with violations adds them to a process
// total that tests check, so a write outside the pixels never goes unseen.
//
// RawBitmapFormat values of the stand-in (samples in memory order):
//
//   value  name           channels  bits  bytes/pixel  offsets r g b a
//   0      GRAY8          1         8     1            0 0 0 0
//   1      GRAYALPHA8     2         8     2            0 0 0 1
//   2      RGB8           3         8     3            0 1 2 0
//   3      BGR8           3         8     3            2 1 0 0
//   4      RGBX8          3         8     4            0 1 2 0   (byte 3 unused)
//   5      RGBA8          4         8     4            0 1 2 3
//   6      BGRA8          4         8     4            2 1 0 3
//   7      ARGB8          4         8     4            1 2 3 0
//   8      GRAY16         1         16    2            0 0 0 0
//   9      GRAYALPHA16    2         16    4            0 0 0 2
//   10     RGB16          3         16    6            0 2 4 0
//   11     RGBA16         4         16    8            0 2 4 6
//   12     BGRA16         4         16    8            4 2 0 6
//   13     RGBT8          4         8     4            0 1 2 3
//   14     BGRT8          4         8     4            2 1 0 3
//   15     GRAYT8         2         8     2            0 0 0 1
//   16     RGBT16         4         16    8            0 2 4 6
//
// In formats 13 to 16 the fourth sample holds transparency, as a Xojo Color's
// alpha does (0 opaque, 255 fully transparent); in every other format alpha
// is opacity (255 opaque). 16-bit samples are in the machine's byte order.
//
// Pixel layouts no real RawBitmap has, for tests of what the plug-in does
// with a record it cannot sample. rawBitmapFormat() knows them;
// rawBitmapFormats() does not list them.
//
//   value  name           channels  bits  bytes/pixel  offsets r g b a
//   100    WIDE8          5         8     5            0 1 2 3   (five samples)
//   101    WIDE16         5         16    10           0 2 4 6   (five samples)
//   102    ODD16          1         16    3            0 0 0 0   (odd 16-bit pixel)
//   103    FAROFFSETS8    4         8     4            0 1 200 9 (offsets past the pixel)
#ifndef RAWTRANSFORM_HOST_RAW_BITMAP_SIBLING_H
#define RAWTRANSFORM_HOST_RAW_BITMAP_SIBLING_H

#include <stdint.h>

#include <vector>

#include "bitmap/raw_bitmap_record.h"
#include "plugin/host_records.h"

namespace standin {

struct RawBitmapFormatInfo {
    int32_t value;
    const char *name;
    int32_t channelCount;
    int32_t bitsPerChannel;
    int32_t bytesPerPixel;
    uint8_t redOffset, greenOffset, blueOffset, alphaOffset;
};

// The table above; nil for a value it does not list.
const RawBitmapFormatInfo *rawBitmapFormat(int32_t value);
const std::vector<RawBitmapFormatInfo> &rawBitmapFormats();

// One call of the constructor, as the sibling received it.
struct ConstructorCall {
    HostObject self;
    HostObject srcBlock;
    int32_t width, height, rowBytes, format;
};

// One call of setAttachment.
struct AttachmentCall {
    RawBitmapRecord *dst;
    int32_t word1, attachment, word2;
};

class RawBitmapSibling {
public:
    static RawBitmapSibling &instance();
    // Defines class "RawBitmap" in the host; done once per process.
    void install();
    // Switches back to their defaults and logs emptied; the guard total too.
    void reset();

    // A bitmap made as a plug-in makes one: CreateInstance, then the
    // constructor. The caller holds its one reference. Fatal if it fails.
    HostObject create(int32_t width, int32_t height, int32_t format);
    RawBitmapRecord *record(HostObject bitmap) const;
    uint8_t *pixel(HostObject bitmap, int32_t x, int32_t y) const;
    // Fills every pixel byte from a seed (padding and guards untouched).
    // Both do nothing with a bitmap without pixel storage.
    void fillPattern(HostObject bitmap, uint32_t seed) const;
    // The pixel bytes row after row, without padding; none without storage.
    std::vector<uint8_t> pixelBytes(HostObject bitmap) const;

    // Guard bytes of a live bitmap that lost their pattern.
    size_t guardViolations(HostObject bitmap) const;
    // Violations of bitmaps already destroyed.
    size_t guardViolationsOfDestroyed() const { return destroyedViolations_; }

    // Where a bitmap's pixels start and how its rows are padded. A real
    // sibling takes its pixels from the platform's heap (malloc; the process
    // heap on Windows), whose large blocks start a fixed distance past a page
    // (16 bytes with 32-bit glibc, 32 with the Windows heap), and chooses its
    // own pitch. Tests and the benchmark choose other layouts here; the
    // plug-in sees only the record.
    static constexpr int32_t kHeapPlaced = -1;
    struct PixelLayout {
        // kHeapPlaced: wherever the heap puts the block; 0 to 63: the first
        // row that many bytes past a cache line.
        int32_t lineOffset = kHeapPlaced;
        // Bytes after each row's pixels, before any rounding.
        int32_t rowPadding = 13;
        // The pitch rounded up to a multiple of 4, as Windows bitmaps' rows are.
        bool roundsPitchTo4 = true;
    };
    void setPixelLayout(const PixelLayout &layout);
    const PixelLayout &pixelLayout() const { return layout_; }
    // Padding bytes after each row beyond width x bytesPerPixel (at least 1,
    // so that every row has guard bytes after it), the pitch rounded to 4.
    void setRowPadding(int32_t bytes) {
        layout_.rowPadding = bytes < 1 ? 1 : bytes;
        layout_.roundsPitchTo4 = true;
    }
    // The byte new pixels start with.
    void setInitialFill(uint8_t value) { initialFill_ = value; }
    // Whether new pixels are filled at all; a benchmark turns it off so that
    // a new bitmap costs what the allocation costs, not a pass over its pixels.
    void setFillsNewPixels(bool fills) { fillsNewPixels_ = fills; }
    // Whether freed pixel storage is kept for the next bitmap of its size.
    void setReusesStorage(bool reuses) { reusesStorage_ = reuses; }
    // Largest pixel storage a bitmap may allocate; larger requests leave the
    // bitmap empty (0 x 0, no pixels), as a failed allocation would.
    void setStorageLimit(uint64_t bytes) { storageLimit_ = bytes; }
    // New bitmaps keep the size asked for but get no pixel storage (pixels
    // nil, rowBytes 0), as from a sibling whose allocation failed after it
    // sized the record.
    void setSizesWithoutStorage(bool sizes) { sizesWithoutStorage_ = sizes; }

    // Whether the plug-in's constructor and attachment calls are logged (on
    // after reset); a long benchmark turns the logs off, which would grow
    // with every call and add the stand-in's bookkeeping to the plug-in's.
    void setKeepsCallLog(bool keeps) { keepsCallLog_ = keeps; }

    const std::vector<ConstructorCall> &constructorCalls() const { return constructorCalls_; }
    const std::vector<AttachmentCall> &attachmentCalls() const { return attachmentCalls_; }

    // Called by the class's hooks.
    void construct(const ConstructorCall &call);
    void destroyStorage(HostObject bitmap);
    void recordAttachment(const AttachmentCall &call) {
        if (keepsCallLog_) attachmentCalls_.push_back(call);
    }

private:
    RawBitmapSibling() {}
    void constructRecord(const ConstructorCall &call);
    bool keepsCallLog_ = true;
    bool installed_ = false;
    PixelLayout layout_;
    uint8_t initialFill_ = 0;
    bool fillsNewPixels_ = true;
    bool reusesStorage_ = false;
    uint64_t storageLimit_ = 1ull << 30;
    bool sizesWithoutStorage_ = false;
    size_t destroyedViolations_ = 0;
    std::vector<ConstructorCall> constructorCalls_;
    std::vector<AttachmentCall> attachmentCalls_;
};

}  // namespace standin

#endif
