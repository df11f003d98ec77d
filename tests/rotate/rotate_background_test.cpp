// The background pixel a general-angle job gets from a Color, for every
// format of the RawBitmap sibling, and what happens to offsets that do not
// fit the pixel.
#include <gtest/gtest.h>
#include <string.h>

#include <vector>

#include "host/raw_bitmap_sibling.h"
#include "rotate/rotate_prepare.h"

namespace {

// Builds bitmap records from the host's format table and passes each with a colour to
// fillJobBackground, then compares the two four-entry background arrays of the job with expected
// values. A format of 8-bit samples fills only background8 and one of 16-bit samples only
// background16, each sample at the entry its offset selects. Every job is zeroed before the call,
// because an entry left at zero is how a skipped sample shows and because onlyBackgroundWritten
// needs zeros in all other bytes.
RawBitmapRecord recordOfFormat(int32_t format) {
    const standin::RawBitmapFormatInfo *info = standin::rawBitmapFormat(format);
    RawBitmapRecord record;
    memset(&record, 0, sizeof record);
    record.format = format;
    record.channelCount = info->channelCount;
    record.bitsPerChannel = static_cast<uint8_t>(info->bitsPerChannel);
    record.bytesPerPixel = info->bytesPerPixel;
    record.redOffset = info->redOffset;
    record.greenOffset = info->greenOffset;
    record.blueOffset = info->blueOffset;
    record.alphaOffset = info->alphaOffset;
    return record;
}

// Every byte of the job apart from the background fields.
bool onlyBackgroundWritten(const RotateJob &job) {
    // The blanking is done on a copy, so the caller's job keeps its background values.
    RotateJob rest = job;
    memset(rest.background8, 0, sizeof rest.background8);
    memset(rest.background16, 0, sizeof rest.background16);
    const std::vector<uint8_t> bytes(reinterpret_cast<uint8_t *>(&rest), reinterpret_cast<uint8_t *>(&rest) + sizeof rest);
    return bytes == std::vector<uint8_t>(sizeof rest, 0);
}

// red 255, green 128, blue 64, top byte 64 (a Color's transparency).
constexpr uint32_t kBackColor = 0x40ff8040u;

// The top byte of the colour is transparency, 64 here, so formats that store opacity expect 255 -
// 64 = 191, while 13 to 16 store 64 itself. A format without green and blue takes its grey from
// red, hence 255 first in formats 0, 1 and 15.
TEST(BackgroundPixel, EveryFormat) {
    const uint16_t r = 65535, g = 128 * 257, b = 64 * 257, opaque = 191 * 257, clear = 64 * 257;
    const struct {
        int32_t format;
        std::vector<uint8_t> background8;
        std::vector<uint16_t> background16;
    } cases[] = {
        {0, {255, 0, 0, 0}, {0, 0, 0, 0}},        {1, {255, 191, 0, 0}, {0, 0, 0, 0}},
        {2, {255, 128, 64, 0}, {0, 0, 0, 0}},     {3, {64, 128, 255, 0}, {0, 0, 0, 0}},
        {4, {255, 128, 64, 0}, {0, 0, 0, 0}},     {5, {255, 128, 64, 191}, {0, 0, 0, 0}},
        {6, {64, 128, 255, 191}, {0, 0, 0, 0}},   {7, {191, 255, 128, 64}, {0, 0, 0, 0}},
        {8, {0, 0, 0, 0}, {r, 0, 0, 0}},          {9, {0, 0, 0, 0}, {r, opaque, 0, 0}},
        {10, {0, 0, 0, 0}, {r, g, b, 0}},         {11, {0, 0, 0, 0}, {r, g, b, opaque}},
        {12, {0, 0, 0, 0}, {b, g, r, opaque}},    {13, {255, 128, 64, 64}, {0, 0, 0, 0}},
        {14, {64, 128, 255, 64}, {0, 0, 0, 0}},   {15, {255, 64, 0, 0}, {0, 0, 0, 0}},
        {16, {0, 0, 0, 0}, {r, g, b, clear}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.format);
        RotateJob job;
        memset(&job, 0, sizeof job);
        fillJobBackground(&job, recordOfFormat(c.format), kBackColor);
        EXPECT_EQ(std::vector<uint8_t>(job.background8, job.background8 + 4), c.background8);
        EXPECT_EQ(std::vector<uint16_t>(job.background16, job.background16 + 4), c.background16);
        EXPECT_TRUE(onlyBackgroundWritten(job));
    }
}

// Shifting v by 16 puts it in the red byte, from which format 8 takes its single sample. Times 257
// maps 0 to 0 and 255 to 65535, so both ends of the 16-bit range are reached exactly.
TEST(BackgroundPixel, EightBitValuesWidenToTimes257) {
    RawBitmapRecord grey = recordOfFormat(8);
    for (uint32_t v = 0; v < 256; ++v) {
        RotateJob job;
        memset(&job, 0, sizeof job);
        fillJobBackground(&job, grey, v << 16);
        ASSERT_EQ(job.background16[0], v * 257) << v;
    }
}

// A record whose sample offset lies outside the pixel or beyond the four
// entries: that sample is left out and nothing past the fields is written.
TEST(BackgroundPixel, OffsetsOutsideThePixelAreLeftOut) {
    // Offsets count bytes, and the pixel's size is the limit as well as the four entries: format 1
    // has two bytes, so offset 2 is dropped although entry 2 exists. In format 11 offset 8 is past
    // the pixel, while the odd offset 7 still lands in entry 3, 7 / 2 rounded down.
    const struct {
        int32_t format;
        uint8_t alphaOffset;
        std::vector<uint8_t> background8;
        std::vector<uint16_t> background16;
    } cases[] = {
        {5, 4, {255, 128, 64, 0}, {0, 0, 0, 0}},
        {5, 200, {255, 128, 64, 0}, {0, 0, 0, 0}},
        {11, 8, {0, 0, 0, 0}, {65535, 128 * 257, 64 * 257, 0}},
        {11, 7, {0, 0, 0, 0}, {65535, 128 * 257, 64 * 257, 191 * 257}},
        {9, 4, {0, 0, 0, 0}, {65535, 0, 0, 0}},  // two samples, four bytes
        {1, 2, {255, 0, 0, 0}, {0, 0, 0, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.format);
        SCOPED_TRACE(static_cast<int>(c.alphaOffset));
        RawBitmapRecord record = recordOfFormat(c.format);
        record.alphaOffset = c.alphaOffset;
        RotateJob job;
        memset(&job, 0, sizeof job);
        // Only the alpha offset was changed, so the other samples must still arrive as in the
        // unaltered format.
        fillJobBackground(&job, record, kBackColor);
        EXPECT_EQ(std::vector<uint8_t>(job.background8, job.background8 + 4), c.background8);
        EXPECT_EQ(std::vector<uint16_t>(job.background16, job.background16 + 4), c.background16);
        EXPECT_TRUE(onlyBackgroundWritten(job));
    }
}

// The offsets of format 5 stay valid here, so the channel count alone has to keep the samples out.
TEST(BackgroundPixel, OtherChannelCountsLeaveItZero) {
    RawBitmapRecord record = recordOfFormat(5);
    for (int32_t channels : {0, 5, -1}) {
        record.channelCount = channels;
        RotateJob job;
        memset(&job, 0, sizeof job);
        fillJobBackground(&job, record, kBackColor);
        EXPECT_EQ(std::vector<uint8_t>(job.background8, job.background8 + 4), std::vector<uint8_t>(4, 0));
    }
}

}  // namespace
