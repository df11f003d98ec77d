// RotateEffectRaw as a Xojo program uses it, through the stand-in host:
// registration, the zero-angle paths, destination sizes, the pixels of each
// kind of rotation, and every way a rotation is refused.
#include <math.h>
#include <stdint.h>

#include <random>
#include <vector>

#include "host/class_declarations.h"
#include "tests/support/plugin_fixture.h"

namespace {

constexpr const char *kApply = xojocall::kRotateApply;
constexpr const char *kApplyAsync = xojocall::kRotateApplyAsync;
constexpr const char *kCalculateDestinationSize = xojocall::kRotateCalculateDestinationSize;

constexpr int32_t kNormal = 0;
constexpr int32_t kColorWeight = 1;
// Red 255, green 128, blue 64; the zero top byte means no transparency.
constexpr uint32_t kBackColor = 0x00ff8040u;

// Both sides travel as one value, so a failed comparison shows width and height together.
struct Size {
    int32_t width;
    int32_t height;
    bool operator==(const Size &other) const { return width == other.width && height == other.height; }
};

// GoogleTest finds this overload through the argument's namespace and prints the sides instead of
// raw bytes.
void PrintTo(const Size &size, std::ostream *os) { *os << size.width << " x " << size.height; }

// Gives each test a loaded plugin and a fresh filter, and holds the references a test gathers
// until teardown.
class RotateEffect : public rttest::PluginTest {
protected:
    RotateEffect() : PluginTest("RawTransform") {}
    // The base class sets up first, since loading the plugin and creating the filter both use its
    // host.
    void SetUp() override {
        PluginTest::SetUp();
        loadPlugin();
        filter = host().createInstance("RotateEffectRaw");
    }
    // Everything is released before the base class tears down, because unlocking still needs the
    // host.
    void TearDown() override {
        for (HostObject object : owned) host().unlock(object);
        host().unlock(filter);
        PluginTest::TearDown();
    }
    // Takes over one reference, not one object: a bitmap returned twice is listed twice and
    // unlocked twice. That happens when a zero-angle apply returns a source that is already kept.
    // Nil passes through and is not listed.
    HostObject keep(HostObject object) {
        if (object != nullptr) owned.push_back(object);
        return object;
    }
    // The pattern comes from the seed, so the pixels are known data and not whatever the new
    // bitmap held.
    HostObject source(int32_t width, int32_t height, int32_t format, uint32_t seed = 7) {
        HostObject bitmap = keep(bitmaps().create(width, height, format));
        bitmaps().fillPattern(bitmap, seed);
        return bitmap;
    }
    // A refused rotation returns nil here; the reason has to be read from record()->errorCode. A
    // test that counts references calls the host directly instead, since the result kept here is
    // released only at teardown.
    HostObject apply(HostObject src, double angle, int32_t method = kNormal, uint32_t backColor = kBackColor) {
        return keep(host().call<HostObject>(filter, kApply, src, angle, backColor, method));
    }
    // Returns nothing: the outcome shows in the record, the job log and the completions. The
    // references to source and target stay with the caller.
    void applyAsync(HostObject src, double angle, HostObject target, void *routine, int32_t method = kNormal) {
        host().call(filter, kApplyAsync, src, angle, kBackColor, method, target, routine);
    }
    // The sides start at -7 so that a method that wrote nothing is told apart from one that
    // answered 0 x 0, which is the expected answer for angles that are not finite.
    Size destinationSize(int32_t width, int32_t height, double angle) {
        Size size = {-7, -7};
        host().call(filter, kCalculateDestinationSize, width, height, angle, &size.width, &size.height);
        return size;
    }
    // Reads through the record without a nil check, so a result must be known to exist before its
    // size is asked for.
    Size sizeOf(HostObject bitmap) {
        const RawBitmapRecord *record = bitmaps().record(bitmap);
        return Size{record->width, record->height};
    }
    // Points at the filter's live record: tests read results from it and also write to it, to set
    // busy or clear an error code.
    FilterBaseRecord *record() { return base().record(filter); }

