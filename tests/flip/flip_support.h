// What the flip tests share: the declarations, a fixture with a loaded
// plug-in and a FlipEffectRaw, and the tests' model of a flip.
#ifndef RAWTRANSFORM_TESTS_FLIP_FLIP_SUPPORT_H
#define RAWTRANSFORM_TESTS_FLIP_FLIP_SUPPORT_H

#include "host/class_declarations.h"
#include "tests/support/flip_model.h"
#include "tests/support/plugin_fixture.h"

namespace fliptest {

// The declarations, under this file's own short names.
constexpr const char *kApply = xojocall::kFlipApply;
constexpr const char *kApplyInPlace = xojocall::kFlipApplyInPlace;
constexpr const char *kSetSelection = xojocall::kFlipSetSelection;
constexpr const char *kClearSelection = xojocall::kFlipClearSelection;
constexpr const char *kApplyAsync = xojocall::kFlipApplyAsync;
constexpr const char *kApplyInPlaceAsync = xojocall::kFlipApplyInPlaceAsync;

using rttest::cutOut;
using rttest::flippedBytes;
using rttest::Region;

class FlipTest : public rttest::PluginTest {
protected:
    FlipTest() : PluginTest("RawTransform") {}
    void SetUp() override {
        PluginTest::SetUp();
        loadPlugin();
        flip = host().createInstance("FlipEffectRaw");
    }
    void TearDown() override {
        host().unlock(flip);
        PluginTest::TearDown();
    }
    HostObject newSource(int32_t width, int32_t height, int32_t format, uint32_t seed = 1) {
        HostObject bitmap = bitmaps().create(width, height, format);
        bitmaps().fillPattern(bitmap, seed);
        return bitmap;
    }
    void select(uint32_t x, uint32_t y, uint32_t w, uint32_t h) { host().call(flip, kSetSelection, x, y, w, h); }
    FilterBaseRecord *record() { return base().record(flip); }
    HostObject flip = nullptr;
};

}  // namespace fliptest

#endif
