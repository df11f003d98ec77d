// Bitmaps and selections a Xojo program can hand the plug-in: degenerate
// sizes, every pixel layout, wide row pitches, and selections of every
// shape. Each row runs every flip (three types, into a new bitmap and in
// place, synchronously and asynchronously) against the independent model of
// hardening_support.h, and the rotations that apply to it.
#include <math.h>

#include "tests/hardening/hardening_support.h"

namespace rthard {
namespace {

// Checks flips and rotations by planting a sentinel in errorCode, making the call, and comparing
// pixels, sizes, job and completion counts with what the model predicts. BitmapCases holds the
// shared checks: runFlip hides the difference between the four ways to call a flip, and
// expectEveryFlip and expectRotations drive the plug-in from the tables of rows below. The checks
// share one flip and one rotate object, so a selection stays set until it is changed or cleared.
// Each check leaves the source's pixels as it found them, so the next one can reuse the bitmap.
// UnusableBitmap turns the expectation round and demands refusal.
constexpr int32_t kUntouchedError = 77;

enum class FlipCall { Apply, ApplyInPlace, ApplyAsync, ApplyInPlaceAsync };
// The traces print a call as its number in this order: 0 and 1 are the synchronous pair, 2 and 3
// the asynchronous one.
const FlipCall kFlipCalls[] = {FlipCall::Apply, FlipCall::ApplyInPlace, FlipCall::ApplyAsync,
                               FlipCall::ApplyInPlaceAsync};

bool isInPlace(FlipCall call) { return call == FlipCall::ApplyInPlace || call == FlipCall::ApplyInPlaceAsync; }
bool isAsync(FlipCall call) { return call == FlipCall::ApplyAsync || call == FlipCall::ApplyInPlaceAsync; }

class BitmapCases : public HardeningTest {
protected:
    // Runs one flip call of the current settings; returns the new bitmap
    // (nil in place or when refused), with a reference of the test's own.
    HostObject runFlip(FlipCall call, HostObject source) {
        switch (call) {
            case FlipCall::Apply:
                return keep(host().call<HostObject>(flip, kFlipApply, source));
            case FlipCall::ApplyInPlace:
                host().call(flip, kFlipApplyInPlace, source);
                return nullptr;
            case FlipCall::ApplyAsync:
            case FlipCall::ApplyInPlaceAsync: {
                // Taken before the call, because an unchanged count after settle() is how a
                // refused start is recognised.
                const size_t jobsBefore = backgroundJobs();
                host().call(flip, call == FlipCall::ApplyAsync ? kFlipApplyAsync : kFlipApplyInPlaceAsync, source,
                            target(), completion());
                settle();
                // A refused start leaves no result to collect, so takeResult must not be reached.
                if (backgroundJobs() == jobsBefore) return nullptr;
                HostObject result = base().takeResult(flip);
                if (call == FlipCall::ApplyInPlaceAsync) {
                    // An in-place job's result is the source itself. The reference that came with
                    // it is given up at once, otherwise the source's count would grow with every
                    // such call.
                    EXPECT_EQ(result, source);
                    host().unlock(result);
                    return nullptr;
                }
                return keep(result);
            }
        }
        return nullptr;
    }