    // Holds its own reference outside the owned list; a test that replaces the filter must unlock
    // the old one first.
    HostObject filter = nullptr;
    std::vector<HostObject> owned;
};

TEST_F(RotateEffect, RegistersItsDescriptionByteForByte) {
    const auto &registered = host().registrations();
    // Asserted, not just expected, because the next lines index the second entry.
    ASSERT_EQ(registered.size(), 2u);
    EXPECT_EQ(registered[1].name, "RotateEffectRaw");
    EXPECT_EQ(registered[1].flagsAtRegistration, 4u);
    const ClassDescription *d = registered[1].description;
    EXPECT_EQ(d->version, 13u);
    EXPECT_STREQ(d->superName, "VURuvarArudevEzu");
    EXPECT_EQ(d->dataSize, 1u);
    EXPECT_NE(d->constructor, nullptr);
    EXPECT_EQ(d->destructor, nullptr);
    EXPECT_EQ(d->properties, nullptr);
    EXPECT_EQ(d->propertyCount, 0);
    ASSERT_NE(d->interfaces, nullptr);
    EXPECT_STREQ(d->interfaces, "");
    EXPECT_EQ(d->enumerations, nullptr);
    EXPECT_EQ(d->enumerationCount, 0);
    // The count has to hold before the loop reads three entries from the plugin's own array; their
    // order is part of what is compared.
    ASSERT_EQ(d->methodCount, 3);
    const char *declarations[] = {kApply, kApplyAsync, kCalculateDestinationSize};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_STREQ(d->methods[i].declaration, declarations[i]);
        EXPECT_EQ(d->methods[i].flags, 4u);
        EXPECT_EQ(d->methods[i].secondHandler, nullptr);
        EXPECT_NE(d->methods[i].handler, nullptr);
    }
    ASSERT_EQ(d->constantCount, 2);
    EXPECT_STREQ(d->constants[0].declaration, "ROTATION_NORMAL = 0");
    EXPECT_STREQ(d->constants[1].declaration, "ROTATION_COLOR_WEIGHT = 1");
}

TEST_F(RotateEffect, ZeroAngleApplyReturnsTheSourceItself) {
    HostObject src = source(5, 3, 5);
    // Taken after the source was made, so any later growth would be a bitmap the zero-angle path
    // created.
    const size_t made = bitmaps().constructorCalls().size();
    apply(nullptr, 30);  // leaves errorCode 2, which a zero angle keeps
    ASSERT_EQ(record()->errorCode, 2);
    // Whole turns of either sign count as zero. So does -1e-14: doubles near 360 lie about 5.7e-14
    // apart, so adding 360 to it gives exactly 360.
    for (double angle : {0.0, 360.0, 720.0, -360.0, -1e-14}) {
        SCOPED_TRACE(angle);
        const int32_t refs = host().refCount(src);
        // Called without the apply helper so that the one new reference can be counted and given
        // back within the loop.
        HostObject result = host().call<HostObject>(filter, kApply, src, angle, kBackColor, kNormal);
        EXPECT_EQ(result, src);
        EXPECT_EQ(host().refCount(src), refs + 1);
        host().unlock(result);
        EXPECT_EQ(record()->errorCode, 2);
    }
    // A nil source at angle zero returns nil and leaves the code at 2, so this case cannot show a
    // new refusal, only that the old code is untouched.
    EXPECT_EQ(host().call<HostObject>(filter, kApply, nullptr, 0.0, kBackColor, kNormal), nullptr);
    EXPECT_EQ(record()->errorCode, 2);
    EXPECT_EQ(bitmaps().constructorCalls().size(), made);
    EXPECT_TRUE(base().jobs().empty());
}

