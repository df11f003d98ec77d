// What the hardening tests share: the method declarations as a Xojo program
// calls them, a fixture with a loaded plug-in, one FlipEffectRaw and one
// RotateEffectRaw, the independent model of a flip, and the checks that every
// case ends with: no job record left, no guard byte overwritten.
#ifndef RAWTRANSFORM_TESTS_HARDENING_HARDENING_SUPPORT_H
#define RAWTRANSFORM_TESTS_HARDENING_HARDENING_SUPPORT_H

#include <vector>

#include "tests/hardening/allocation_count.h"
#include "host/class_declarations.h"
#include "tests/support/flip_model.h"
#include "tests/support/plugin_fixture.h"

namespace rthard {

// The declarations, under this file's own short names.
constexpr const char *kFlipApply = xojocall::kFlipApply;
constexpr const char *kFlipApplyInPlace = xojocall::kFlipApplyInPlace;
constexpr const char *kSetSelection = xojocall::kFlipSetSelection;
constexpr const char *kClearSelection = xojocall::kFlipClearSelection;
constexpr const char *kFlipApplyAsync = xojocall::kFlipApplyAsync;
constexpr const char *kFlipApplyInPlaceAsync = xojocall::kFlipApplyInPlaceAsync;
constexpr const char *kRotateApply = xojocall::kRotateApply;
constexpr const char *kRotateApplyAsync = xojocall::kRotateApplyAsync;
constexpr const char *kCalculateDestinationSize = xojocall::kRotateCalculateDestinationSize;

using rttest::cutOut;
using rttest::flippedBytes;
using rttest::Region;

// One axis of a selection as a Xojo program means it: [x, x + width) read
// as unsigned 32-bit values and clamped to the bitmap; a bound that wrapped
// past 2^32 reaches to the edge.
inline void clampAxis(uint32_t x, uint32_t width, int32_t extent, int32_t *start, int32_t *length) {
    const uint64_t limit = static_cast<uint64_t>(extent);
    const uint64_t end64 = static_cast<uint64_t>(x) + width;
    const uint64_t first = x < limit ? x : limit;
    const uint64_t end = end64 > 0xffffffffull ? limit : (end64 < limit ? end64 : limit);
    *start = static_cast<int32_t>(first);
    *length = end > first ? static_cast<int32_t>(end - first) : 0;
}

// Names a table's test after its row.
struct RowName {
    template <typename Row>
    std::string operator()(const ::testing::TestParamInfo<Row> &row) const {
        return row.param.name;
    }
};

struct Size {
    int32_t width;
    int32_t height;
    bool operator==(const Size &other) const { return width == other.width && height == other.height; }
};

inline void PrintTo(const Size &size, std::ostream *os) { *os << size.width << " x " << size.height; }

class HardeningTest : public rttest::PluginTest {
protected:
    HardeningTest() : PluginTest("RawTransform") {}
    void SetUp() override {
        PluginTest::SetUp();
        loadPlugin();
        startCounting();
        flip = host().createInstance("FlipEffectRaw");
        rotate = host().createInstance("RotateEffectRaw");
    }
    void TearDown() override {
        settle();
        release();
        if (flip != nullptr) host().unlock(flip);
        if (rotate != nullptr) host().unlock(rotate);
        expectNoJobRecordLeft();
        PluginTest::TearDown();
    }
    void startCounting() {
        if (allocationsCounted()) {
            ASSERT_TRUE(countAllocationsOf(standin::pluginFileName("RawTransform")));
        }
    }

    // Every background job finished and its completion delivered.
    void settle() { ASSERT_TRUE(base().waitForBackgroundJobs()) << "a background job did not finish"; }

    // Every job record the plug-in allocated was freed, once, and every one
    // the base was handed was freed by it.
    void expectNoJobRecordLeft() {
        size_t started = 0;
        for (const standin::JobObservation &job : base().jobs()) started += job.asynchronous ? 1 : 0;
        EXPECT_EQ(base().jobRecordsFreed(), started) << "job records handed to the base and freed differ";
        if (allocationsCounted()) {
            const PluginAllocations counts = pluginAllocations();
            EXPECT_EQ(counts.live(), 0u) << counts.made << " blocks allocated by the plug-in, " << counts.freed
                                         << " freed";
        }
    }

    // Objects the test holds one reference on, released at the end.
    HostObject keep(HostObject object) {
        if (object != nullptr) owned_.push_back(object);
        return object;
    }
    void release() {
        for (HostObject object : owned_) host().unlock(object);
        owned_.clear();
        target_ = nullptr;
    }

    HostObject newSource(int32_t width, int32_t height, int32_t format, uint32_t seed = 3) {
        HostObject bitmap = keep(bitmaps().create(width, height, format));
        bitmaps().fillPattern(bitmap, seed);
        return bitmap;
    }
    Size sizeOf(HostObject bitmap) {
        const RawBitmapRecord *record = bitmaps().record(bitmap);
        return Size{record->width, record->height};
    }
    Size destinationSize(int32_t width, int32_t height, double angle) {
        Size size = {-7, -7};
        host().call(rotate, kCalculateDestinationSize, width, height, angle, &size.width, &size.height);
        return size;
    }
    // An object to pass as completeTarget (never a filter itself: a filter
    // holding a reference on itself would never be destroyed).
    HostObject target() {
        if (target_ == nullptr) target_ = keep(bitmaps().create(1, 1, 0));
        return target_;
    }
    size_t backgroundJobs() {
        size_t started = 0;
        for (const standin::JobObservation &job : base().jobs()) started += job.asynchronous ? 1 : 0;
        return started;
    }

    HostObject flip = nullptr;
    HostObject rotate = nullptr;

private:
    std::vector<HostObject> owned_;
    HostObject target_ = nullptr;
};

}  // namespace rthard

#endif
