// A host that lacks an entry point the plug-in uses, or answers nil where it
// should give an object, a method or a record. Each row loads the plug-in
// into such a host and runs every method a program can call; the row says
// which of them still work. Whatever works or fails, every reference is
// balanced, no job record is left and no guard byte is touched.
#include "tests/hardening/hardening_support.h"

namespace rthard {
namespace {

enum class Fault { Missing, AnswersNil };

struct EntryRow {
    const char *name;
    const char *entry;
    Fault fault;
    bool registers;        // the classes exist for a program to create
    bool makesBitmaps;     // flips into a new bitmap and rotations work (else nil, errorCode 18)
    bool readsRecords;     // in-place flips work (else no change, errorCode 18)
    bool countsReferences; // asynchronous calls and zero-angle rotations work (else errorCode 22)
};

const EntryRow kEntryRows[] = {
    {"NoRegisterPluginVersion", "RegisterPluginVersion", Fault::Missing, true, true, true, true},
    {"NoGetRBVersion", "REALGetRBVersion", Fault::Missing, false, false, false, false},
    {"NoPluginRegisterClass", "PluginRegisterClass", Fault::Missing, false, false, false, false},
    {"NoLockObject", "REALLockObject", Fault::Missing, true, true, true, false},
    {"NoUnlockObject", "REALUnlockObject", Fault::Missing, true, true, true, false},
    {"NoObjectType", "pluginObjectType", Fault::Missing, true, false, false, true},
    {"NilObjectType", "pluginObjectType", Fault::AnswersNil, true, false, false, true},
    {"NoCreateInstance", "CreateInstance", Fault::Missing, true, false, true, true},
    {"NilCreateInstance", "CreateInstance", Fault::AnswersNil, true, false, true, true},
    {"NoLoadObjectMethod", "REALLoadObjectMethod", Fault::Missing, true, false, true, true},
    {"NilLoadObjectMethod", "REALLoadObjectMethod", Fault::AnswersNil, true, false, true, true},
    {"NoGetPluginData", "PluginGetPluginData", Fault::Missing, true, false, false, true},
    {"NilGetPluginData", "PluginGetPluginData", Fault::AnswersNil, true, false, false, true},
};

constexpr int32_t kUntouchedError = 77;

class HostFault : public HardeningTest, public ::testing::WithParamInterface<EntryRow> {
protected:
    void SetUp() override {
        PluginTest::SetUp();
        const EntryRow &row = GetParam();
        if (row.fault == Fault::Missing) host().setEntryMissing(row.entry, true);
        if (row.fault == Fault::AnswersNil) host().setAnswersNil(row.entry, true);
        loadPlugin();
        startCounting();
        if (!row.registers) return;
        flip = host().createInstance("FlipEffectRaw");
        rotate = host().createInstance("RotateEffectRaw");
    }
    // The error a failed call leaves: 18 without a bitmap or record, 22
    // without reference counting.
    int32_t flipError(bool works) { return works ? kUntouchedError : kErrorNoBitmap; }

    void expectFlips(const EntryRow &row, HostObject source) {
        const std::vector<uint8_t> before = bitmaps().pixelBytes(source);
        const std::vector<uint8_t> mirrored = flippedBytes(before, 6, 4, Region{0, 0, 6, 4}, 0);
        FilterBaseRecord *rec = base().record(flip);

        rec->errorCode = kUntouchedError;
        HostObject result = keep(host().call<HostObject>(flip, kFlipApply, source));
        EXPECT_EQ(result != nullptr, row.makesBitmaps);
        EXPECT_EQ(rec->errorCode, flipError(row.makesBitmaps));
        if (result != nullptr) {
            EXPECT_EQ(bitmaps().pixelBytes(result), mirrored);
        }

        rec->errorCode = kUntouchedError;
        host().call(flip, kFlipApplyInPlace, source);
        EXPECT_EQ(rec->errorCode, flipError(row.readsRecords));
        EXPECT_EQ(bitmaps().pixelBytes(source), row.readsRecords ? mirrored : before);
        if (row.readsRecords) host().call(flip, kFlipApplyInPlace, source);

        for (const char *method : {kFlipApplyAsync, kFlipApplyInPlaceAsync}) {
            const bool inPlace = method == kFlipApplyInPlaceAsync;
            const bool starts = row.countsReferences && (inPlace ? row.readsRecords : row.makesBitmaps);
            rec->errorCode = kUntouchedError;
            host().call(flip, method, source, target(), completion());
            settle();
            const int32_t expected = !row.countsReferences ? kErrorNoReferences : flipError(starts);
            EXPECT_EQ(rec->errorCode, expected) << method;
            if (inPlace && starts) host().call(flip, kFlipApplyInPlace, source);
        }
        EXPECT_EQ(bitmaps().pixelBytes(source), before);
    }

