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