TEST_F(RotateEffect, ZeroAngleApplyAsyncCompletesAtOnceWithTheSource) {
    HostObject src = source(5, 3, 5);
    HostObject first = keep(host().createInstance("RotateEffectRaw"));
    HostObject second = keep(host().createInstance("RotateEffectRaw"));
    // A real rotation first, so that the record already stores a target which the zero-angle start
    // could wrongly replace.
    applyAsync(src, 30, first, completion());
    ASSERT_TRUE(base().waitForBackgroundJobs());
    ASSERT_EQ(rttest::completions().size(), 1u);
    // Counted once the background job is done, so the only change measured is the one reference
    // the result takes.
    const int32_t srcRefs = host().refCount(src);

    applyAsync(src, -720, second, completion());
    // There is no wait before this check: the routine must have run inside the call itself.
    ASSERT_EQ(rttest::completions().size(), 2u);
    EXPECT_EQ(rttest::completions()[1].target, second);
    EXPECT_EQ(rttest::completions()[1].filter, filter);
    EXPECT_EQ(record()->result, src);
    EXPECT_EQ(host().refCount(src), srcRefs + 1);
    // The stored target is the earlier one, still with the reference it had.
    EXPECT_EQ(record()->completeTarget, first);
    // One reference is the test's own and one is the record's. The second target stays at 1, as
    // the zero-angle path passes it to the routine without retaining it.
    EXPECT_EQ(host().refCount(first), 2);
    EXPECT_EQ(host().refCount(second), 1);
    EXPECT_EQ(base().jobs().size(), 1u);

    // Without a routine nothing is called; the result is still the source.
    applyAsync(src, 0, second, nullptr);
    EXPECT_EQ(rttest::completions().size(), 2u);
    EXPECT_EQ(record()->result, src);
    // With neither source nor target the call still replaces the result, now with nil, and the
    // routine is not called.
    applyAsync(nullptr, 360, nullptr, completion());
    EXPECT_EQ(rttest::completions().size(), 2u);
    EXPECT_EQ(record()->result, nullptr);
}

TEST_F(RotateEffect, BusyFilterRefusesEvenAZeroAngle) {
    HostObject src = source(5, 3, 5);
    HostObject target = keep(host().createInstance("RotateEffectRaw"));
    // Set by hand, which gives a busy filter without depending on the timing of a real job.
    record()->busy = 1;
    const int32_t refs = host().refCount(src);
    for (double angle : {0.0, 30.0, 90.0}) {
        SCOPED_TRACE(angle);
        // Cleared each round so that the 10 below must come from this call and not the one before.
        record()->errorCode = 0;
        applyAsync(src, angle, target, completion());
        EXPECT_EQ(record()->errorCode, 10);
        EXPECT_EQ(host().refCount(src), refs);
        EXPECT_EQ(host().refCount(target), 1);
        // The refusal comes before the source is stored as a result and before the target is
        // retained, which also covers angle 0.
        EXPECT_EQ(record()->result, nullptr);
        EXPECT_EQ(record()->completeTarget, nullptr);
    }
    EXPECT_TRUE(rttest::completions().empty());
    EXPECT_TRUE(base().jobs().empty());
    // A synchronous rotation does not look at busy.
    EXPECT_NE(apply(src, 30), nullptr);
    EXPECT_EQ(record()->errorCode, 0);
    record()->busy = 0;
}

TEST_F(RotateEffect, NilSourceIsRefusedAndTheStoredTargetKept) {
    HostObject src = source(5, 3, 5);
    HostObject target = keep(host().createInstance("RotateEffectRaw"));
    // Completes one rotation so that a target is stored and holds a second reference before the
    // refused call.
    applyAsync(src, 30, target, completion());
    ASSERT_TRUE(base().waitForBackgroundJobs());
    HostObject other = keep(host().createInstance("RotateEffectRaw"));
    applyAsync(nullptr, 30, other, completion());
    EXPECT_EQ(record()->errorCode, 2);
    // The source is checked before the target is exchanged: the old target keeps its 2 references
    // and the new one gains none.
    EXPECT_EQ(record()->completeTarget, target);
    EXPECT_EQ(host().refCount(target), 2);
    EXPECT_EQ(host().refCount(other), 1);
    EXPECT_EQ(base().jobs().size(), 1u);
    EXPECT_EQ(apply(nullptr, 45), nullptr);
    EXPECT_EQ(record()->errorCode, 2);
    // The next rotation with a source clears the code.
    EXPECT_NE(apply(src, 45), nullptr);
    EXPECT_EQ(record()->errorCode, 0);
}