    void expectRotations(const EntryRow &row, HostObject source) {
        FilterBaseRecord *rec = base().record(rotate);
        HostObject turned = keep(host().call<HostObject>(rotate, kRotateApply, source, 30.0, 0u, 1));
        EXPECT_EQ(turned != nullptr, row.makesBitmaps);
        EXPECT_EQ(rec->errorCode, row.makesBitmaps ? kErrorNone : kErrorNoBitmap);

        rec->errorCode = kUntouchedError;
        const int32_t refs = host().refCount(source);
        HostObject same = keep(host().call<HostObject>(rotate, kRotateApply, source, 0.0, 0u, 0));
        EXPECT_EQ(same, row.countsReferences ? source : nullptr);
        EXPECT_EQ(host().refCount(source), refs + (row.countsReferences ? 1 : 0));
        EXPECT_EQ(rec->errorCode, row.countsReferences ? kUntouchedError : kErrorNoReferences);

        for (double angle : {0.0, 30.0}) {
            rec->errorCode = kUntouchedError;
            host().call(rotate, kRotateApplyAsync, source, angle, 0u, 0, target(), completion());
            settle();
            const bool starts = angle == 0.0 || row.makesBitmaps;
            const int32_t expected = !row.countsReferences ? kErrorNoReferences
                                     : !starts            ? kErrorNoBitmap
                                     : angle == 0.0       ? kUntouchedError
                                                          : kErrorNone;
            EXPECT_EQ(rec->errorCode, expected) << "angle " << angle;
        }
        EXPECT_EQ(destinationSize(100, 50, 30.0), (Size{112, 94}));
    }
};

TEST_P(HostFault, LeavesEveryMethodDefinedAndBalanced) {
    const EntryRow &row = GetParam();
    if (!row.registers) {
        EXPECT_EQ(host().classNamed("FlipEffectRaw"), nullptr);
        EXPECT_EQ(host().classNamed("RotateEffectRaw"), nullptr);
        return;
    }
    HostObject source = newSource(6, 4, 5);
    expectFlips(row, source);
    expectRotations(row, source);
    if (!row.countsReferences) {
        EXPECT_EQ(backgroundJobs(), 0u);
    }
    EXPECT_EQ(bitmaps().guardViolations(source), 0u);
}

INSTANTIATE_TEST_SUITE_P(Rows, HostFault, ::testing::ValuesIn(kEntryRows), RowName());

}  // namespace
}  // namespace rthard

namespace rthard {
namespace {

// The counter the rows rely on sees the plug-in's job records: one for a
// started job (freed by the base) and one for a failed preparation (freed by
// the plug-in itself).
TEST_F(HardeningTest, AllocationCounterSeesEveryJobRecord) {
    if (!allocationsCounted()) GTEST_SKIP() << "no allocation hook in this build; leaks are left to LeakSanitizer";
    HostObject source = newSource(6, 4, 5);
    host().call(flip, kFlipApplyAsync, source, target(), completion());
    settle();
    host().call(flip, kFlipApplyAsync, nullptr, target(), completion());
    const PluginAllocations counts = pluginAllocations();
    EXPECT_EQ(counts.made, 2u);
    EXPECT_EQ(counts.freed, 2u);
}

}  // namespace
}  // namespace rthard

namespace rthard {
namespace {

// A base whose function table lacks runJob or startJob. A method that would
// need the missing entry fails with errorCode 24 and does nothing: no bitmap
// made or changed, nothing started, no completion called (a refused start
// never calls it), every reference as it was. Methods that need only the
// other entry, and the zero-angle rotations that need neither, still work.
class BaseWithoutEntry : public HardeningTest {
protected:
    void TearDown() override {
        if (flip != nullptr) base().record(flip)->functions = flipTable_;
        if (rotate != nullptr) base().record(rotate)->functions = rotateTable_;
        HardeningTest::TearDown();
    }
    void lacking(bool runJob, bool startJob) {
        flipTable_ = base().record(flip)->functions;
        rotateTable_ = base().record(rotate)->functions;
        table_ = *flipTable_;
        if (runJob) table_.runJob = nullptr;
        if (startJob) table_.startJob = nullptr;
        base().record(flip)->functions = &table_;
        base().record(rotate)->functions = &table_;
    }
    // errorCode after a synchronous (asynchronous) method that needs its entry.
    int32_t expectedError(bool entryMissing, int32_t otherwise) {
        return entryMissing ? kErrorBaseCannotRun : otherwise;
    }

