// vec_test.cpp: colour packing, the fast inverse square root and the vector helpers.
#include "math/vec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

struct PackCase {
    float a, b, c, d;
    uint32_t expected;
};

TEST(PackColor, BytesAreLargestIntegerBelow256x) {
    const float kTiny = 1.0f / 512;  // positive, below 1/256
    const PackCase cases[] = {
        {1, 1, 1, 1, 0xFFFFFFFFu},
        {0.5f, 0, 0.25f, 1, 0x7F003FFFu},
        {-0.3f, 0, 0, 0, 0x00000000u},
        {-0.0f, -1, -1e-30f, -std::numeric_limits<float>::max(), 0x00000000u},
        {kTiny, 1e-30f, std::numeric_limits<float>::denorm_min(), 0, 0x00000000u},
        // Exactly 1/256 is 1 strictly below 1, so 0; just above it gives 1.
        {1.0f / 256, std::nextafter(1.0f / 256, 1.0f), 0, 0, 0x00010000u},
        // 256 x 0.3 = 76.8 gives 76; 80/256 (a shading level) gives 79, not 80.
        {0.3f, 80.0f / 256, 224.0f / 256, 255.0f / 256, 0x4C4FDFFEu},
        // Just below 1 is 255; the largest float below 0.5 is 127 too (256x < 128).
        {std::nextafter(1.0f, 0.0f), std::nextafter(0.5f, 0.0f), 0.75f, 0.125f, 0xFF7FBF1Fu},
    };
    for (const PackCase& t : cases)
        EXPECT_EQ(packColor(t.a, t.b, t.c, t.d), t.expected)
            << t.a << ", " << t.b << ", " << t.c << ", " << t.d;
}

TEST(PackColor, MatchesCeilingMinusOneForEveryByteValue) {
    // Against the plain definition over a fine sweep of [0, 1], including both sides of
    // every byte boundary k/256.
    for (int k = 0; k <= 256; ++k) {
        const float edge = float(k) / 256;
        for (float x : {std::nextafter(edge, 0.0f), edge, std::nextafter(edge, 2.0f)}) {
            if (x < 0 || x > 1) continue;
            const double scaled = 256.0 * double(x);
            long expected = long(std::ceil(scaled)) - 1;
            if (expected < 0) expected = 0;
            EXPECT_EQ(packColor(0, 0, 0, x), uint32_t(expected)) << "x = " << x;
        }
    }
}

TEST(PackColor, OutOfRangeInputStaysInItsOwnByte) {
    // Inputs above 1 are outside the contract, but must not spill into the next channel.
    EXPECT_EQ(packColor(0, 0, 1.5f, 0), 0x0000FF00u);
    EXPECT_EQ(packColor(0, 0, 3.0f, 0), 0x0000FF00u);
}

TEST(FastInvSqrt, WithinTwoTenthsOfAPercent) {
    const float cases[] = {1, 4, 2, 0.25f, 0.5f, 3, 1e-6f, 1e6f, 65536, 0.01f, 10};
    for (float x : cases) {
        const double exact = 1.0 / std::sqrt(double(x));
        EXPECT_NEAR(fastInvSqrt(x) / exact, 1.0, 0.002) << "x = " << x;
    }
    // Across two whole octaves in small steps (the error repeats every factor of 4).
    for (float x = 1; x < 4; x += 1.0f / 1024) {
        const double exact = 1.0 / std::sqrt(double(x));
        ASSERT_NEAR(fastInvSqrt(x) / exact, 1.0, 0.002) << "x = " << x;
    }
}

TEST(FastInvSqrt, OfOneIsTheKnownApproximation) {
    // The first guess for 1.0 is 0x3F7759DF (about 0.9662); one Newton step gives about
    // 0.9983. Shading relies on this value (its 8th power is the brightest highlight).
    EXPECT_NEAR(fastInvSqrt(1.0f), 0.99830, 0.00002);
}

TEST(Vectors, DotCrossNormalize) {
    const Vec3 x = {1, 0, 0}, y = {0, 1, 0};
    Vec3 z;
    vecCross(z, x, y);
    EXPECT_EQ(z.x, 0);
    EXPECT_EQ(z.y, 0);
    EXPECT_EQ(z.z, 1);
    vecCross(z, Vec3{2, 3, 4}, Vec3{5, 6, 7});
    EXPECT_FLOAT_EQ(z.x, 3 * 7 - 4 * 6);
    EXPECT_FLOAT_EQ(z.y, 4 * 5 - 2 * 7);
    EXPECT_FLOAT_EQ(z.z, 2 * 6 - 3 * 5);
    EXPECT_FLOAT_EQ(vecDot(Vec3{2, 3, 4}, Vec3{5, 6, 7}), 56);

    Vec3 v = {1, 1, 2};
    vecNormalize(v);
    const float k = float(1 / std::sqrt(6.0));
    EXPECT_FLOAT_EQ(v.x, k);
    EXPECT_FLOAT_EQ(v.y, k);
    EXPECT_FLOAT_EQ(v.z, 2 * k);
}

TEST(Vectors, SignedArea2ReadsOnlyXAndY) {
    struct Point {
        float x, y;
    };
    struct Wide {
        float x, y, unused[7];
    };
    // Counter-clockwise in y-up terms (clockwise on a y-down screen): positive.
    EXPECT_FLOAT_EQ(signedArea2(Point{0, 0}, Point{1, 0}, Point{0, 1}), 1);
    EXPECT_FLOAT_EQ(signedArea2(Point{0, 0}, Point{0, 1}, Point{1, 0}), -1);
    EXPECT_FLOAT_EQ(signedArea2(Point{0, 0}, Point{1, 1}, Point{2, 2}), 0);
    EXPECT_FLOAT_EQ(signedArea2(Wide{0, 0, {9}}, Wide{4, 0, {9}}, Wide{0, 3, {9}}), 12);
}

}  // namespace
