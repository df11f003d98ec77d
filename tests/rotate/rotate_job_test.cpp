// The RotateJob a preparation hands the base, read back field by field with
// the plug-in's code linked in and the stand-in answering its host calls:
// the fields the base sees but no worker reads (the settings, the angle,
// maxX and maxY, the fields a right-angle job leaves 0), and the pure
// builder giving the same job without the host.
#include <gtest/gtest.h>
#include <string.h>

#include <vector>

#include "bitmap/pixel_format.h"
#include "host/plugin_library.h"
#include "host/raw_bitmap_sibling.h"
#include "host/standin_host.h"
#include "plugin/host_entry_table.h"
#include "rotate/rotate_prepare.h"

namespace {

// Every byte is non-zero, so the all-zero backgrounds expected of a right-angle job show that this
// colour was not stored, not that it happened to be 0.
constexpr uint32_t kBackColor = 0x40ff8040u;

bool allZero(const void *bytes, size_t size) {
    const uint8_t *at = static_cast<const uint8_t *>(bytes);
    for (size_t i = 0; i < size; ++i) {
        if (at[i] != 0) return false;
    }
    return true;
}

// Owns every host object a test makes, sources and prepared bitmaps alike, through the list
// `made`. A test never unlocks one itself: TearDown does it once for each, and an object left
// alive after that fails the test.
class RotateJobTest : public ::testing::Test {
protected:
    void SetUp() override {
        standin::resetPlatform();
        keepHostResolver(&standin::Host::resolve);
        // The two settings differ from each other and from 0, so a job that swaps them or leaves
        // them out is noticed.
        base.settingA = 0x1a;
        base.settingB = 0x1b;
        // A stale error from an earlier call; the right-angle test expects 0 afterwards, which
        // holds only if the preparation writes the field on success too.
        base.errorCode = 77;
    }
    // The order matters: the count is meaningful only after every unlock and before the platform
    // is reset.
    void TearDown() override {
        for (HostObject b : made) standin::Host::instance().unlock(b);
        EXPECT_EQ(standin::Host::instance().liveObjectCount(), 0u);
        standin::resetPlatform(true);
    }
    HostObject bitmap(int32_t width, int32_t height, int32_t format) {
        made.push_back(standin::RawBitmapSibling::instance().create(width, height, format));
        return made.back();
    }
    RawBitmapRecord *recordOf(HostObject b) { return standin::RawBitmapSibling::instance().record(b); }
    // Prepares a rotation of `source`; the new bitmap is released at the end.
    RawBitmapRecord *prepare(HostObject source, double angle, int32_t method, RotateJob *job) {
        // Fields the preparation leaves alone must read as 0 and not as stack contents; the
        // builder test also compares the padding bytes.
        memset(job, 0, sizeof *job);
        RowWorker worker = nullptr;
        int32_t weight = 0;
        HostObject created = prepareRotateJob(&base, source, job, kBackColor, method, angle, &worker, &weight);
        // On failure there is nothing to release, so `made` is left as it was and the caller's
        // ASSERT_NE on the null record ends the test.
        if (created == nullptr) return nullptr;
        made.push_back(created);
        EXPECT_NE(worker, nullptr);
        return recordOf(created);
    }
    FilterBaseRecord base{};
    std::vector<HostObject> made;
};

TEST_F(RotateJobTest, RightAngleJobHoldsTheHeaderAndLeavesTheRestZero) {
    // The sides differ so that a quarter turn shows in the size: 7 by 5 becomes 5 by 7, while a
    // half turn keeps 7 by 5.
    HostObject source = bitmap(7, 5, 5);
    const RawBitmapRecord *src = recordOf(source);
    const struct {
        double angle;
        int32_t width, height;
    } cases[] = {{90, 5, 7}, {180, 7, 5}, {270, 5, 7}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.angle);
        RotateJob job;
        const RawBitmapRecord *dst = prepare(source, c.angle, 1, &job);
        ASSERT_NE(dst, nullptr);
        EXPECT_EQ(base.errorCode, 0);
        EXPECT_EQ(job.header.settingA, 0x1a);
        EXPECT_EQ(job.header.settingB, 0x1b);
        EXPECT_EQ(job.header.cancelRequested, 0);
        EXPECT_EQ(job.header.rowsDone, 0);
        EXPECT_EQ(job.header.width, c.width);
        EXPECT_EQ(job.header.rowCount, c.height);
        // The job must point straight at the pixels of the two bitmaps, with each bitmap's own row
        // step, so the workers read and write them in place.
        EXPECT_EQ(job.header.srcPixels, src->pixels);
        EXPECT_EQ(job.header.srcRowBytes, src->rowBytes);
        EXPECT_EQ(job.header.dstPixels, dst->pixels);
        EXPECT_EQ(job.header.dstRowBytes, dst->rowBytes);
        EXPECT_EQ(job.srcWidth, 7);
        EXPECT_EQ(job.srcHeight, 5);
        EXPECT_EQ(job.pixelBytes, 4);
        // Nothing of a general angle: no angle, no geometry, no background.
        EXPECT_EQ(job.angle, 0.0);
        EXPECT_EQ(job.minX, 0.0);
        EXPECT_EQ(job.minY, 0.0);
        EXPECT_EQ(job.maxX, 0.0);
        EXPECT_EQ(job.maxY, 0.0);
        EXPECT_EQ(job.cosA, 0.0f);
        EXPECT_EQ(job.sinA, 0.0f);
        EXPECT_TRUE(allZero(job.background8, sizeof job.background8));
        EXPECT_TRUE(allZero(job.background16, sizeof job.background16));
        EXPECT_TRUE(allZero(job.unused6c, sizeof job.unused6c));
        EXPECT_TRUE(allZero(job.header.unused1d, sizeof job.header.unused1d));
    }
}