TEST_F(RotateEffect, CalculateDestinationSizeOfAHundredByFifty) {
    // At 30 degrees the width is 100 * 0.866 + 50 * 0.5 = 111.6, rounded up to 112, and the height
    // 50 + 43.3 = 93.3, so 94. Exact right angles only swap or keep the sides. An angle a hair off
    // one takes the general path, where a tiny excess over 50 and 100 rounds up to 51 and 101.
    const struct {
        double angle;
        Size size;
    } cases[] = {
        {0, {100, 50}},   {180, {100, 50}},  {360, {100, 50}},  {-180, {100, 50}},   {90, {50, 100}},
        {270, {50, 100}}, {-90, {50, 100}},  {30, {112, 94}},   {45, {107, 107}},    {-1e-14, {101, 51}},
        {450, {50, 100}}, {-330, {112, 94}}, {90.00000000000001, {51, 101}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.angle);
        EXPECT_EQ(destinationSize(100, 50, c.angle), c.size);
    }
    // A general angle gives at least one pixel each way even for an empty source, while 180
    // degrees passes sides through unchanged, negative ones included.
    EXPECT_EQ(destinationSize(0, 0, 45), (Size{1, 1}));
    EXPECT_EQ(destinationSize(-4, 9, 180), (Size{-4, 9}));
    // The turned side would be about 3.04e9, so the answer is held at the largest 32-bit value
    // instead of wrapping.
    EXPECT_EQ(destinationSize(INT32_MAX, INT32_MAX, 45), (Size{INT32_MAX, INT32_MAX}));
    for (double angle : {INFINITY, -INFINITY, NAN}) EXPECT_EQ(destinationSize(100, 50, angle), (Size{0, 0}));
}

TEST_F(RotateEffect, CalculatedSizeIsTheSizeApplyCreates) {
    // A fixed seed makes the same sequence of cases on every run with a given standard library.
    std::mt19937 random(4);
    std::uniform_int_distribution<int32_t> side(0, 40);
    std::uniform_real_distribution<double> angle(-1000, 1000);
    for (int i = 0; i < 60; ++i) {
        const int32_t w = side(random), h = side(random);
        // Every tenth case is a right angle, 0, 90, 180 and so on up to 450, which a random real
        // would practically never hit.
        const double a = i % 10 == 0 ? 90.0 * (i / 10) : angle(random);
        SCOPED_TRACE(testing::Message() << w << " x " << h << " at " << a);
        // The index steps through formats 0 to 16 and alternates the two methods. Sides may be 0,
        // and even then a bitmap is expected, not nil.
        HostObject result = apply(source(w, h, i % 17), a, i % 2);
        ASSERT_NE(result, nullptr);
        if (fmod(a, 360.0) == 0) continue;  // the source itself
        EXPECT_EQ(sizeOf(result), destinationSize(w, h, a));
    }
}

TEST_F(RotateEffect, EquivalentAnglesGiveTheSamePixels) {
    HostObject src = source(13, 8, 5);
    const struct {
        // A double holds 1e20 exactly, and its remainder by 360 is 280: 1000 leaves 280, and
        // multiplying by ten again leaves 280 each time. Negative angles gain a full turn, so -330
        // becomes 30.
        double angle, same;
    } cases[] = {{450, 90}, {-90, 270}, {-330, 30}, {-180, 180}, {1e20, 280}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.angle);
        EXPECT_EQ(bitmaps().pixelBytes(apply(src, c.angle, kColorWeight)),
                  bitmaps().pixelBytes(apply(src, c.same, kColorWeight)));
    }
}

