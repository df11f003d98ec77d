// Flips of a selection: the region is clamped to the bitmap, keeps the
// bitmap's last column and row when it reaches the edge, and never lets a
// worker outside the bitmap, however large or wrapped the bounds.
#include "tests/flip/flip_support.h"

namespace fliptest {
namespace {

struct SelectionCase {
    uint32_t x, y, width, height;
    Region region;  // what it covers on a 10 x 8 bitmap; width 0 = empty
};

const SelectionCase kSelections[] = {
    {2, 1, 5, 3, {2, 1, 5, 3}},
    {0, 0, 10, 8, {0, 0, 10, 8}},                    // the whole bitmap, like no selection
    {4, 0, 6, 8, {4, 0, 6, 8}},                      // the right half, column 9 included
    {5, 3, 100, 100, {5, 3, 5, 5}},                  // past the edges
    {3, 2, 0xFFFFFFFFu, 2, {3, 2, 7, 2}},            // x + width wraps: reaches the right edge
    {1, 6, 3, 0xFFFFFFF0u, {1, 6, 3, 2}},            // y + height wraps: reaches the bottom
    {0x80000000u, 0, 4, 8, {10, 0, 0, 8}},           // starts far beyond the right edge
    {12, 0, 3, 8, {10, 0, 0, 8}},                    // starts beyond the right edge
    {10, 10, 0, 5, {10, 8, 0, 0}},                   // empty
    {0, 0, 0xFFFFFFFFu, 0xFFFFFFFFu, {0, 0, 10, 8}}, // as large as it gets
};

TEST_F(FlipTest, SelectionsFlipTheirClampedRegion) {
    for (const SelectionCase &c : kSelections) {
        for (int32_t type : {0, 1, 2}) {
            SCOPED_TRACE(testing::Message() << "SetSelection(" << c.x << ", " << c.y << ", " << c.width << ", "
                                            << c.height << ") type " << type);
            host().setProperty(flip, "FlipType", type);
            select(c.x, c.y, c.width, c.height);
            HostObject source = newSource(10, 8, 5, c.x + c.width + type);
            const std::vector<uint8_t> before = bitmaps().pixelBytes(source);
            const std::vector<uint8_t> expected = flippedBytes(before, 10, 4, c.region, type);
            record()->errorCode = 77;
            HostObject result = host().call<HostObject>(flip, kApply, source);
            const bool empty = c.region.width == 0 || c.region.height == 0;
            if (empty) {
                EXPECT_EQ(result, nullptr);
                EXPECT_EQ(record()->errorCode, 77);
            } else {
                ASSERT_NE(result, nullptr);
                EXPECT_EQ(bitmaps().record(result)->width, c.region.width);
                EXPECT_EQ(bitmaps().record(result)->height, c.region.height);
                EXPECT_EQ(bitmaps().pixelBytes(result), cutOut(expected, 10, 4, c.region));
                host().unlock(result);
            }
            host().call(flip, kApplyInPlace, source);
            EXPECT_EQ(bitmaps().pixelBytes(source), expected);
            EXPECT_EQ(bitmaps().guardViolations(source), 0u);
            host().unlock(source);
        }
    }
}

TEST_F(FlipTest, ClearSelectionCoversTheWholeBitmapAgain) {
    HostObject source = newSource(6, 4, 0);
    const std::vector<uint8_t> before = bitmaps().pixelBytes(source);
    select(1, 1, 2, 2);
    host().call(flip, kClearSelection);
    HostObject whole = host().call<HostObject>(flip, kApply, source);
    EXPECT_EQ(bitmaps().pixelBytes(whole), flippedBytes(before, 6, 1, {0, 0, 6, 4}, 0));
    select(3, 0, 3, 4);
    HostObject half = host().call<HostObject>(flip, kApply, source);
    EXPECT_EQ(bitmaps().record(half)->width, 3);
    host().unlock(whole);
    host().unlock(half);
    host().unlock(source);
}

}  // namespace
}  // namespace fliptest
