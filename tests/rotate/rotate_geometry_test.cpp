// The angle arithmetic: normalisation, the kind of turn an angle asks for,
// the single-precision cosine and sine on every platform, and the turned
// bounding box.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include "rotate/rotate_angle.h"
#include "rotate/rotate_geometry.h"

namespace {

uint32_t bitsOf(float value) {
    uint32_t bits;
    memcpy(&bits, &value, sizeof bits);
    return bits;
}

TEST(NormalizeAngle, RemovesWholeTurnsExactly) {
    const struct {
        double angle;
        double expected;
    } cases[] = {
        {450, 90}, {-90, 270}, {-330, 30}, {720, 0}, {359.5, 359.5}, {-180, 180},
        {4611686018427387904.0 /* 2^62 */, 184}, {1e20, 280}, {-720.25, 359.75},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.angle);
        EXPECT_EQ(normalizeAngle(c.angle), c.expected);
    }
}

TEST(NormalizeAngle, ZeroAnglesIncludeTinyNegativeAngles) {
    for (double angle : {0.0, -0.0, 360.0, -360.0, 720.0, -1e-14, -2.842170943040401e-14}) {
        SCOPED_TRACE(angle);
        EXPECT_TRUE(isNoTurn(turnOf(normalizeAngle(angle))));
    }
    EXPECT_EQ(normalizeAngle(-1e-14), 360.0);
    // Just above 2^-45 in magnitude the sum no longer rounds up to 360.
    EXPECT_FALSE(isNoTurn(turnOf(normalizeAngle(-3e-14))));
    EXPECT_FALSE(isNoTurn(turnOf(normalizeAngle(1e-300))));
}

// Every kind of turn, from the angle a program passes; only exact values
// are right angles, and 0 and 360 stay apart.
TEST(TurnOf, SortsEveryNormalisedAngle) {
    const struct {
        double angle;
        Turn turn;
    } cases[] = {
        {0.0, Turn::None},
        {-0.0, Turn::None},
        {720.0, Turn::None},
        {-1e-14, Turn::Full},
        {90.0, Turn::QuarterClockwise},
        {-270.0, Turn::QuarterClockwise},
        {180.0, Turn::Half},
        {-180.0, Turn::Half},
        {270.0, Turn::QuarterCounterClockwise},
        {-90.0, Turn::QuarterCounterClockwise},
        {90.00000000000001, Turn::General},
        {nextafter(180.0, 0.0), Turn::General},
        {1e-300, Turn::General},
        {30.0, Turn::General},
        {INFINITY, Turn::NotFinite},
        {-INFINITY, Turn::NotFinite},
        {NAN, Turn::NotFinite},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.angle);
        EXPECT_EQ(static_cast<int>(turnOf(normalizeAngle(c.angle))), static_cast<int>(c.turn));
    }
    EXPECT_TRUE(isRightAngleTurn(Turn::Half));
    EXPECT_FALSE(isRightAngleTurn(Turn::Full));
    EXPECT_FALSE(isNoTurn(Turn::General));
}

TEST(NormalizeAngle, NotFiniteStaysNotANumber) {
    EXPECT_TRUE(isnan(normalizeAngle(INFINITY)));
    EXPECT_TRUE(isnan(normalizeAngle(-INFINITY)));
    EXPECT_TRUE(isnan(normalizeAngle(NAN)));
}

// cosA and sinA as the Linux build computes them (glibc); every build,
// the Windows DLL's mathematics library included, must give the same bits.
TEST(RotationGeometry, CosineAndSineAgreeWithTheLinuxBuild) {
    const struct {
        double angle;
        uint32_t cosBits;
        uint32_t sinBits;
    } table[] = {
        {30, 0x3f5db3d7u, 0x3f000000u},
        {45, 0x3f3504f3u, 0x3f3504f3u},
        {1, 0x3f7ff605u, 0x3c8ef859u},
        {0.5, 0x3f7ffd81u, 0x3c0ef9beu},
        {89.99, 0x39371444u, 0x3f800000u},
        {90.00000000000001, 0xb33bbd2eu, 0x3f800000u},
        {123.456, 0xbf0d21c3u, 0x3f55954eu},
        {179.999, 0xbf800000u, 0x37934443u},
        {200, 0xbf708fb2u, 0xbeaf1d44u},
        {269.5, 0xbc0ef97cu, 0xbf7ffd81u},
        {300.25, 0x3f00f757u, 0xbf5d2452u},
        {359.9, 0x3f7fffe6u, 0xbae4ca1au},
        {1e-05, 0x3f800000u, 0x343b673fu},
        {359.99999999999994, 0x3f800000u, 0x343bbd2eu},
        {360, 0x3f800000u, 0x343bbd2eu},
        {12.345678, 0x3f7a1482u, 0x3e5af0d0u},
        {271.828, 0x3d02a8d6u, 0xbf7fdea6u},
        {314.159, 0x3f3257c9u, 0xbf37a822u},
        {7.5, 0x3f7dcf55u, 0x3e05a8a9u},
        {333.3, 0x3f64b3fau, 0xbee60d2eu},
    };
    for (const auto &c : table) {
        SCOPED_TRACE(c.angle);
        const RotationGeometry g = rotationGeometry(10, 10, c.angle);
        EXPECT_EQ(bitsOf(g.cosA), c.cosBits);
        EXPECT_EQ(bitsOf(g.sinA), c.sinBits);
    }
}