TEST_F(RotateEffect, RightAnglesArePermutations) {
    for (int32_t format : {0, 2, 5, 10, 11}) {
        SCOPED_TRACE(format);
        HostObject src = source(7, 4, format);
        const std::vector<uint8_t> original = bitmaps().pixelBytes(src);
        // Kept as a starting point for two checks: 90 + 270 and 90 + 90 + 180 both make a full
        // turn, so each chain must restore the original bytes. A single lost or doubled pixel
        // would break them.
        HostObject quarter = apply(src, 90);
        EXPECT_EQ(sizeOf(quarter), (Size{4, 7}));
        EXPECT_EQ(bitmaps().pixelBytes(apply(quarter, 270)), original);
        EXPECT_EQ(bitmaps().pixelBytes(apply(apply(src, 180), 180)), original);
        EXPECT_EQ(bitmaps().pixelBytes(apply(apply(quarter, 90), 180)), original);
    }
    ASSERT_FALSE(base().jobs().empty());
    // The last job logged is the 180-degree turn of the final chain; right angles carry weight 2,
    // less than either sampler.
    EXPECT_EQ(base().jobs().back().workWeight, 2);
}

TEST_F(RotateEffect, MethodChoosesTheSampling) {
    HostObject src = source(11, 6, 5);
    const std::vector<uint8_t> normal = bitmaps().pixelBytes(apply(src, 30, kNormal));
    // The newest job belongs to the rotation just made, so each weight is read before another
    // apply adds its own job.
    EXPECT_EQ(base().jobs().back().workWeight, 4);
    // Only the value 1 selects colour weighting; any of these falls back to normal sampling, with
    // the same pixels and the same weight of 4.
    for (int32_t method : {2, -1, 7}) {
        SCOPED_TRACE(method);
        EXPECT_EQ(bitmaps().pixelBytes(apply(src, 30, method)), normal);
        EXPECT_EQ(base().jobs().back().workWeight, 4);
    }
    EXPECT_NE(bitmaps().pixelBytes(apply(src, 30, kColorWeight)), normal);
    EXPECT_EQ(base().jobs().back().workWeight, 6);
}

// The corner pixel of a turned picture lies outside the source in either
// sampling: it takes the background colour.
TEST_F(RotateEffect, CornersTakeTheBackground) {
    for (int32_t method : {kNormal, kColorWeight}) {
        // A 10 x 10 square at 45 degrees needs 14.14 pixels each way, so the result is 15 x 15 and
        // its corner is far from the source. The alpha byte of this format is opacity, 255 - 64 =
        // 191.
        HostObject result = apply(source(10, 10, 5), 45, method, 0x40ff8040u);
        EXPECT_EQ(std::vector<uint8_t>(bitmaps().pixel(result, 0, 0), bitmaps().pixel(result, 0, 0) + 4),
                  (std::vector<uint8_t>{255, 128, 64, 191}));
        // This format stores the transparency itself, widened to 16 bits: 64 * 257 = 16448.
        HostObject transparent = apply(source(10, 10, 16), 45, method, 0x40ff8040u);
        std::vector<uint16_t> samples(4);
        // The pixel is copied as bytes into 16-bit samples, which avoids reading through a cast
        // pointer.
        memcpy(samples.data(), bitmaps().pixel(transparent, 0, 0), 8);
        EXPECT_EQ(samples, (std::vector<uint16_t>{65535, 128 * 257, 64 * 257, 64 * 257}));
    }
}

