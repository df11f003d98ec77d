// What the flip tests share: the declarations, a fixture with a loaded
// plug-in and a FlipEffectRaw, and the expected picture of a flip.
#ifndef RAWTRANSFORM_TESTS_FLIP_FLIP_SUPPORT_H
#define RAWTRANSFORM_TESTS_FLIP_FLIP_SUPPORT_H

#include <string.h>

#include <vector>

#include "host/class_declarations.h"
#include "tests/support/plugin_fixture.h"

namespace fliptest {

// The declarations, under this file's own short names.
constexpr const char *kApply = xojocall::kFlipApply;
constexpr const char *kApplyInPlace = xojocall::kFlipApplyInPlace;
constexpr const char *kSetSelection = xojocall::kFlipSetSelection;
constexpr const char *kClearSelection = xojocall::kFlipClearSelection;
constexpr const char *kApplyAsync = xojocall::kFlipApplyAsync;
constexpr const char *kApplyInPlaceAsync = xojocall::kFlipApplyInPlaceAsync;

struct Rect {
    int32_t left, top, width, height;
};

// The bitmap's pixel bytes (rows without padding) after flipping `region`
// of `before`, a width x height image of bpp-byte pixels, by flipType.
inline std::vector<uint8_t> flippedBytes(const std::vector<uint8_t> &before, int32_t width, int32_t bpp,
                                         Rect region, int32_t flipType) {
    std::vector<uint8_t> after = before;
    const bool mirrorColumns = flipType != 1;
    const bool mirrorRows = flipType != 0;
    for (int32_t y = 0; y < region.height; ++y) {
        for (int32_t x = 0; x < region.width; ++x) {
            const int32_t fromX = mirrorColumns ? region.width - 1 - x : x;
            const int32_t fromY = mirrorRows ? region.height - 1 - y : y;
            const size_t to = (static_cast<size_t>(region.top + y) * width + region.left + x) * bpp;
            const size_t from = (static_cast<size_t>(region.top + fromY) * width + region.left + fromX) * bpp;
            memcpy(&after[to], &before[from], bpp);
        }
    }
    return after;
}

// The region cut out of a width-wide picture, as its own picture.
inline std::vector<uint8_t> cutOut(const std::vector<uint8_t> &bytes, int32_t width, int32_t bpp, Rect region) {
    std::vector<uint8_t> out;
    for (int32_t y = 0; y < region.height; ++y) {
        const size_t at = (static_cast<size_t>(region.top + y) * width + region.left) * bpp;
        out.insert(out.end(), bytes.begin() + at, bytes.begin() + at + static_cast<size_t>(region.width) * bpp);
    }
    return out;
}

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
    void *completion() { return reinterpret_cast<void *>(&rttest::recordCompletion); }
    HostObject flip = nullptr;
};

}  // namespace fliptest

#endif
