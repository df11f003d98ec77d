// The synchronous run and the asynchronous start, through the probe's apply
// methods: results, error codes, the busy test, cancellation, and who holds
// which reference when.
#include "tests/support/plugin_fixture.h"

namespace {

// The tests drive the probe's four apply methods and compare the filter's base record, the base's
// job log and the reference counts. A synchronous call has finished when it returns. An
// asynchronous one stores its target and result in the record and leaves the rows to background
// jobs, so a test waits for those before it reads pixels or completions. The in-place forms write
// into the source itself.
const char kApply[] = "Apply(source as RawBitmap) as RawBitmap";
const char kApplyInPlace[] = "ApplyInPlace(source as RawBitmap)";
const char kApplyAsync[] = "ApplyAsync(source as RawBitmap, completeTarget as Object, completeMethod as Ptr)";
const char kApplyInPlaceAsync[] =
    "ApplyInPlaceAsync(source as RawBitmap, completeTarget as Object, completeMethod as Ptr)";

class MethodFlows : public rttest::PluginTest {
protected:
    MethodFlows() : PluginTest("GlueProbe") {}
    void SetUp() override {
        PluginTest::SetUp();
        loadPlugin();
        probe = host().createInstance("GlueProbeRaw");
        // The size matters below: 40 is the row count that progress reports, and a packed row is 9
        // * 4 = 36 bytes.
        source = bitmaps().create(9, 40, 5);
        bitmaps().fillPattern(source, 3);
    }
    void TearDown() override {
        host().unlock(source);
        host().unlock(probe);
        PluginTest::TearDown();
    }
    FilterBaseRecord *record() { return base().record(probe); }
    // The source inverted, as the probe's worker writes it.
    std::vector<uint8_t> inverted() {
        // Reads the source as it is now, so a test must call this before an in-place run changes
        // the pixels.
        std::vector<uint8_t> bytes = bitmaps().pixelBytes(source);
        for (uint8_t &b : bytes) b = static_cast<uint8_t>(~b);
        return bytes;
    }
    HostObject probe = nullptr;
    HostObject source = nullptr;
};

TEST_F(MethodFlows, SynchronousRunReturnsTheNewBitmapAndCopiesSettings) {
    const std::vector<uint8_t> expected = inverted();
    HostObject result = host().call<HostObject>(probe, kApply, source);
    ASSERT_NE(result, nullptr);
    // The caller holds the only reference; the filter keeps none, as its nil result field shows
    // below.
    EXPECT_EQ(host().refCount(result), 1);
    EXPECT_EQ(bitmaps().pixelBytes(result), expected);
    ASSERT_EQ(base().jobs().size(), 1u);
    const standin::JobObservation &job = base().jobs()[0];
    EXPECT_FALSE(job.asynchronous);
    EXPECT_EQ(job.workWeight, 2);
    EXPECT_EQ(job.header.settingA, standin::FilterBaseSibling::kSettingA);
    EXPECT_EQ(job.header.settingB, standin::FilterBaseSibling::kSettingB);
    // The log holds the header as it was before any row ran, so this is 0 although the run is
    // over.
    EXPECT_EQ(job.header.rowsDone, 0);
    EXPECT_EQ(record()->cancelled, 0);
    EXPECT_EQ(record()->result, nullptr);
    EXPECT_EQ(bitmaps().guardViolations(result), 0u);
    host().unlock(result);
}

TEST_F(MethodFlows, SynchronousRunOnABusyFilterProceeds) {
    // Set by hand with no job running. An asynchronous start would be refused here, but the
    // synchronous run ignores the flag and leaves no error.
    record()->busy = 1;
    HostObject result = host().call<HostObject>(probe, kApply, source);
    EXPECT_NE(result, nullptr);
    EXPECT_EQ(record()->errorCode, 0);
    record()->busy = 0;
    host().unlock(result);
}

TEST_F(MethodFlows, CancelledRunStillReturnsItsBitmapAndRecordsTheCancel) {
    const std::vector<uint8_t> expected = inverted();
    // A known fill makes rows that the worker never reached recognisable.
    bitmaps().setInitialFill(0xee);
    base().setSliceRows(4);
    base().setCancelAtRow(10);
    HostObject result = host().call<HostObject>(probe, kApply, source);
    ASSERT_NE(result, nullptr);
    EXPECT_NE(record()->cancelled, 0);
    // Rows before the cancel and the first row of every later slice are written.
    const RawBitmapRecord *dst = bitmaps().record(result);
    for (int32_t y = 0; y < dst->height; ++y) {
        SCOPED_TRACE(y);
        // Rows 0 to 9 are written, then 10, 14, 18 and so on up to 38, because a later slice does
        // one row before it stops. Row 11 must still show the fill.
        const bool written = y < 10 || y % 4 == 2;
        const uint8_t *row = bitmaps().pixel(result, 0, y);
        // The expected bytes are packed without row padding, so row 10 starts at byte 360.
        EXPECT_EQ(row[0], written ? expected[static_cast<size_t>(y) * 9 * 4] : 0xee);
    }
    host().unlock(result);
    base().setCancelAtRow(-1);
    result = host().call<HostObject>(probe, kApply, source);
    // A new run clears the cancel mark left by the one before.
    EXPECT_EQ(record()->cancelled, 0);
    host().unlock(result);
}

TEST_F(MethodFlows, NilSourceSetsErrorCodeAndRunsNothing) {
    EXPECT_EQ(host().call<HostObject>(probe, kApply, nullptr), nullptr);
    EXPECT_EQ(record()->errorCode, 4);
    // Reset between calls so that each 4 is proved to come from the call just made.
    record()->errorCode = 0;
    host().call(probe, kApplyInPlace, nullptr);
    EXPECT_EQ(record()->errorCode, 4);
    record()->errorCode = 0;
    HostObject target = host().createInstance("SecondProbeRaw");
    host().call(probe, kApplyAsync, nullptr, target, completion());
    EXPECT_EQ(record()->errorCode, 4);
    // The nil source is refused before the target is stored or retained, so the test's own
    // reference stays the only one.
    EXPECT_EQ(record()->completeTarget, nullptr);
    EXPECT_EQ(host().refCount(target), 1);
    EXPECT_TRUE(base().jobs().empty());
    host().unlock(target);
}

TEST_F(MethodFlows, AsynchronousStartHandsTheNewBitmapToTheBase) {
    const std::vector<uint8_t> expected = inverted();
    HostObject target = host().createInstance("SecondProbeRaw");
    host().call(probe, kApplyAsync, source, target, completion());
    ASSERT_EQ(base().jobs().size(), 1u);
    EXPECT_TRUE(base().jobs()[0].asynchronous);
    EXPECT_EQ(base().jobs()[0].source, source);
    EXPECT_EQ(base().jobs()[0].filter, probe);
    EXPECT_EQ(base().jobs()[0].zero, 0);
    EXPECT_EQ(record()->completeTarget, target);
    // One reference is the test's, the other belongs to the filter's record.
    EXPECT_EQ(host().refCount(target), 2);
    ASSERT_TRUE(base().waitForBackgroundJobs());
    ASSERT_EQ(rttest::completions().size(), 1u);
    EXPECT_EQ(rttest::completions()[0].target, target);
    EXPECT_EQ(rttest::completions()[0].filter, probe);
    HostObject result = base().takeResult(probe);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(host().refCount(result), 2);  // the base's and ours
    EXPECT_EQ(bitmaps().pixelBytes(result), expected);
    host().unlock(result);
    host().unlock(target);
}

TEST_F(MethodFlows, BusyFilterRefusesAnAsynchronousStart) {
    HostObject a = host().createInstance("SecondProbeRaw");
    HostObject b = host().createInstance("SecondProbeRaw");
    // Holding the job keeps the filter busy until the second start arrives; otherwise the first
    // job could finish early and the start would be accepted.
    base().holdBackgroundJobs(true);
    host().call(probe, kApplyAsync, source, a, completion());
    HostObject resultBefore = record()->result;
    // Counted after the first start, so that whatever the waiting job holds is already included.
    const int32_t sourceRefs = host().refCount(source);
    host().call(probe, kApplyInPlaceAsync, source, b, completion());
    // Busy has its own code, 10, apart from the 4 for a nil source. The refusal must come before
    // any state moves: target, result and all three reference counts stay as the first start left
    // them.
    EXPECT_EQ(record()->errorCode, 10);
    EXPECT_EQ(record()->completeTarget, a);
    EXPECT_EQ(record()->result, resultBefore);
    EXPECT_EQ(host().refCount(a), 2);
    EXPECT_EQ(host().refCount(b), 1);
    EXPECT_EQ(host().refCount(source), sourceRefs);
    EXPECT_EQ(base().jobs().size(), 1u);
    // The held job has to be let go before the wait, or it could not finish.
    base().holdBackgroundJobs(false);
    ASSERT_TRUE(base().waitForBackgroundJobs());
    host().unlock(a);
    host().unlock(b);
}

// Targets A then B: A is retained by the first start and released by the
// second; an in-place start stores the source with one more reference.
TEST_F(MethodFlows, SuccessiveStartsMoveTheTargetReferenceAndInPlaceRetainsTheSource) {
    HostObject a = host().createInstance("SecondProbeRaw");
    HostObject b = host().createInstance("SecondProbeRaw");
    host().call(probe, kApplyAsync, source, a, completion());
    ASSERT_TRUE(base().waitForBackgroundJobs());
    // The finished job does not give the target back; the record keeps its reference until another
    // start replaces it.
    EXPECT_EQ(host().refCount(a), 2);
    // Taken before the in-place start, which overwrites these pixels.
    const std::vector<uint8_t> expected = inverted();
    const int32_t sourceRefs = host().refCount(source);
    host().call(probe, kApplyInPlaceAsync, source, b, completion());
    EXPECT_EQ(host().refCount(a), 1);
    EXPECT_EQ(host().refCount(b), 2);
    EXPECT_EQ(record()->result, source);
    // One more for the stored result, one the base holds while the job runs.
    EXPECT_GE(host().refCount(source), sourceRefs + 1);
    ASSERT_TRUE(base().waitForBackgroundJobs());
    EXPECT_EQ(host().refCount(source), sourceRefs + 1);
    EXPECT_EQ(bitmaps().pixelBytes(source), expected);
    EXPECT_EQ(rttest::completions().size(), 2u);
    // A nil target is retained as passed (nothing to count) and no routine is called.
    host().call(probe, kApplyInPlaceAsync, source, nullptr, nullptr);
    // Storing nil still releases the previous target, so B drops from 2 to 1.
    EXPECT_EQ(host().refCount(b), 1);
    ASSERT_TRUE(base().waitForBackgroundJobs());
    EXPECT_EQ(rttest::completions().size(), 2u);
    host().unlock(a);
    host().unlock(b);
}

TEST_F(MethodFlows, ProgressAndCancelOfARunningJob) {
    base().setSliceRows(1);
    // Held so that the progress reads a steady 0 of 40 rows while the job counts as running.
    base().holdBackgroundJobs(true);
    host().call(probe, kApplyAsync, source, nullptr, nullptr);
    EXPECT_TRUE(base().hasRunningJob(probe));
    EXPECT_EQ(base().rowCount(probe), 40);
    EXPECT_EQ(base().rowsDone(probe), 0);
    EXPECT_NE(record()->busy, 0);
    // Requested while the job is still held, so the cancel is in place before the rows are let go.
    base().requestCancel(probe);
    base().holdBackgroundJobs(false);
    ASSERT_TRUE(base().waitForBackgroundJobs());
    // A cancelled job must clear the busy flag too, or the filter would refuse every later
    // asynchronous start.
    EXPECT_EQ(record()->busy, 0);
}

}  // namespace