// Slices of random sizes on several threads write the same pixels as one
// slice does, for every worker.
TEST_F(RotateEffect, RandomSlicesOnSeveralThreadsGiveTheSamePixels) {
    base().setThreadCount(4);
    for (int32_t format : {5, 11}) {
        HostObject src = source(61, 47, format);
        // Three right angles and two general ones, so the quarter turn, the half turn and both
        // samplers are each sliced.
        for (double angle : {90.0, 180.0, 270.0, 33.3, 200.0}) {
            for (int32_t method : {kNormal, kColorWeight}) {
                SCOPED_TRACE(testing::Message() << format << " " << angle << " " << method);
                base().setRandomSlicing(0);
                // The diagonal of 61 x 47 is just over 77, so no turned bitmap reaches 1000 rows
                // and one slice holds it all. That run is the reference for the random ones.
                base().setSliceRows(1000);
                const std::vector<uint8_t> single = bitmaps().pixelBytes(apply(src, angle, method));
                // The fixed slice height is lifted before random slicing starts; otherwise the
                // runs below could repeat the single slice.
                base().setSliceRows(0);
                for (uint32_t seed : {1u, 2u, 3u}) {
                    base().setRandomSlicing(seed);
                    EXPECT_EQ(bitmaps().pixelBytes(apply(src, angle, method)), single);
                }
            }
        }
    }
    // Slicing and thread count are put back once all combinations have run.
    base().setRandomSlicing(0);
    base().setThreadCount(2);
}

TEST_F(RotateEffect, AsynchronousRotationHandsTheNewBitmapOver) {
    HostObject src = source(20, 9, 11);
    // The synchronous result is the yardstick and also the first job in the log, so the
    // asynchronous one is at index 1.
    const std::vector<uint8_t> expected = bitmaps().pixelBytes(apply(src, 123.4, kColorWeight));
    applyAsync(src, 123.4, nullptr, completion(), kColorWeight);
    // Checked before the wait: the job has to be logged by the time the starting call returns.
    ASSERT_EQ(base().jobs().size(), 2u);
    EXPECT_TRUE(base().jobs()[1].asynchronous);
    EXPECT_EQ(base().jobs()[1].workWeight, 6);
    ASSERT_TRUE(base().waitForBackgroundJobs());
    // The reference taken from the filter passes to the owned list, which releases it at teardown.
    HostObject result = keep(base().takeResult(filter));
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(bitmaps().pixelBytes(result), expected);
    EXPECT_TRUE(rttest::completions().empty());  // no target, nothing to tell
}

TEST_F(RotateEffect, AngleThatIsNotFiniteIsRefused) {
    HostObject src = source(5, 3, 5);
    const size_t made = bitmaps().constructorCalls().size();
    HostObject target = keep(host().createInstance("RotateEffectRaw"));
    for (double angle : {INFINITY, -INFINITY, NAN}) {
        SCOPED_TRACE(angle);
        EXPECT_EQ(apply(src, angle), nullptr);
        EXPECT_EQ(record()->errorCode, 14);
        // Without this reset the code left by the synchronous call would satisfy the check after
        // the asynchronous one.
        record()->errorCode = 0;
        applyAsync(src, angle, target, completion());
        EXPECT_EQ(record()->errorCode, 14);
    }
    // Still only the test's own reference, so the angle is refused before the target is retained.
    EXPECT_EQ(host().refCount(target), 1);
    EXPECT_TRUE(base().jobs().empty());
    EXPECT_EQ(bitmaps().constructorCalls().size(), made);
}

// A source record that claims sizes no destination could have: refused
// before any bitmap is asked for.
TEST_F(RotateEffect, DestinationTooLargeIsRefusedWithoutRequestingABitmap) {
    HostObject src = source(3, 3, 5);
    const size_t made = bitmaps().constructorCalls().size();
    // The claimed sizes are written into the live record while the storage stays 3 x 3. Going on
    // to read pixels would run past it, so the refusal has to come from the sizes alone.
    RawBitmapRecord *claimed = bitmaps().record(src);
    const RawBitmapRecord real = *claimed;
    // The sides need not be too long themselves: 40000 x 40000 at 4 bytes a pixel is 6.4e9 bytes,
    // and 1 x 600000000 is 2.4e9, both above 2147483647. At 45 or 30 degrees the largest and
    // smallest 32-bit sides already give turned sides beyond the range.
    const struct {
        int32_t width, height;
        double angle;
    } cases[] = {{INT32_MAX, INT32_MAX, 45}, {INT32_MAX, 1, 30}, {40000, 40000, 90}, {1, 600000000, 180},
                 {INT32_MIN, INT32_MIN, 30}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " at " << c.angle);
        claimed->width = c.width;
        claimed->height = c.height;
        EXPECT_EQ(apply(src, c.angle), nullptr);
        EXPECT_EQ(record()->errorCode, 16);
    }
    *claimed = real;
    EXPECT_EQ(bitmaps().constructorCalls().size(), made);
    EXPECT_TRUE(base().jobs().empty());
}