TEST_F(RotateJobTest, GeneralAngleJobHoldsTheAngleAndTheWholeTurnedBox) {
    HostObject source = bitmap(100, 50, 11);
    // 360 is handed over unnormalised and is prepared like any general angle; its box for this
    // source is 101 by 51, one more than the source each way.
    for (double angle : {30.0, 200.5, 360.0}) {
        SCOPED_TRACE(angle);
        RotateJob job;
        const RawBitmapRecord *dst = prepare(source, angle, 0, &job);
        ASSERT_NE(dst, nullptr);
        const RotationGeometry g = rotationGeometry(100, 50, angle);
        EXPECT_EQ(job.header.settingA, 0x1a);
        EXPECT_EQ(job.header.settingB, 0x1b);
        EXPECT_EQ(job.angle, angle);
        EXPECT_EQ(job.cosA, g.cosA);
        EXPECT_EQ(job.sinA, g.sinA);
        EXPECT_EQ(job.minX, g.minX);
        EXPECT_EQ(job.minY, g.minY);
        EXPECT_EQ(job.maxX, g.maxX);
        EXPECT_EQ(job.maxY, g.maxY);
        // Guards the comparisons above against passing on an empty box, where all four bounds
        // would be equal.
        EXPECT_LT(job.minX, job.maxX);
        EXPECT_LT(job.minY, job.maxY);
        EXPECT_EQ(job.header.width, g.width);
        EXPECT_EQ(job.header.rowCount, g.height);
        EXPECT_EQ(dst->width, g.width);
        EXPECT_EQ(dst->height, g.height);
        const ColorPixel background = colorPixelOf(*recordOf(source), kBackColor);
        // This format takes its background from the 16-bit samples, so the 8-bit array has to stay
        // 0.
        EXPECT_EQ(memcmp(job.background16, background.samples, sizeof job.background16), 0);
        EXPECT_TRUE(allZero(job.background8, sizeof job.background8));
        EXPECT_TRUE(allZero(job.unused6c, sizeof job.unused6c));
    }
    // The loop compares the job with the same geometry function the expectations come from, so
    // literal sizes are checked once as well: the box runs from -25 to 86.6 across and from 0 to
    // 93.3 down, which gives 112 by 94.
    RotateJob thirty;
    ASSERT_NE(prepare(source, 30.0, 0, &thirty), nullptr);
    EXPECT_EQ(thirty.header.width, 112);
    EXPECT_EQ(thirty.header.rowCount, 94);
}

// The builder alone, on records made by hand, fills every byte as the
// preparation does.
TEST_F(RotateJobTest, BuilderGivesThePreparedJobWithoutTheHost) {
    HostObject source = bitmap(9, 6, 5);
    for (double angle : {90.0, 180.0, 33.3}) {
        SCOPED_TRACE(angle);
        RotateJob prepared;
        const RawBitmapRecord *dst = prepare(source, angle, 1, &prepared);
        ASSERT_NE(dst, nullptr);
        RotationPlan plan;
        ASSERT_EQ(planRotation(*recordOf(source), angle, &plan), kErrorNone);
        EXPECT_EQ(plan.width, dst->width);
        EXPECT_EQ(plan.height, dst->height);
        RotateJob built;
        // The memcmp below takes in padding and unused fields, so this record must start from the
        // same zero bytes that prepare() gives the other one.
        memset(&built, 0, sizeof built);
        // Built on the very bitmap the preparation created; with another destination the pixel
        // pointers would differ and the comparison would fail.
        buildRotateJob(&built, base, *recordOf(source), *dst, plan, kBackColor);
        EXPECT_EQ(memcmp(&built, &prepared, sizeof built), 0);
    }
}

TEST_F(RotateJobTest, PlanSaysWhyNoRotationIsMade) {
    HostObject source = bitmap(4, 4, 5);
    // A copy, so the layouts tried below never reach the record of the live bitmap.
    RawBitmapRecord layout = *recordOf(source);
    RotationPlan plan;
    EXPECT_EQ(planRotation(layout, normalizeAngle(NAN), &plan), kErrorAngleNotFinite);
    layout.bytesPerPixel = 5;
    EXPECT_EQ(planRotation(layout, 30.0, &plan), kErrorPixelLayout);
    EXPECT_EQ(planRotation(layout, 90.0, &plan), kErrorNone) << "right angles move pixels of any size";
    // Back to a layout that general angles accept, leaving the size as the only ground for refusal
    // in the cases that follow.
    layout.bytesPerPixel = 4;
    layout.width = 40000;
    layout.height = 40000;
    // Each side and the 1.6e9 pixels fit in an int32, but at 4 bytes each they need 6.4e9 bytes.
    EXPECT_EQ(planRotation(layout, 90.0, &plan), kErrorTooLarge);
    layout.width = INT32_MAX;
    // Turned by 30 degrees the box is about 1.86e9 by 1.07e9. Both sides still fit in an int32,
    // while a single row would need about 7.4e9 bytes.
    EXPECT_EQ(planRotation(layout, 30.0, &plan), kErrorTooLarge);
}

}  // namespace
