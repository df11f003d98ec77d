// Reaching bitmaps: the cached class and constructor, the constructor's
// arguments, carried attributes, and what happens when the host answers nil.
#include "tests/support/plugin_fixture.h"

namespace {

const char kApply[] = "Apply(source as RawBitmap) as RawBitmap";

class BitmapAccess : public rttest::PluginTest {
protected:
    BitmapAccess() : PluginTest("GlueProbe") {}
    void SetUp() override {
        PluginTest::SetUp();
        loadPlugin();
        probe = host().createInstance("GlueProbeRaw");
    }
    // Undoes SetUp in reverse: the probe goes before the base fixture's teardown. It releases
    // whatever probe holds by then, which a test may have replaced.
    void TearDown() override {
        host().unlock(probe);
        PluginTest::TearDown();
    }
    HostObject probe = nullptr;
};

TEST_F(BitmapAccess, ConstructorIsLoadedOnceAndGetsExactArguments) {
    HostObject source = bitmaps().create(7, 3, 11);
    HostObject first = host().call<HostObject>(probe, kApply, source);
    HostObject second = host().call<HostObject>(probe, kApply, source);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Two applies but one call each: the first apply keeps the class reference and the
    // constructor, and the second must reuse them.
    EXPECT_EQ(host().entryCalls("REALLoadObjectMethod"), 1);
    EXPECT_EQ(host().entryCalls("pluginObjectType"), 1);
    const auto &calls = bitmaps().constructorCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].self, first);
    EXPECT_EQ(calls[1].self, second);
    for (const auto &c : calls) {
        EXPECT_EQ(c.srcBlock, nullptr);
        EXPECT_EQ(c.width, 7);
        EXPECT_EQ(c.height, 3);
        // A row size of 0 goes with the null block: the source's own pitch, at least 7 * 8 = 56
        // bytes here, is not passed on.
        EXPECT_EQ(c.rowBytes, 0);
        EXPECT_EQ(c.format, 11);
    }
    // Two-byte samples: four channels of 16 bits.
    EXPECT_EQ(bitmaps().record(first)->bytesPerPixel, 8);
    for (HostObject b : {first, second, source}) host().unlock(b);
}

TEST_F(BitmapAccess, AttributesAreCarriedWithAndWithoutAttachment) {
    HostObject source = bitmaps().create(2, 2, 5);
    RawBitmapRecord *src = bitmaps().record(source);
    src->carriedA = 111;
    src->carriedB = 222;
    src->carriedFlag = 7;
    src->carriedValue = 333;

    // The source has no attachment yet, so only carriedA and carriedB cross over; 7 and 333 must
    // stay behind.
    HostObject plain = host().call<HostObject>(probe, kApply, source);
    RawBitmapRecord *dst = bitmaps().record(plain);
    EXPECT_TRUE(bitmaps().attachmentCalls().empty());
    EXPECT_EQ(dst->carriedA, 111);
    EXPECT_EQ(dst->carriedB, 222);
    EXPECT_EQ(dst->carriedFlag, 0xcf);  // as the constructor left it
    EXPECT_EQ(dst->carriedValue, 0x0c0c0c0c);

    // With an attachment set, the same source also passes on its flag and value, and the
    // attachment travels in one call with its two words.
    src->attachment = 0x4444;
    src->attachmentWord1 = 0x1111;
    src->attachmentWord2 = 0x2222;
    HostObject attached = host().call<HostObject>(probe, kApply, source);
    dst = bitmaps().record(attached);
    ASSERT_EQ(bitmaps().attachmentCalls().size(), 1u);
    const auto &call = bitmaps().attachmentCalls()[0];
    EXPECT_EQ(call.dst, dst);
    EXPECT_EQ(call.word1, 0x1111);
    EXPECT_EQ(call.attachment, 0x4444);
    EXPECT_EQ(call.word2, 0x2222);
    EXPECT_EQ(dst->carriedFlag, 7);
    EXPECT_EQ(dst->carriedValue, 333);
    EXPECT_EQ(dst->carriedA, 111);
    for (HostObject b : {plain, attached, source}) host().unlock(b);
}

// Each answer the host may withhold ends in a nil result and no leaked object.
TEST_F(BitmapAccess, NilAnswersGiveNilResults) {
    HostObject source = bitmaps().create(4, 4, 0);
    // The class reference is kept once found, so its nil answer comes first.
    for (const char *entry : {"pluginObjectType", "CreateInstance", "REALLoadObjectMethod", "PluginGetPluginData"}) {
        SCOPED_TRACE(entry);
        host().setAnswersNil(entry, true);
        EXPECT_EQ(host().call<HostObject>(probe, kApply, source), nullptr);
        host().setAnswersNil(entry, false);
        // The two are the probe and the source. A bitmap created before a later step got nil would
        // make it three.
        EXPECT_EQ(host().liveObjectCount(), 2u);
    }
    // The same probe works once the host answers again, so none of the nil answers was kept.
    HostObject result = host().call<HostObject>(probe, kApply, source);
    EXPECT_NE(result, nullptr);
    host().unlock(result);
    host().unlock(source);
}

// A found entry point is kept, so a missing one is tried on a fresh load.
TEST_F(BitmapAccess, MissingEntryPointsGiveNilResults) {
    for (const char *entry : {"pluginObjectType", "CreateInstance", "REALLoadObjectMethod", "PluginGetPluginData"}) {
        SCOPED_TRACE(entry);
        // The old probe is released while the plug-in that made it is still loaded.
        host().unlock(probe);
        session.unload();
        session.resetPlatform();
        loadPlugin();
        // Set after the load and before Apply, which is where these entries are first needed.
        host().setEntryMissing(entry, true);
        probe = host().createInstance("GlueProbeRaw");
        HostObject source = bitmaps().create(4, 4, 0);
        EXPECT_EQ(host().call<HostObject>(probe, kApply, source), nullptr);
        EXPECT_EQ(host().liveObjectCount(), 2u);
        host().unlock(source);
    }
}

}  // namespace
