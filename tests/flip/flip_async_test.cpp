// Asynchronous flips: the busy test, the result and completion, references.
#include "tests/flip/flip_support.h"

namespace fliptest {
namespace {

// Starts flips that run in the background and checks what they leave behind: result pixels, error
// codes, completions and reference counts. The base either runs its queued jobs or holds them, and
// holding one keeps the filter busy for the refusal checks. Each test waits for the background
// jobs before it compares flipped pixels, since the call returns with the work still to come.
TEST_F(FlipTest, AsynchronousFlipDeliversItsResultAndCompletion) {
    HostObject source = newSource(64, 48, 11);
    const std::vector<uint8_t> before = bitmaps().pixelBytes(source);
    HostObject target = host().createInstance("FlipEffectRaw");
    host().setProperty(flip, "FlipType", 1);
    host().call(flip, kApplyAsync, source, target, completion());
    // One reference is the test's own from createInstance; the call has added the second.
    EXPECT_EQ(host().refCount(target), 2);
    ASSERT_TRUE(base().waitForBackgroundJobs());
    ASSERT_EQ(rttest::completions().size(), 1u);
    EXPECT_EQ(rttest::completions()[0].target, target);
    EXPECT_EQ(rttest::completions()[0].filter, flip);
    HostObject result = base().takeResult(flip);
    EXPECT_EQ(bitmaps().pixelBytes(result), flippedBytes(before, 64, 8, {0, 0, 64, 48}, 1));
    host().unlock(result);

    // In place: the source itself is the result, with a reference of its own.
    const int32_t refs = host().refCount(source);
    host().call(flip, kApplyInPlaceAsync, source, target, completion());
    ASSERT_TRUE(base().waitForBackgroundJobs());
    EXPECT_EQ(record()->result, source);
    EXPECT_EQ(host().refCount(source), refs + 1);
    EXPECT_EQ(bitmaps().pixelBytes(source), flippedBytes(before, 64, 8, {0, 0, 64, 48}, 1));
    EXPECT_EQ(rttest::completions().size(), 2u);
    host().unlock(target);
    host().unlock(source);
}

TEST_F(FlipTest, BusyFilterRefusesAndNilSourceStartsNothing) {
    HostObject source = newSource(8, 8, 5);
    HostObject a = host().createInstance("FlipEffectRaw");
    // Holding the jobs leaves the first flip pending, so the next two calls meet a busy filter.
    base().holdBackgroundJobs(true);
    host().call(flip, kApplyAsync, source, a, completion());
    HostObject heldResult = record()->result;
    host().call(flip, kApplyInPlaceAsync, source, nullptr, nullptr);
    EXPECT_EQ(record()->errorCode, 10);
    EXPECT_EQ(record()->completeTarget, a);
    // A refused call must leave the pending flip's result and target in the record, although it
    // passed nil for the target.
    EXPECT_EQ(record()->result, heldResult);
    host().call(flip, kApplyAsync, source, nullptr, nullptr);
    EXPECT_EQ(record()->errorCode, 10);
    EXPECT_EQ(base().jobs().size(), 1u);
    base().holdBackgroundJobs(false);
    ASSERT_TRUE(base().waitForBackgroundJobs());

    // A nil source fails before the target is replaced, so the earlier target and its second
    // reference stay.
    host().call(flip, kApplyInPlaceAsync, nullptr, nullptr, nullptr);
    EXPECT_EQ(record()->errorCode, 4);
    EXPECT_EQ(record()->completeTarget, a);
    EXPECT_EQ(host().refCount(a), 2);
    EXPECT_EQ(base().jobs().size(), 1u);
    // An empty selection starts nothing into a new bitmap, and an empty job in place.
    record()->errorCode = 0;
    // Column 20 lies beyond the 8 columns of the source, which leaves no pixels to flip.
    select(20, 0, 1, 1);
    host().call(flip, kApplyAsync, source, nullptr, nullptr);
    EXPECT_EQ(base().jobs().size(), 1u);
    const std::vector<uint8_t> before = bitmaps().pixelBytes(source);
    host().call(flip, kApplyInPlaceAsync, source, nullptr, nullptr);
    ASSERT_TRUE(base().waitForBackgroundJobs());
    EXPECT_EQ(base().jobs().size(), 2u);
    EXPECT_EQ(bitmaps().pixelBytes(source), before);
    EXPECT_EQ(record()->errorCode, 0);
    host().unlock(a);
    host().unlock(source);
}

}  // namespace
}  // namespace fliptest