    // Every flip of `region` of `source`: the new bitmap holds the flipped
    // region, in place flips exactly the region, an empty region gives nil
    // (new bitmap) or no change (in place), errorCode stays as it was.
    void expectEveryFlip(HostObject source, Region region, bool emptyGivesNil) {
        const RawBitmapRecord *rec = bitmaps().record(source);
        const int32_t width = rec->width, bpp = rec->bytesPerPixel;
        // Empty covers two cases that emptyGivesNil tells apart: an empty selection gives nil,
        // while an unselected bitmap of zero area gives a new bitmap of that same size.
        const bool empty = region.width == 0 || region.height == 0;
        for (int32_t type : {0, 1, 2}) {
            host().setProperty(flip, "FlipType", type);
            for (FlipCall call : kFlipCalls) {
                SCOPED_TRACE(::testing::Message() << "flip type " << type << ", call " << static_cast<int>(call));
                // Taken afresh for each call. In-place calls are undone below, so this is the same
                // picture every time unless an earlier check has already failed.
                const std::vector<uint8_t> before = bitmaps().pixelBytes(source);
                const size_t completionsBefore = rttest::completions().size();
                const size_t jobsBefore = backgroundJobs();
                // No code the plug-in reports is 77, so finding it again proves that a successful
                // flip does not write errorCode, not even to clear it.
                base().record(flip)->errorCode = kUntouchedError;
                HostObject result = runFlip(call, source);
                EXPECT_EQ(base().record(flip)->errorCode, kUntouchedError);
                // The model flips the region inside a copy of the whole bitmap. In-place calls are
                // compared with all of it, which also catches a changed pixel outside the region;
                // new bitmaps are compared with the region cut out of it.
                const std::vector<uint8_t> flipped = flippedBytes(before, width, bpp, region, type);
                if (isInPlace(call)) {
                    EXPECT_EQ(bitmaps().pixelBytes(source), flipped);
                    // Each flip type is its own inverse, so a second flip with the same type and
                    // selection restores the source. The synchronous call does this for the
                    // asynchronous one too, without adding a completion to the count checked
                    // below.
                    host().call(flip, kFlipApplyInPlace, source);  // and back, for the next call
                    if (call == FlipCall::ApplyInPlace) continue;
                } else {
                    EXPECT_EQ(bitmaps().pixelBytes(source), before) << "the source is unchanged";
                    if (empty && emptyGivesNil) {
                        EXPECT_EQ(result, nullptr);
                        EXPECT_EQ(backgroundJobs(), jobsBefore) << "nothing is started";
                        continue;
                    }
                    // An ASSERT leaves only this helper, so the test that called it still goes on
                    // to its next step.
                    ASSERT_NE(result, nullptr);
                    EXPECT_EQ(sizeOf(result), (Size{region.width, region.height}));
                    EXPECT_EQ(bitmaps().pixelBytes(result), cutOut(flipped, width, bpp, region));
                    EXPECT_EQ(bitmaps().guardViolations(result), 0u);
                }
                // An asynchronous in-place flip of an empty region gets here as well: it changes
                // nothing but must still call its completion exactly once. Only a new bitmap from
                // an empty selection skips this check.
                if (isAsync(call)) {
                    EXPECT_EQ(rttest::completions().size(), completionsBefore + 1);
                }
            }
        }
        // Checked once at the end, so it covers all twelve combinations of type and call, and the
        // flips that undo the in-place ones.
        EXPECT_EQ(bitmaps().guardViolations(source), 0u);
    }

