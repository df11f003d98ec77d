// Angles a Xojo program can pass to RotateEffectRaw: not finite, huge, and
// the doubles next to every angle the plug-in treats specially. Each row
// says what the angle must give; every row is tried synchronously with both
// samplings, asynchronously, and with CalculateDestinationSize.
#include <math.h>

#include "tests/hardening/hardening_support.h"

namespace rthard {
namespace {

// A row has one outcome for all ways of calling. The test switches on it twice, first for the
// synchronous calls and then for the asynchronous one.
enum class Outcome {
    Refused,     // nil, errorCode 14, nothing started; CalculateDestinationSize answers 0 x 0
    SourceBack,  // the source itself with one more reference; errorCode unchanged
    Rotated,     // a new bitmap of the size CalculateDestinationSize answers; errorCode 0
};

struct AngleRow {
    const char *name;
    double angle;
    Outcome outcome;
};

const double kInf = INFINITY;

// What counts is the angle left after whole turns. 2^62 leaves 184 degrees and its negative 176,
// while the largest double leaves 128, so all three rotate although they are huge. The nextafter
// rows are the closest doubles to the special angles and must not be taken for them; just below
// zero is the exception, as its sum with 360 has no nearer double than 360 itself.
const AngleRow kAngleRows[] = {
    {"NaN", NAN, Outcome::Refused},
    {"PlusInfinity", kInf, Outcome::Refused},
    {"MinusInfinity", -kInf, Outcome::Refused},
    {"Plus1e300", 1e300, Outcome::SourceBack},  // a whole number of turns
    {"Minus1e300", -1e300, Outcome::SourceBack},
    {"TwoToThe62", 4611686018427387904.0, Outcome::Rotated},
    {"Zero", 0.0, Outcome::SourceBack},
    {"NegativeZero", -0.0, Outcome::SourceBack},
    {"BelowZero", nextafter(0.0, -1.0), Outcome::SourceBack},  // + 360 rounds to 360
    {"AboveZero", nextafter(0.0, 1.0), Outcome::Rotated},
    {"BelowNinety", nextafter(90.0, 0.0), Outcome::Rotated},
    {"Ninety", 90.0, Outcome::Rotated},
    {"AboveNinety", nextafter(90.0, 360.0), Outcome::Rotated},
    {"Below180", nextafter(180.0, 0.0), Outcome::Rotated},
    {"Above180", nextafter(180.0, 360.0), Outcome::Rotated},
    {"Below270", nextafter(270.0, 0.0), Outcome::Rotated},
    {"Above270", nextafter(270.0, 360.0), Outcome::Rotated},
    {"Below360", nextafter(360.0, 0.0), Outcome::Rotated},
    {"Exactly360", 360.0, Outcome::SourceBack},
    {"Above360", nextafter(360.0, 720.0), Outcome::Rotated},
    {"MinusTwoToThe62", -4611686018427387904.0, Outcome::Rotated},
    {"LargestDouble", 1.7976931348623157e308, Outcome::Rotated},
};

// Planted before a call. It differs from both 0 and 14, so a test can tell an errorCode left alone
// from one that was set.
constexpr int32_t kUntouchedError = 77;
constexpr uint32_t kBackColor = 0x80ff8040u;

class BadAngle : public HardeningTest, public ::testing::WithParamInterface<AngleRow> {
protected:
    FilterBaseRecord *record() { return base().record(rotate); }
    HostObject source = nullptr;
    std::vector<uint8_t> before;
    // The base fixture must be set up first, since the source and the filter come from it. The
    // byte copy taken here later proves that no call wrote to the source.
    void SetUp() override {
        HardeningTest::SetUp();
        source = newSource(7, 5, 5);
        before = bitmaps().pixelBytes(source);
    }
};

// Tries one angle with both samplings, then asynchronously on the same filter and source. The
// planted error code is renewed before each call, so no check can pass on what an earlier call
// left behind.
TEST_P(BadAngle, GivesItsDefinedOutcomeEverywhere) {
    const AngleRow &row = GetParam();
    const Size expectedSize = destinationSize(7, 5, row.angle);
    if (row.outcome == Outcome::Refused) {
        EXPECT_EQ(expectedSize, (Size{0, 0}));
    }

    for (int32_t method : {0, 1}) {
        record()->errorCode = kUntouchedError;
        // Read again for each sampling, because a source handed back in the first turn may still
        // hold its extra reference in the second.
        const int32_t refsBefore = host().refCount(source);
        HostObject result = keep(host().call<HostObject>(rotate, kRotateApply, source, row.angle, kBackColor, method));
        switch (row.outcome) {
            case Outcome::Refused:
                EXPECT_EQ(result, nullptr);
                EXPECT_EQ(record()->errorCode, kErrorAngleNotFinite);
                break;
            case Outcome::SourceBack:
                EXPECT_EQ(result, source);
                EXPECT_EQ(host().refCount(source), refsBefore + 1);
                EXPECT_EQ(record()->errorCode, kUntouchedError);
                break;
            case Outcome::Rotated:
                // Stops the test here on nil, as the size and guard checks below need a bitmap.
                ASSERT_NE(result, nullptr);
                EXPECT_NE(result, source);
                EXPECT_EQ(sizeOf(result), expectedSize);
                EXPECT_EQ(record()->errorCode, kErrorNone);
                EXPECT_EQ(bitmaps().guardViolations(result), 0u);
                break;
        }
        EXPECT_EQ(bitmaps().pixelBytes(source), before) << "method " << method;
    }
    // Two synchronous calls were made, so more than two jobs would mean that one call ran its work
    // twice.
    EXPECT_TRUE(base().jobs().size() <= 2u);

    record()->errorCode = kUntouchedError;
    HostObject target = keep(bitmaps().create(1, 1, 0));
    host().call(rotate, kRotateApplyAsync, source, row.angle, kBackColor, 0, target, completion());
    // Checked before settle(), which would deliver a late completion too and hide that it had not
    // come at once.
    if (row.outcome == Outcome::SourceBack) {
        ASSERT_EQ(rttest::completions().size(), 1u) << "completed at once, on the caller's thread";
    }
    settle();
    // Taken after settle(), when a started job has finished and its result is stored.
    HostObject result = keep(base().takeResult(rotate));
    switch (row.outcome) {
        case Outcome::Refused:
            EXPECT_EQ(backgroundJobs(), 0u);
            EXPECT_EQ(record()->errorCode, kErrorAngleNotFinite);
            EXPECT_TRUE(rttest::completions().empty());
            break;
        case Outcome::SourceBack:
            EXPECT_EQ(result, source);
            EXPECT_EQ(record()->errorCode, kUntouchedError);
            break;
        case Outcome::Rotated:
            // Exactly one, although two synchronous rotations came before: those do not count as
            // background jobs.
            EXPECT_EQ(backgroundJobs(), 1u);
            ASSERT_EQ(rttest::completions().size(), 1u);
            EXPECT_EQ(rttest::completions()[0].target, target);
            ASSERT_NE(result, nullptr);
            EXPECT_EQ(sizeOf(result), expectedSize);
            EXPECT_EQ(bitmaps().guardViolations(result), 0u);
            break;
    }
    EXPECT_EQ(bitmaps().pixelBytes(source), before);
}

INSTANTIATE_TEST_SUITE_P(Rows, BadAngle, ::testing::ValuesIn(kAngleRows), RowName());

// CalculateDestinationSize writes both outputs for every size a program can
// pass, negative and extreme ones included, without overflow.
struct SizeRow {
    const char *name;
    int32_t width, height;
    double angle;
    Size expected;
};

// At slanted angles the sign is dropped: -100 x -50 at 30 degrees spans 86.6 + 25 = 111.6 by 50 +
// 43.3 = 93.3, giving 112 x 94. At 0 and 90 the numbers pass through or swap with their signs
// kept. An empty size still gives 1 at a slant. INT32_MAX squared at 45 degrees would need about
// 3.04e9, beyond int32_t, so it stops at INT32_MAX. INT32_MIN has no positive counterpart in
// int32_t, so its magnitude needs a wider type.
const SizeRow kSizeRows[] = {
    {"ZeroAtFortyFive", 0, 0, 45, {1, 1}},
    {"OneAtFortyFive", 1, 1, 45, {2, 2}},
    {"MaxAtZero", INT32_MAX, INT32_MAX, 0, {INT32_MAX, INT32_MAX}},
    {"MaxAtNinety", INT32_MAX, 1, 90, {1, INT32_MAX}},
    {"MaxAtFortyFiveSaturates", INT32_MAX, INT32_MAX, 45, {INT32_MAX, INT32_MAX}},
    {"MaxWideJustAboveZeroSaturates", INT32_MAX, 0, nextafter(0.0, 1.0), {INT32_MAX, 1}},
    {"NegativeAtZeroPassesThrough", -5, -9, 0, {-5, -9}},
    {"NegativeAtNinetySwaps", -5, -9, 90, {-9, -5}},
    {"NegativeAtThirtyIsThePositiveSize", -100, -50, 30, {112, 94}},
    {"MinimumAtThirtySaturates", INT32_MIN, INT32_MIN, 30, {INT32_MAX, INT32_MAX}},
    {"MinimumHeightAtTwoSeventy", 3, INT32_MIN, 270, {INT32_MIN, 3}},
    {"MinimumHeightAtFortyFive", 0, INT32_MIN, 45, {1518500225, 1518500225}},
    {"NotFiniteAngleAnswersZero", INT32_MAX, INT32_MIN, NAN, {0, 0}},
};

class DestinationSizeOf : public HardeningTest, public ::testing::WithParamInterface<SizeRow> {};

// The expected values are written out in the table rather than computed, so this checks the size
// that the rotation tests rely on for their own expectations.
TEST_P(DestinationSizeOf, IsWrittenWithoutOverflow) {
    const SizeRow &row = GetParam();
    EXPECT_EQ(destinationSize(row.width, row.height, row.angle), row.expected);
}

INSTANTIATE_TEST_SUITE_P(Rows, DestinationSizeOf, ::testing::ValuesIn(kSizeRows), RowName());

// A rotation whose destination could not exist is refused before any bitmap
// is asked for; one that can exist is made, however thin.
struct LargeRow {
    const char *name;
    int32_t width, height, format;
    double angle;
    int32_t errorCode;
};

// Width 46341 at 45 degrees gives a side of 32769, and 32769 x 32769 x 4 = 4295229444 bytes, just
// past 2^32 = 4294967296, which a 32-bit product would wrap to a small number. Width 33000 gives
// 23336 x 23336 x 4 = 2178275584, which fits unsigned 32 bits but not signed. The strips have a
// long side of 65536 yet few pixels, so length alone must not refuse them.
const LargeRow kLargeRows[] = {
    {"FourBytesPastTwoToThe32", 46341, 1, 5, 45, kErrorTooLarge},   // ~32769^2 x 4
    {"EightBytesPastTwoToThe32", 46341, 1, 11, 45, kErrorTooLarge},
    {"PastTwoToThe31", 33000, 1, 5, 45, kErrorTooLarge},  // ~23336^2 x 4, beyond 2^31
    {"TallStripAtNinety", 65536, 1, 0, 90, kErrorNone},
    {"TallStripAtTwoSeventy", 1, 65536, 8, 270, kErrorNone},
};

class LargeDestination : public HardeningTest, public ::testing::WithParamInterface<LargeRow> {};

// Runs the rotation synchronously, and for refused rows asynchronously as well, where the same
// error code must appear and no job may start.
TEST_P(LargeDestination, IsRefusedOrMadeWhole) {
    const LargeRow &row = GetParam();
    HostObject source = newSource(row.width, row.height, row.format);
    // Counted after the source exists, so that making the source is not mistaken for a bitmap the
    // rotation asked for.
    const size_t bitmapsBefore = bitmaps().constructorCalls().size();
    HostObject result = keep(host().call<HostObject>(rotate, kRotateApply, source, row.angle, 0u, 0));
    EXPECT_EQ(base().record(rotate)->errorCode, row.errorCode);
    if (row.errorCode != kErrorNone) {
        EXPECT_EQ(result, nullptr);
        EXPECT_EQ(bitmaps().constructorCalls().size(), bitmapsBefore) << "no bitmap may be asked for";
        // Created after the constructor count was compared, because this bitmap is the test's own
        // and would upset that check.
        HostObject target = keep(bitmaps().create(1, 1, 0));
        host().call(rotate, kRotateApplyAsync, source, row.angle, 0u, 1, target, completion());
        EXPECT_EQ(backgroundJobs(), 0u);
        EXPECT_EQ(base().record(rotate)->errorCode, row.errorCode);
    } else {
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(sizeOf(result), destinationSize(row.width, row.height, row.angle));
        EXPECT_EQ(bitmaps().guardViolations(result), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, LargeDestination, ::testing::ValuesIn(kLargeRows), RowName());

}  // namespace
}  // namespace rthard