    void expectEveryMethod(bool runJobMissing, bool startJobMissing) {
        HostObject source = newSource(6, 4, 5);
        const std::vector<uint8_t> before = bitmaps().pixelBytes(source);
        const std::vector<uint8_t> mirrored = flippedBytes(before, 6, 4, Region{0, 0, 6, 4}, 0);
        FilterBaseRecord *flipRecord = base().record(flip);
        FilterBaseRecord *rotateRecord = base().record(rotate);
        const int32_t sourceRefs = host().refCount(source);
        const int32_t targetRefs = host().refCount(target());
        const size_t made = bitmaps().constructorCalls().size();

        flipRecord->errorCode = kUntouchedError;
        HostObject result = keep(host().call<HostObject>(flip, kFlipApply, source));
        EXPECT_EQ(result != nullptr, !runJobMissing);
        EXPECT_EQ(flipRecord->errorCode, expectedError(runJobMissing, kUntouchedError));
        flipRecord->errorCode = kUntouchedError;
        host().call(flip, kFlipApplyInPlace, source);
        EXPECT_EQ(flipRecord->errorCode, expectedError(runJobMissing, kUntouchedError));
        EXPECT_EQ(bitmaps().pixelBytes(source), runJobMissing ? before : mirrored);
        if (!runJobMissing) host().call(flip, kFlipApplyInPlace, source);

        for (double angle : {90.0, 30.0}) {
            rotateRecord->errorCode = kUntouchedError;
            HostObject turned = keep(host().call<HostObject>(rotate, kRotateApply, source, angle, 0u, 1));
            EXPECT_EQ(turned != nullptr, !runJobMissing) << angle;
            EXPECT_EQ(rotateRecord->errorCode, expectedError(runJobMissing, kErrorNone)) << angle;
        }
        if (runJobMissing) {
            EXPECT_EQ(bitmaps().constructorCalls().size(), made) << "no bitmap is made for a run that cannot be";
        }

        const size_t completionsBefore = rttest::completions().size();
        const size_t jobsBefore = backgroundJobs();
        for (const char *method : {kFlipApplyAsync, kFlipApplyInPlaceAsync}) {
            flipRecord->errorCode = kUntouchedError;
            host().call(flip, method, source, target(), completion());
            settle();
            EXPECT_EQ(flipRecord->errorCode, expectedError(startJobMissing, kUntouchedError)) << method;
        }
        for (double angle : {90.0, 30.0}) {
            rotateRecord->errorCode = kUntouchedError;
            host().call(rotate, kRotateApplyAsync, source, angle, 0u, 0, target(), completion());
            settle();
            EXPECT_EQ(rotateRecord->errorCode, expectedError(startJobMissing, kErrorNone)) << angle;
        }
        const size_t started = startJobMissing ? 0 : 4;
        EXPECT_EQ(backgroundJobs(), jobsBefore + started);
        EXPECT_EQ(rttest::completions().size(), completionsBefore + started);
        if (startJobMissing) {
            EXPECT_EQ(flipRecord->result, nullptr);
            EXPECT_EQ(rotateRecord->result, nullptr);
            EXPECT_EQ(flipRecord->completeTarget, nullptr);
            EXPECT_EQ(host().refCount(target()), targetRefs);
            EXPECT_EQ(host().refCount(source), sourceRefs);
            EXPECT_EQ(bitmaps().pixelBytes(source), before);
        } else {
            host().call(flip, kFlipApplyInPlace, source);  // the in-place start, undone
        }

        // Zero angles run no job: they work without either entry.
        rotateRecord->errorCode = kUntouchedError;
        HostObject same = keep(host().call<HostObject>(rotate, kRotateApply, source, 0.0, 0u, 0));
        EXPECT_EQ(same, source);
        const size_t completionsAtZero = rttest::completions().size();
        host().call(rotate, kRotateApplyAsync, source, 360.0, 0u, 0, target(), completion());
        EXPECT_EQ(rttest::completions().size(), completionsAtZero + 1);
        EXPECT_EQ(rotateRecord->errorCode, kUntouchedError);
        EXPECT_EQ(bitmaps().guardViolations(source), 0u);
    }

private:
    const FilterBaseFunctions *flipTable_ = nullptr;
    const FilterBaseFunctions *rotateTable_ = nullptr;
    FilterBaseFunctions table_ = {};
};

TEST_F(BaseWithoutEntry, NoRunJobFailsTheSynchronousMethods) {
    lacking(true, false);
    expectEveryMethod(true, false);
}

TEST_F(BaseWithoutEntry, NoStartJobFailsTheAsynchronousMethods) {
    lacking(false, true);
    expectEveryMethod(false, true);
}

TEST_F(BaseWithoutEntry, NeitherEntryFailsEveryMethodThatRunsAJob) {
    lacking(true, true);
    expectEveryMethod(true, true);
}

}  // namespace
}  // namespace rthard
