// FlipEffectRaw as a Xojo program sees it: registration, defaults, and every
// flip type over whole bitmaps of many sizes and formats.
#include "tests/flip/flip_support.h"

namespace fliptest {
namespace {

// Calls the registered class through the host by declaration and property name, and compares the
// resulting pixels with those flippedBytes computes from a copy of the source. The copy must be
// taken before any in-place flip, because that overwrites the source. The FlipType property set
// last decides what the next call does. Further tests cover carried attributes, failures, empty
// bitmaps and cancelled runs; bitmaps a test obtains are unlocked at its end.
TEST_F(FlipTest, RegistersFirstWithExactDeclarations) {
    const auto &registered = host().registrations();
    ASSERT_GE(registered.size(), 1u);
    EXPECT_EQ(registered[0].name, "FlipEffectRaw");
    EXPECT_EQ(registered[0].flagsAtRegistration, 4u);
    const ClassDescription *d = registered[0].description;
    EXPECT_STREQ(d->superName, "VURuvarArudevEzu");
    EXPECT_STREQ(d->interfaces, "IRawBitmapProcessor");
    EXPECT_EQ(d->destructor, nullptr);
    const char *expected[] = {kApply, kApplyInPlace, kSetSelection, kClearSelection, kApplyAsync, kApplyInPlaceAsync};
    ASSERT_EQ(d->methodCount, 6);
    // Declarations are compared by position, so a change in the order of the methods fails here as
    // well as a change in their text.
    for (int i = 0; i < 6; ++i) {
        EXPECT_STREQ(d->methods[i].declaration, expected[i]);
        EXPECT_EQ(d->methods[i].flags, 4u);
        EXPECT_EQ(d->methods[i].secondHandler, nullptr);
    }
    ASSERT_EQ(d->propertyCount, 1);
    EXPECT_STREQ(d->properties[0].name, "FlipType");
    EXPECT_STREQ(d->properties[0].type, "FlipEffectRaw.FlipTypeValues");
    EXPECT_EQ(d->properties[0].flags, 4u);
    ASSERT_EQ(d->enumerationCount, 1);
    const EnumerationDescription &e = d->enumerations[0];
    EXPECT_STREQ(e.name, "FlipTypeValues");
    EXPECT_STREQ(e.type, "Integer");
    EXPECT_EQ(e.flags, 0x20u);
    ASSERT_EQ(e.entryCount, 3);
    EXPECT_STREQ(e.entries[0], "HORIZONTAL = 0");
    EXPECT_STREQ(e.entries[1], "VERTICAL = 1");
    EXPECT_STREQ(e.entries[2], "BOTH = 2");
    EXPECT_EQ(d->constantCount, 0);
}

TEST_F(FlipTest, NewInstanceMirrorsLeftToRight) {
    EXPECT_EQ(host().getProperty(flip, "FlipType"), 0);
    HostObject source = newSource(4, 2, 5);
    const std::vector<uint8_t> before = bitmaps().pixelBytes(source);
    HostObject result = host().call<HostObject>(flip, kApply, source);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(bitmaps().record(result)->width, 4);
    EXPECT_EQ(bitmaps().record(result)->height, 2);
    // The last argument, 0, is the value the property had on a new instance: a row of pixels a b c
    // d must come out as d c b a.
    EXPECT_EQ(bitmaps().pixelBytes(result), flippedBytes(before, 4, 4, {0, 0, 4, 2}, 0));
    EXPECT_EQ(bitmaps().pixelBytes(source), before);
    // The caller receives the only reference to the new bitmap, so a single unlock gives it up.
    EXPECT_EQ(host().refCount(result), 1);
    host().unlock(result);
    host().unlock(source);
}

TEST_F(FlipTest, FlipTypeIsStoredUnchanged) {
    // 7 and -1 are outside the declared enumeration and must still read back as set, neither
    // clamped nor refused.
    for (int32_t value : {1, 2, 7, -1, 0}) {
        host().setProperty(flip, "FlipType", value);
        EXPECT_EQ(host().getProperty(flip, "FlipType"), value);
    }
}

// Every flip type (7 and -1 flip like BOTH), into a new bitmap and in place,
// odd and even sizes, 1 to 4 channels at 8 and 16 bits, padded rows; the
// base slices at random on several threads.
TEST_F(FlipTest, EveryTypeSizeAndFormatMatchesTheMirroredPicture) {
    const int32_t sizes[][2] = {{1, 1}, {2, 2}, {3, 3}, {4, 2}, {5, 3}, {7, 5}, {8, 1}, {1, 7}, {16, 9}, {33, 64}};
    const int32_t formats[] = {0, 1, 2, 4, 5, 8, 9, 10, 11};
    const int32_t types[] = {0, 1, 2, 7, -1};
    base().setThreadCount(3);
    uint32_t seed = 1;
    for (const auto &size : sizes) {
        for (int32_t format : formats) {
            for (int32_t type : types) {
                SCOPED_TRACE(testing::Message() << size[0] << "x" << size[1] << " format " << format << " type " << type);
                // One seed drives slicing, padding and picture, so a failing combination repeats
                // exactly. With seed 8, the slicing gets 8 and the padding is 1 + 8 % 9 = 9; with
                // seed 9, they are 0 and 1.
                base().setRandomSlicing(seed % 3 == 0 ? 0 : seed);
                bitmaps().setRowPadding(1 + static_cast<int32_t>(seed % 9));
                host().setProperty(flip, "FlipType", type);
                HostObject source = newSource(size[0], size[1], format, seed++);
                const int32_t bpp = bitmaps().record(source)->bytesPerPixel;
                const std::vector<uint8_t> before = bitmaps().pixelBytes(source);
                const std::vector<uint8_t> expected = flippedBytes(before, size[0], bpp, {0, 0, size[0], size[1]}, type);
                // The flip into a new bitmap goes first, while the source still holds its original
                // pixels; the in-place flip below then overwrites them.
                HostObject result = host().call<HostObject>(flip, kApply, source);
                ASSERT_NE(result, nullptr);
                EXPECT_EQ(bitmaps().pixelBytes(result), expected);
                EXPECT_EQ(bitmaps().pixelBytes(source), before);
                host().call(flip, kApplyInPlace, source);
                EXPECT_EQ(bitmaps().pixelBytes(source), expected);
                EXPECT_EQ(bitmaps().guardViolations(source) + bitmaps().guardViolations(result), 0u);
                host().unlock(result);
                host().unlock(source);
            }
        }
    }
    base().setThreadCount(2);
}

TEST_F(FlipTest, TwiceGivesBackTheSourceAndBothIsHorizontalThenVertical) {
    HostObject source = newSource(9, 6, 11);
    const std::vector<uint8_t> before = bitmaps().pixelBytes(source);
    // Two equal flips cancel out, so each type starts from the same picture and the source is
    // again unflipped for the comparison after the loop.
    for (int32_t type : {0, 1, 2}) {
        host().setProperty(flip, "FlipType", type);
        host().call(flip, kApplyInPlace, source);
        host().call(flip, kApplyInPlace, source);
        EXPECT_EQ(bitmaps().pixelBytes(source), before) << "type " << type;
    }
    host().setProperty(flip, "FlipType", 2);
    HostObject both = host().call<HostObject>(flip, kApply, source);
    host().setProperty(flip, "FlipType", 0);
    HostObject horizontal = host().call<HostObject>(flip, kApply, source);
    host().setProperty(flip, "FlipType", 1);
    // Takes the horizontal result as its source, not the original, so the two mirrorings are
    // applied one after the other.
    HostObject thenVertical = host().call<HostObject>(flip, kApply, horizontal);
    EXPECT_EQ(bitmaps().pixelBytes(both), bitmaps().pixelBytes(thenVertical));
    for (HostObject b : {both, horizontal, thenVertical, source}) host().unlock(b);
}

TEST_F(FlipTest, AttributesAreCarriedIntoTheNewBitmapOnly) {
    HostObject source = newSource(3, 3, 5);
    RawBitmapRecord *src = bitmaps().record(source);
    src->attachment = 9;
    src->carriedA = 5;
    HostObject result = host().call<HostObject>(flip, kApply, source);
    EXPECT_EQ(bitmaps().record(result)->carriedA, 5);
    // The flip into a new bitmap makes one attachment call. The count must still be one after the
    // in-place flip, which has no second bitmap to carry anything to.
    EXPECT_EQ(bitmaps().attachmentCalls().size(), 1u);
    host().call(flip, kApplyInPlace, source);
    EXPECT_EQ(bitmaps().attachmentCalls().size(), 1u);
    host().unlock(result);
    host().unlock(source);
}

TEST_F(FlipTest, NilSourceSetsErrorFourAndAnUnreadableOneEighteen) {
    EXPECT_EQ(host().call<HostObject>(flip, kApply, nullptr), nullptr);
    EXPECT_EQ(record()->errorCode, 4);
    // Cleared so that the next 4 must come from the in-place call and cannot be left over from the
    // first one.
    record()->errorCode = 0;
    host().call(flip, kApplyInPlace, nullptr);
    EXPECT_EQ(record()->errorCode, 4);
    HostObject source = newSource(3, 3, 5);
    // With this host call answering nil the source exists but its record cannot be reached, which
    // is reported as 18 and not as the 4 of a nil source.
    host().setAnswersNil("PluginGetPluginData", true);
    EXPECT_EQ(host().call<HostObject>(flip, kApply, source), nullptr);
    EXPECT_EQ(record()->errorCode, 18);
    host().setAnswersNil("PluginGetPluginData", false);
    // A bitmap whose storage the sibling refused has no pixels to write.
    bitmaps().setStorageLimit(8);
    // The result needs at least 3 x 3 x 4 = 36 bytes of pixels, more than the limit of 8, so the
    // call must return nil.
    EXPECT_EQ(host().call<HostObject>(flip, kApply, source), nullptr);
    // The two objects left are the filter and the source: the bitmap that got no storage has been
    // released.
    EXPECT_EQ(host().liveObjectCount(), 2u);
    bitmaps().setStorageLimit(1u << 30);
    host().unlock(source);
}

TEST_F(FlipTest, EmptySourceGivesAnEmptyBitmap) {
    HostObject source = newSource(0, 5, 5);
    HostObject result = host().call<HostObject>(flip, kApply, source);
    // A whole bitmap without columns still yields a result of the same 0 x 5 size, unlike a
    // selection that misses the picture, which yields nil.
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(bitmaps().record(result)->width, 0);
    EXPECT_EQ(bitmaps().record(result)->height, 5);
    host().unlock(result);
    host().unlock(source);
}

TEST_F(FlipTest, CancelledRunStillReturnsItsBitmap) {
    bitmaps().setInitialFill(0x11);
    HostObject source = bitmaps().create(6, 20, 0);
    // The fill changes after the source is made, so the result starts as 0x77 while flipped pixels
    // are 0x11. Rows the workers never reached can then be told apart.
    bitmaps().setInitialFill(0x77);
    // Slices of 5 rows split the 20 rows into four, and the cancellation arrives as the second one
    // begins.
    base().setSliceRows(5);
    base().setCancelAtRow(5);
    HostObject result = host().call<HostObject>(flip, kApply, source);
    ASSERT_NE(result, nullptr);
    EXPECT_NE(record()->cancelled, 0);
    // Rows 0-4, then the first row of each later slice: 5, 10, 15.
    for (int32_t y = 0; y < 20; ++y) {
        const bool written = y < 5 || y % 5 == 0;
        // Both sides are truth values: row 6 is unwritten, so its pixel must still be 0x77; row 10
        // is written, so it must not be.
        EXPECT_EQ(*bitmaps().pixel(result, 0, y) == 0x77, !written) << "row " << y;
    }
    host().unlock(result);
    host().unlock(source);
}

}  // namespace
}  // namespace fliptest