TEST_F(RotateEffect, MissingBitmapOrRecordIsRefusedAndReleased) {
    HostObject src = source(30, 30, 5);
    // The limit is set after the source exists, so only the destination, 30 * 30 * 4 = 3600 bytes,
    // fails to get storage. Both a right and a general angle are tried.
    bitmaps().setStorageLimit(1000);  // the new bitmap comes back 0 x 0
    EXPECT_EQ(apply(src, 90), nullptr);
    EXPECT_EQ(record()->errorCode, 18);
    EXPECT_EQ(apply(src, 30), nullptr);
    EXPECT_EQ(record()->errorCode, 18);
    // Each obstacle is removed before the next is set, so that every 18 has a single cause.
    bitmaps().setStorageLimit(1ull << 30);
    host().setAnswersNil("CreateInstance", true);
    EXPECT_EQ(apply(src, 30), nullptr);
    EXPECT_EQ(record()->errorCode, 18);
    host().setAnswersNil("CreateInstance", false);
    // Here the bitmap is created but its record cannot be reached, so the refusal must also give
    // back an object it already holds.
    host().setAnswersNil("PluginGetPluginData", true);
    EXPECT_EQ(apply(src, 30), nullptr);
    EXPECT_EQ(record()->errorCode, 18);
    host().setAnswersNil("PluginGetPluginData", false);
    EXPECT_TRUE(base().jobs().empty());
    // The fixture checks that the refused bitmaps were released.
}

TEST_F(RotateEffect, PixelsTheSamplersCannotHoldAreRefused) {
    HostObject src = source(4, 4, 11);
    const size_t made = bitmaps().constructorCalls().size();
    RawBitmapRecord *claimed = bitmaps().record(src);
    const RawBitmapRecord real = *claimed;
    // Four samples take 4 bytes at 8 bits and 8 bytes at 16, the size of the job's background.
    // Pixels of 5 and 10 bytes exceed that, 7 and 3 are no whole number of 16-bit samples, and 0
    // holds nothing.
    const struct {
        uint8_t bitsPerChannel;
        int32_t bytesPerPixel;
    } cases[] = {{8, 5}, {8, 0}, {16, 7}, {16, 10}, {16, 3}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bytesPerPixel);
        // Only the description changes, not the pixels, so the real record is put back after the
        // loop.
        claimed->bitsPerChannel = c.bitsPerChannel;
        claimed->bytesPerPixel = c.bytesPerPixel;
        EXPECT_EQ(apply(src, 30), nullptr);
        EXPECT_EQ(record()->errorCode, 20);
    }
    *claimed = real;
    // The pixel layout is judged before a destination is requested.
    EXPECT_EQ(bitmaps().constructorCalls().size(), made);
}