// Every 64th single-precision argument from 0 to just past 2 pi (all that
// angles of 0 to 360 degrees can reach), folded into one digest; the value
// is what the Linux build computes.
TEST(RotationGeometry, CosineAndSineOfTheWholeArgumentRangeAgreeWithTheLinuxBuild) {
    uint32_t last;
    const float top = 6.2832f;
    memcpy(&last, &top, sizeof last);
    uint64_t digest = 1469598103934665603ull;
    for (uint32_t bits = 0; bits <= last; bits += 64) {
        float radians;
        memcpy(&radians, &bits, sizeof radians);
        float c = 0;
        float s = 0;
        singleCosineSine(radians, &c, &s);
        digest ^= (static_cast<uint64_t>(bitsOf(c)) << 32) | bitsOf(s);
        digest *= 1099511628211ull;
    }
    EXPECT_EQ(digest, 0xf13a72b269ff3fc6ull);
}

TEST(RotationGeometry, ThirtyDegreesOfAHundredByFifty) {
    const RotationGeometry g = rotationGeometry(100, 50, 30);
    EXPECT_EQ(g.cosA, 0.8660254f);
    EXPECT_EQ(g.sinA, 0.5f);
    EXPECT_EQ(g.minX, -25.0);
    EXPECT_EQ(g.minY, 0.0);
    EXPECT_EQ(g.maxX, 86.6025390625);
    EXPECT_EQ(g.maxY, 93.30126953125);
    EXPECT_EQ(g.width, 112);
    EXPECT_EQ(g.height, 94);
    EXPECT_TRUE(g.fits);
    // The corners (W, 0) and (W, H) give maxX and maxY; (0, H) gives minX.
    EXPECT_EQ(static_cast<double>(100.0f * g.cosA), 86.6025390625);
    EXPECT_EQ(static_cast<double>(50.0f * g.cosA), 43.30126953125);
    EXPECT_EQ(static_cast<double>(100.0f * g.cosA - 50.0f * g.sinA), 61.6025390625);
}

TEST(RotationGeometry, DestinationSizes) {
    const struct {
        int32_t w, h;
        double angle;
        int32_t width, height;
    } cases[] = {
        {100, 50, 45, 107, 107}, {1, 1, 45, 2, 2}, {0, 0, 45, 1, 1}, {0, 0, 123.4, 1, 1},
        {100, 50, 90.00000000000001, 51, 101}, {100, 50, 360, 101, 51},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.angle);
        const RotationGeometry g = rotationGeometry(c.w, c.h, c.angle);
        EXPECT_EQ(g.width, c.width);
        EXPECT_EQ(g.height, c.height);
    }
}

TEST(RotationGeometry, OversizedDestinationSaturates) {
    const RotationGeometry g = rotationGeometry(INT32_MAX, INT32_MAX, 45);
    EXPECT_FALSE(g.fits);
    EXPECT_EQ(g.width, INT32_MAX);
    EXPECT_EQ(g.height, INT32_MAX);
}

// The most negative height has no 32-bit negation; the corner (0, H) is
// turned with +2^31 and the box stays finite and ordered.
TEST(RotationGeometry, MostNegativeHeightIsNegatedWithoutOverflow) {
    const RotationGeometry g = rotationGeometry(0, INT32_MIN, 30);
    EXPECT_EQ(g.minX, 0.0);
    EXPECT_EQ(g.maxX, 1073741824.0);  // 2^31 x sin 30
    EXPECT_EQ(g.width, 1073741825);
    EXPECT_TRUE(g.fits);
    EXPECT_LT(g.minY, -1.8e9);
    EXPECT_EQ(g.maxY, 0.0);
}

}  // namespace