    // Right angles are permutations (a quarter turn back and forth, or two
    // half turns, give the source back); a general angle gives the size
    // CalculateDestinationSize answers, or, for a pixel the samplers cannot
    // hold, nil with errorCode 20.
    void expectRotations(HostObject source, bool samplerCanHold) {
        const std::vector<uint8_t> before = bitmaps().pixelBytes(source);
        const Size size = sizeOf(source);
        // Each pair adds up to 360 degrees, so the second turn must bring back every byte. This
        // runs for each layout, including those the samplers cannot hold, because a right angle
        // only moves whole pixels.
        const double pairs[][2] = {{90, 270}, {270, 90}, {180, 180}};
        for (const auto &pair : pairs) {
            HostObject once = keep(host().call<HostObject>(rotate, kRotateApply, source, pair[0], 0u, 0));
            ASSERT_NE(once, nullptr) << pair[0];
            EXPECT_EQ(sizeOf(once), destinationSize(size.width, size.height, pair[0]));
            HostObject back = keep(host().call<HostObject>(rotate, kRotateApply, once, pair[1], 0u, 0));
            ASSERT_NE(back, nullptr);
            EXPECT_EQ(bitmaps().pixelBytes(back), before) << pair[0] << " then " << pair[1];
            EXPECT_EQ(bitmaps().guardViolations(once) + bitmaps().guardViolations(back), 0u);
        }
        // nextafter gives the largest double below 90. It must count as a general angle: if it
        // were rounded to 90, the rows with samplerCanHold false would get a bitmap where nil is
        // expected.
        for (double angle : {33.3, nextafter(90.0, 0.0), 200.0}) {
            for (int32_t method : {0, 1}) {
                SCOPED_TRACE(::testing::Message() << "angle " << angle << ", method " << method);
                HostObject turned = keep(host().call<HostObject>(rotate, kRotateApply, source, angle, 0xff336699u, method));
                // A refused layout ends here; the asynchronous call below is made only for layouts
                // that can be sampled.
                if (!samplerCanHold) {
                    EXPECT_EQ(turned, nullptr);
                    EXPECT_EQ(base().record(rotate)->errorCode, kErrorPixelLayout);
                    continue;
                }
                ASSERT_NE(turned, nullptr);
                EXPECT_EQ(sizeOf(turned), destinationSize(size.width, size.height, angle));
                EXPECT_EQ(bitmaps().guardViolations(turned), 0u);
                // And asynchronously, with the same size.
                host().call(rotate, kRotateApplyAsync, source, angle, 0xff336699u, method, target(), completion());
                settle();
                // takeResult hands over a reference, which keep() takes charge of. The bytes must
                // equal the synchronous result, so both routes have to sample alike.
                HostObject later = keep(base().takeResult(rotate));
                ASSERT_NE(later, nullptr);
                EXPECT_EQ(bitmaps().pixelBytes(later), bitmaps().pixelBytes(turned));
            }
        }
        EXPECT_EQ(bitmaps().pixelBytes(source), before);
    }
};

// --- sizes ---

struct SizeRow {
    // Serves as the test's name, so it must be unique in its table and use only letters, digits
    // and underscores, as GoogleTest requires.
    const char *name;
    int32_t width, height;
};

// ZeroByThree and ThreeByZero have just one side at 0, so a check of only the width or only the
// height would let one of them through.
const SizeRow kSizeRows[] = {
    {"ZeroByZero", 0, 0}, {"ZeroByThree", 0, 3}, {"ThreeByZero", 3, 0}, {"OneByOne", 1, 1},
    {"OneByNine", 1, 9},  {"NineByOne", 9, 1},   {"TwoByTwo", 2, 2},    {"OneBy300", 1, 300},
    {"300ByOne", 300, 1},
};

// BitmapCases already brings in the GoogleTest fixture, so only the parameter interface is added;
// deriving from TestWithParam would bring in a second Test base.
class DegenerateSize : public BitmapCases, public ::testing::WithParamInterface<SizeRow> {};

TEST_P(DegenerateSize, FlipsAndRotatesWholePixels) {
    const SizeRow &row = GetParam();
    // These are Gray8 and Rgba16 in kLayoutRows, one byte and eight bytes a pixel. Both can be
    // sampled, hence the true passed to expectRotations.
    for (int32_t format : {0, 11}) {
        SCOPED_TRACE(::testing::Message() << "format " << format);
        HostObject source = newSource(row.width, row.height, format);
        host().call(flip, kClearSelection);
        // With no selection the region is the whole bitmap, and false asks for a real bitmap even
        // when it is empty: ZeroByThree must give a new 0 by 3 bitmap, not nil.
        expectEveryFlip(source, Region{0, 0, row.width, row.height}, false);
        expectRotations(source, true);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, DegenerateSize, ::testing::ValuesIn(kSizeRows), RowName());

// --- pixel layouts and row pitches ---

struct LayoutRow {
    const char *name;
    int32_t format;
    // False means that general angles must be refused with nil and an errorCode. Flips and right
    // angles are still expected to work for such a row.
    bool samplerCanHold;
};

// Formats 0 to 16 come in order, followed by the special ones from 100. Of those, 100 to 102 must
// be refused by the samplers, while 103 must be accepted.
const LayoutRow kLayoutRows[] = {
    {"Gray8", 0, true},       {"GrayAlpha8", 1, true},   {"Rgb8", 2, true},        {"Bgr8", 3, true},
    {"Rgbx8", 4, true},       {"Rgba8", 5, true},        {"Bgra8", 6, true},       {"Argb8", 7, true},
    {"Gray16", 8, true},      {"GrayAlpha16", 9, true},  {"Rgb16", 10, true},      {"Rgba16", 11, true},
    {"Bgra16", 12, true},     {"Rgbt8", 13, true},       {"Bgrt8", 14, true},      {"Grayt8", 15, true},
    {"Rgbt16", 16, true},     {"FiveSamples8", 100, false}, {"FiveSamples16", 101, false},
    {"OddSixteenBitPixel", 102, false}, {"OffsetsPastThePixel", 103, true},
};

class PixelLayout : public BitmapCases, public ::testing::WithParamInterface<LayoutRow> {};

TEST_P(PixelLayout, EveryRowPitchFlipsAndRotatesWithinThePixels) {
    const LayoutRow &row = GetParam();
    for (int32_t padding : {1, 13, 1031}) {
        SCOPED_TRACE(::testing::Message() << "row padding " << padding);
        // Set before newSource so that the source is created with this padding; it stays in force
        // while the plug-in makes its own bitmaps.
        bitmaps().setRowPadding(padding);
        HostObject source = newSource(7, 5, row.format, static_cast<uint32_t>(padding));
        // On a 7 by 5 bitmap this leaves a border one pixel wide on all four sides (1 + 5 = 6 of 7
        // columns, 1 + 3 = 4 of 5 rows), so an in-place flip that strays outside the selection
        // shows up.
        host().call(flip, kSetSelection, 1u, 1u, 5u, 3u);
        expectEveryFlip(source, Region{1, 1, 5, 3}, true);
        // Without this the selection above would still apply and the whole-bitmap check would
        // fail.
        host().call(flip, kClearSelection);
        expectEveryFlip(source, Region{0, 0, 7, 5}, false);
        expectRotations(source, row.samplerCanHold);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, PixelLayout, ::testing::ValuesIn(kLayoutRows), RowName());

// --- selections, on a 10 x 8 bitmap ---

struct SelectionRow {
    const char *name;
    // Unsigned, as kSetSelection receives them, so a negative number from a program arrives as a
    // value just under 2^32.
    uint32_t x, y, width, height;
};

const uint32_t kMax = 0xffffffffu;

// Many rows aim at start plus length overflowing 32 bits. InvertedWidth gives 5 + 4294967293 =
// 2^32 + 2, which wraps to 2, left of its own start; SumIsExactlyTwoToThe32 wraps to 0.
// LargestWidthWithoutWrap gives 2 + 0x7fffffff = 0x80000001, which fits unsigned but is negative
// as a signed number, and so is the start in StartsPastTwoToThe31.
const SelectionRow kSelectionRows[] = {
    {"EmptyWidth", 2, 1, 0, 3},
    {"EmptyHeight", 2, 1, 3, 0},
    {"InvertedWidth", 5, 1, static_cast<uint32_t>(-3), 3},  // a negative Integer: wraps, reaches the edge
    {"InvertedHeight", 1, 6, 3, static_cast<uint32_t>(-2)},
    {"OutsideRight", 12, 0, 3, 8},
    {"OutsideBelow", 0, 9, 4, 4},
    {"StartsAtTheRightEdge", 10, 0, 1, 1},
    {"WholeBitmap", 0, 0, 10, 8},
    {"ReachesRightEdge", 4, 0, 6, 8},
    {"LastPixel", 9, 7, 1, 1},
    {"PastBothEdges", 3, 2, 100, 100},
    {"BothWrapPastTwoToThe32", 3, 2, kMax, kMax},
    {"StartsAtTwoToThe32MinusOne", kMax, 0, 2, 8},
    {"SumIsExactlyTwoToThe32", 0x80000000u, 0, 0x80000000u, 8},
    {"LargestWidthWithoutWrap", 2, 0, 0x7fffffffu, 8},
    {"StartsPastTwoToThe31", 0x80000001u, 0x80000001u, 4, 4},
};

class Selection : public BitmapCases, public ::testing::WithParamInterface<SelectionRow> {};

TEST_P(Selection, FlipsExactlyTheClampedRegion) {
    const SelectionRow &row = GetParam();
    HostObject source = newSource(10, 8, 2);
    Region region = {};
    // The expected region is worked out apart from the plug-in, which gets the raw numbers below.
    // PastBothEdges (3, 2, 100, 100) should come out as 7 columns and 6 rows on this 10 by 8
    // bitmap.
    clampAxis(row.x, row.width, 10, &region.left, &region.width);
    clampAxis(row.y, row.height, 8, &region.top, &region.height);
    host().call(flip, kSetSelection, row.x, row.y, row.width, row.height);
    expectEveryFlip(source, region, true);
}

INSTANTIATE_TEST_SUITE_P(Rows, Selection, ::testing::ValuesIn(kSelectionRows), RowName());

// --- records without pixel storage, and new bitmaps that are not as asked ---

// Every apply method on one source, each expected to fail with errorCode 18
// before any pixel is read or written: no bitmap made, nothing started, no
// completion called.
class UnusableBitmap : public BitmapCases {
protected:
    HostObject sourceWithoutStorage(int32_t width, int32_t height, int32_t format) {
        // Switched on only around create(), so that bitmaps the plug-in makes later do get storage
        // and a refusal can be due to the source alone.
        bitmaps().setSizesWithoutStorage(true);
        HostObject source = keep(bitmaps().create(width, height, format));
        bitmaps().setSizesWithoutStorage(false);
        return source;
    }

    void expectFlipsFailWithNoBitmap(HostObject source) {
        for (int32_t type : {0, 1, 2}) {
            host().setProperty(flip, "FlipType", type);
            for (FlipCall call : kFlipCalls) {
                SCOPED_TRACE(::testing::Message() << "flip type " << type << ", call " << static_cast<int>(call));
                const size_t jobsBefore = backgroundJobs();
                const size_t completionsBefore = rttest::completions().size();
                // Planted before each call, so the code found afterwards must have been set by
                // this call and not left over from the one before.
                base().record(flip)->errorCode = kUntouchedError;
                EXPECT_EQ(runFlip(call, source), nullptr);
                EXPECT_EQ(base().record(flip)->errorCode, kErrorNoBitmap);
                EXPECT_EQ(backgroundJobs(), jobsBefore);
                EXPECT_EQ(rttest::completions().size(), completionsBefore);
            }
        }
    }

    void expectRotationsFailWithNoBitmap(HostObject source) {
        // Three right angles and one general angle, since the two kinds are handled differently
        // and both must refuse the source.
        for (double angle : {90.0, 180.0, 270.0, 30.0}) {
            for (int32_t method : {0, 1}) {
                SCOPED_TRACE(::testing::Message() << "angle " << angle << ", method " << method);
                base().record(rotate)->errorCode = kUntouchedError;
                EXPECT_EQ(host().call<HostObject>(rotate, kRotateApply, source, angle, 0u, method), nullptr);
                EXPECT_EQ(base().record(rotate)->errorCode, kErrorNoBitmap);
                const size_t jobsBefore = backgroundJobs();
                const size_t completionsBefore = rttest::completions().size();
                // Planted again because the synchronous call has just left the expected code
                // behind, which would hide an asynchronous call that reported nothing.
                base().record(rotate)->errorCode = kUntouchedError;
                host().call(rotate, kRotateApplyAsync, source, angle, 0u, method, target(), completion());
                // Waits first, so that a job started by mistake has run and appears in the counts
                // below.
                settle();
                EXPECT_EQ(base().record(rotate)->errorCode, kErrorNoBitmap);
                EXPECT_EQ(backgroundJobs(), jobsBefore);
                EXPECT_EQ(rttest::completions().size(), completionsBefore);
                EXPECT_EQ(base().record(rotate)->result, nullptr);
            }
        }
    }
};

// A sibling whose allocation failed after it sized the record: width and
// height above 0, pixels nil.
TEST_F(UnusableBitmap, SourceWithASizeButNoPixelsFailsEveryApply) {
    for (int32_t format : {0, 5, 11}) {
        SCOPED_TRACE(::testing::Message() << "format " << format);
        HostObject source = sourceWithoutStorage(6, 4, format);
        ASSERT_EQ(bitmaps().record(source)->pixels, nullptr);
        host().call(flip, kClearSelection);
        expectFlipsFailWithNoBitmap(source);
        // A selection that lies wholly inside the 6 by 4 bitmap must not get round the refusal.
        host().call(flip, kSetSelection, 1u, 1u, 2u, 2u);
        expectFlipsFailWithNoBitmap(source);
        host().call(flip, kClearSelection);
        expectRotationsFailWithNoBitmap(source);
    }
    // The sources made by sourceWithoutStorage do not count here, so 0 means the plug-in refused
    // each call before asking for a destination.
    EXPECT_EQ(bitmaps().constructorCalls().size(), 0u) << "no bitmap is asked for";
}

// A bitmap that holds no pixel needs no storage: it stays valid.
TEST_F(UnusableBitmap, ZeroAreaWithoutPixelsStaysValid) {
    for (Size size : {Size{0, 4}, Size{4, 0}, Size{0, 0}}) {
        SCOPED_TRACE(::testing::Message() << size.width << " x " << size.height);
        HostObject source = sourceWithoutStorage(size.width, size.height, 5);
        host().call(flip, kClearSelection);
        expectEveryFlip(source, Region{0, 0, size.width, size.height}, false);
        for (double angle : {90.0, 180.0, 270.0, 30.0}) {
            // Unlike a flip, a rotation that succeeds does write errorCode: the sentinel must be
            // replaced by kErrorNone.
            base().record(rotate)->errorCode = kUntouchedError;
            HostObject turned = keep(host().call<HostObject>(rotate, kRotateApply, source, angle, 0u, 1));
            ASSERT_NE(turned, nullptr) << angle;
            EXPECT_EQ(base().record(rotate)->errorCode, kErrorNone);
            EXPECT_EQ(sizeOf(turned), destinationSize(size.width, size.height, angle));
        }
    }
}

// The new bitmap comes back with its size but without pixel storage: the
// rotation releases it and fails as the flip does.
TEST_F(UnusableBitmap, NewBitmapWithoutPixelsIsReleasedAndRefused) {
    HostObject source = newSource(6, 4, 5);
    const std::vector<uint8_t> before = bitmaps().pixelBytes(source);
    // Called only for its effect: the target object has to exist before the live objects are
    // counted, or its creation in the first asynchronous call would look like a leaked bitmap.
    target();
    // Switched on after newSource, so the source has its pixels and only the bitmaps the plug-in
    // asks for lack them.
    bitmaps().setSizesWithoutStorage(true);
    const size_t live = host().liveObjectCount();
    for (double angle : {90.0, 180.0, 270.0, 30.0}) {
        for (int32_t method : {0, 1}) {
            SCOPED_TRACE(::testing::Message() << "angle " << angle << ", method " << method);
            base().record(rotate)->errorCode = kUntouchedError;
            EXPECT_EQ(host().call<HostObject>(rotate, kRotateApply, source, angle, 0u, method), nullptr);
            EXPECT_EQ(base().record(rotate)->errorCode, kErrorNoBitmap);
            const size_t jobsBefore = backgroundJobs();
            host().call(rotate, kRotateApplyAsync, source, angle, 0u, method, target(), completion());
            settle();
            EXPECT_EQ(base().record(rotate)->errorCode, kErrorNoBitmap);
            EXPECT_EQ(backgroundJobs(), jobsBefore);
            // Compared after each pair of calls, so a bitmap left behind by either is reported
            // with its own angle and method.
            EXPECT_EQ(host().liveObjectCount(), live) << "the new bitmap is released";
        }
    }
    base().record(flip)->errorCode = kUntouchedError;
    EXPECT_EQ(host().call<HostObject>(flip, kFlipApply, source), nullptr);
    EXPECT_EQ(base().record(flip)->errorCode, kErrorNoBitmap);
    bitmaps().setSizesWithoutStorage(false);
    EXPECT_EQ(bitmaps().pixelBytes(source), before);
    EXPECT_TRUE(rttest::completions().empty());
}

// A source record whose bytesPerPixel differs from what its format makes:
// the new bitmap, made in that format, has another pixel size, and a copy of
// the source's pixels into it would not fit its rows. Both effects refuse it.
TEST_F(UnusableBitmap, NewBitmapOfAnotherPixelSizeIsReleasedAndRefused) {
    HostObject source = newSource(6, 4, 5);
    RawBitmapRecord *claimed = bitmaps().record(source);
    // A copy of the whole record, put back at the end so that the source is consistent again when
    // it is next used or released.
    const RawBitmapRecord real = *claimed;
    // Both values are below the true four bytes, so even a read that trusts the claim stays inside
    // the source: a row of 6 pixels has 24 bytes, and 6 * 3 is only 18. The new bitmap still has
    // four bytes a pixel, and that mismatch must be refused.
    for (int32_t bytesPerPixel : {3, 2}) {
        SCOPED_TRACE(::testing::Message() << "claimed bytes per pixel " << bytesPerPixel);
        claimed->bytesPerPixel = bytesPerPixel;
        for (double angle : {90.0, 180.0, 270.0, 30.0}) {
            base().record(rotate)->errorCode = kUntouchedError;
            EXPECT_EQ(host().call<HostObject>(rotate, kRotateApply, source, angle, 0u, 0), nullptr) << angle;
            EXPECT_EQ(base().record(rotate)->errorCode, kErrorNoBitmap) << angle;
        }
        base().record(flip)->errorCode = kUntouchedError;
        EXPECT_EQ(host().call<HostObject>(flip, kFlipApply, source), nullptr);
        EXPECT_EQ(base().record(flip)->errorCode, kErrorNoBitmap);
    }
    *claimed = real;
    // The refusal has to come before any job is handed to the base.
    EXPECT_TRUE(base().jobs().empty());
}

}  // namespace
}  // namespace rthard