// Every turned bitmap carries the source's attributes, as a flipped one
// does: the two plain words always, the attachment and the two values that
// go with it only when the source has one.
TEST_F(RotateEffect, AttributesAreCarriedIntoEveryTurnedBitmap) {
    HostObject src = source(6, 4, 5);
    RawBitmapRecord *rec = bitmaps().record(src);
    rec->carriedA = 111;
    rec->carriedB = 222;
    rec->carriedFlag = 7;
    rec->carriedValue = 333;
    const struct {
        double angle;
        int32_t method;
    } cases[] = {{90, kNormal}, {180, kNormal}, {270, kNormal}, {30, kNormal}, {30, kColorWeight}};
    for (bool attached : {false, true}) {
        // A nonzero attachment is what switches the extra values on; the two words beside it are
        // set in both rounds, so they alone must not trigger a copy.
        rec->attachment = attached ? 0x4444 : 0;
        rec->attachmentWord1 = 0x1111;
        rec->attachmentWord2 = 0x2222;
        for (const auto &c : cases) {
            SCOPED_TRACE(testing::Message() << "angle " << c.angle << ", method " << c.method << ", attached "
                                            << attached);
            // Taken per case, so exactly one attachment call, or none, can be tied to this
            // rotation.
            const size_t callsBefore = bitmaps().attachmentCalls().size();
            // The returned bitmap stays in the owned list, which keeps this record pointer valid
            // for the checks below.
            const RawBitmapRecord *dst = bitmaps().record(apply(src, c.angle, c.method));
            ASSERT_NE(dst, nullptr);
            EXPECT_EQ(dst->carriedA, 111);
            EXPECT_EQ(dst->carriedB, 222);
            EXPECT_EQ(dst->carriedFlag, attached ? 7 : 0xcf);  // else as the constructor left it
            EXPECT_EQ(dst->carriedValue, attached ? 333 : 0x0c0c0c0c);
            ASSERT_EQ(bitmaps().attachmentCalls().size(), callsBefore + (attached ? 1 : 0));
            if (!attached) continue;
            const standin::AttachmentCall &call = bitmaps().attachmentCalls().back();
            EXPECT_EQ(call.dst, dst);
            EXPECT_EQ(call.word1, 0x1111);
            EXPECT_EQ(call.attachment, 0x4444);
            EXPECT_EQ(call.word2, 0x2222);
        }
        // Asynchronously too.
        applyAsync(src, 30, nullptr, nullptr);
        // No routine was given, so waiting for the job is the only sign that the result is ready
        // to take.
        ASSERT_TRUE(base().waitForBackgroundJobs());
        HostObject later = keep(base().takeResult(filter));
        ASSERT_NE(later, nullptr);
        EXPECT_EQ(bitmaps().record(later)->carriedA, 111);
        EXPECT_EQ(bitmaps().record(later)->carriedValue, attached ? 333 : 0x0c0c0c0c);
    }
    // The made-up attachment value is removed before the source is released at teardown.
    rec->attachment = 0;
}

// The zero-angle Apply hands back the source with a reference taken through
// the copy of REALLockObject resolved at load; the host answers the first
// ask for REALLockObject (the load's) with one address and later asks with
// another, so the two copies can be told apart.
TEST_F(RotateEffect, ZeroAngleApplyRetainsThroughTheCopyResolvedAtLoad) {
    // SetUp has already loaded the plugin, so its addresses are resolved. The filter goes first,
    // then the plugin is unloaded and the platform reset, and the split is switched on before the
    // new load makes its first ask.
    host().unlock(filter);
    session.unload();
    session.resetPlatform();
    host().setSplitsLockObject(true);
    loadPlugin();
    // Replaces the released filter, and teardown unlocks this one instead.
    filter = host().createInstance("RotateEffectRaw");
    HostObject src = source(5, 3, 5);
    const int32_t refs = host().refCount(src);
    // The count may already be above zero from loading and creating objects, so only its growth by
    // one is checked.
    const int locks = host().entryCalls("REALLockObject");
    HostObject same = host().call<HostObject>(filter, kApply, src, 0.0, kBackColor, kNormal);
    EXPECT_EQ(same, src);
    EXPECT_EQ(host().refCount(src), refs + 1);
    EXPECT_EQ(host().entryCalls("REALLockObject"), locks + 1);
    EXPECT_EQ(host().entryCalls(standin::Host::kLaterLockObject), 0) << "the lazily resolved copy was used";
    host().unlock(same);
    // The lazily resolved slot is the later address: an asynchronous start
    // retains its target through it.
    HostObject target = keep(host().createInstance("RotateEffectRaw"));
    applyAsync(src, 30, target, completion());
    ASSERT_TRUE(base().waitForBackgroundJobs());
    // Shows that the split really works: if the later address were never handed out, the zero
    // count above would prove nothing.
    EXPECT_GT(host().entryCalls(standin::Host::kLaterLockObject), 0);
}

}  // namespace
