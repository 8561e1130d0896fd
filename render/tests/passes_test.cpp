// passes_test.cpp: pass counts, pass order and what the passes leave in the frame buffer.
#include "render/passes.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "base/settings.h"
#include "math/vec.h"
#include "render/mesh.h"
#include "render/shade.h"
#include "render/tests/scene_fixture.h"
#include "tessra/tessra.h"
#include "texture/scene_textures.h"

namespace {

// Pure blue, which no grey bump image and none of the test colours below can produce:
// pixels still holding it were not drawn.
constexpr uint32_t kUntouched = 0x00FF0000;
constexpr uint16_t kUntouched565 = 0x001F;

// The board's arithmetic: products of 8-bit channels rounded to the nearest integer,
// sums limited to 255, every pass stored as the nearest 5:6:5 level and read back by bit
// replication.
int mul(int x, int y) {
    return (x * y + 127) / 255;
}
int sat(int v) {
    return std::min(v, 255);
}
struct Rgb {
    int r, g, b;
};
Rgb stored(Rgb c) {
    const uint16_t p = nearest565(c.r, c.g, c.b);
    return {expand5(p >> 11), expand6((p >> 5) & 63), expand5(p & 31)};
}
uint16_t as565(Rgb c) {
    return nearest565(c.r, c.g, c.b);
}

class Passes : public ::testing::Test {
  protected:
    void SetUp() override {
        openTestDisplay();
        if (HasFatalFailure()) return;
        applyAfterIntroSettings();
        gSpecialBlend = 1;
        setUpView(-0.9f, 0.3f);
        // White vertices: no diffuse term, an ambient level of 256 packs to 255.
        savedAmbient_ = gAmbientLevel;
        savedDiffuse_ = gDiffuseLevel;
        gAmbientLevel = 256.0f;
        gDiffuseLevel = 0.0f;
        rasClear(kUntouched, 0, 0xFFFF);
    }
    void TearDown() override {
        gAmbientLevel = savedAmbient_;
        gDiffuseLevel = savedDiffuse_;
        gNumTmusUsed = 1;
    }

    // Every drawn pixel must be `expected`; at least a sizeable part of the screen drawn.
    static void expectEveryDrawnPixel(uint16_t expected) {
        const std::vector<uint16_t> screen = readBackBuffer();
        int drawn = 0, wrong = 0;
        for (uint16_t p : screen) {
            if (p == kUntouched565) continue;
            ++drawn;
            if (p != expected) ++wrong;
        }
        EXPECT_GT(drawn, 10000);
        EXPECT_EQ(wrong, 0) << "expected 0x" << std::hex << expected;
    }

    SolidTextures textures_;
    float savedAmbient_ = 0, savedDiffuse_ = 0;
};

TEST_F(Passes, PassCountsForEveryModeAndUnitCount) {
    textures_.base(200, 160, 40);
    textures_.env(0, 0, 15, 8);
    textures_.bump(0, 100);
    gDetail = 16;
    buildTorus(gDetail, gDetail, gInnerRadius, 1.0f);
    for (int units = 1; units <= 2; ++units) {
        for (int mode = 0; mode < 4; ++mode) {
            for (float chromatic : {0.0f, 127.0f, 255.0f}) {
                gNumTmusUsed = units;
                gRenderMode = mode;
                gChromatic = chromatic;
                const PassCounts counts = composePasses();
                int expected;
                if (units == 2) {
                    expected = mode == 3 ? 2 : 1;
                } else {
                    const int envPasses = (chromatic != 255) + (chromatic != 0);
                    const int table[4] = {1, 2, envPasses, 2 + envPasses};
                    expected = table[mode];
                }
                EXPECT_EQ(counts.passes, expected)
                    << "units " << units << " mode " << mode << " chromatic " << chromatic;
                EXPECT_EQ(counts.polygons, expected * 2 * torusQuadsFacing());
            }
        }
    }
    gDetail = 50;
    buildTorus(gDetail, gDetail, gInnerRadius, 1.0f);
}

// The caches stamp every bind, so the stamps tell the order in which a unit's textures
// were bound.
TEST_F(Passes, OneUnitBindsBumpThenBaseThenEnvironment) {
    textures_.base(200, 160, 40);
    textures_.env(0, 0, 15, 8);
    textures_.bump(0, 100);
    gNumTmusUsed = 1;
    gRenderMode = 3;
    gChromatic = 127;
    ASSERT_EQ(composePasses().passes, 4);
    const auto stamp = [](TextureImage& t) { return t.residency[0].lastUse; };
    EXPECT_LT(stamp(gBumpMaps[0]), stamp(gBaseTexture));
    EXPECT_LT(stamp(gBaseTexture), stamp(gEnvMap));
    EXPECT_EQ(gBumpMaps[0].residency[1].resident, 0);  // unit 1 untouched

    // Chromatic 0: no environment pass; 255: no base pass.
    const uint32_t envStamp = stamp(gEnvMap);
    gChromatic = 0;
    EXPECT_EQ(composePasses().passes, 3);
    EXPECT_EQ(stamp(gEnvMap), envStamp);
    gChromatic = 255;
    const uint32_t baseStamp = stamp(gBaseTexture);
    EXPECT_EQ(composePasses().passes, 3);
    EXPECT_EQ(stamp(gBaseTexture), baseStamp);
    EXPECT_GT(stamp(gEnvMap), envStamp);
}

TEST_F(Passes, TwoUnitsBindBumpOnBothThenEnvironmentWithBase) {
    textures_.base(200, 160, 40);
    textures_.env(0, 0, 15, 8);
    textures_.bump(2, 100);
    gBumpMapIndex = 2;
    gNumTmusUsed = 2;
    gRenderMode = 3;
    gChromatic = 127;
    ASSERT_EQ(composePasses().passes, 2);
    EXPECT_LT(gBumpMaps[2].residency[0].lastUse, gEnvMap.residency[0].lastUse);
    EXPECT_LT(gBumpMaps[2].residency[1].lastUse, gBaseTexture.residency[1].lastUse);
    EXPECT_EQ(gBaseTexture.residency[0].resident, 0);  // the base is sampled on unit 1 only
}

// One unit, a flat bump map, white vertices: the bump pass leaves a x h and the inverted,
// shifted pass adds a x (1 - h), so the frame holds a = (127 + E)/255 whatever the height.
TEST_F(Passes, OneUnitFlatBumpLeavesTheExcessAlphaLevel) {
    gNumTmusUsed = 1;
    gRenderMode = 1;
    for (int excess : {0, 64}) {
        for (int height : {0, 100, 255}) {
            textures_.bump(0, height);
            gExcessAlpha = static_cast<float>(excess);
            gBumpDepth = 4;
            rasClear(kUntouched, 0, 0xFFFF);
            EXPECT_EQ(composePasses().passes, 2);
            const int a = 127 + excess;
            const Rgb first = stored({mul(height, a), mul(height, a), mul(height, a)});
            const int second = mul(255 - height, a);
            const Rgb result = {sat(first.r + second), sat(first.g + second),
                                sat(first.b + second)};
            SCOPED_TRACE(testing::Message() << "E " << excess << " h " << height);
            expectEveryDrawnPixel(as565(result));
            // Without the second pass the height-0 case would stay black; without the
            // first, the height-255 case would.
            EXPECT_NEAR(expand5(as565(result) >> 11), a, 8);
        }
    }
}

// Two units: plain minus shifted height plus the texel alpha 127, plus E as vertex alpha.
TEST_F(Passes, TwoUnitFlatBumpLeaves127PlusExcess) {
    gNumTmusUsed = 2;
    gRenderMode = 1;
    for (int excess : {0, 64}) {
        textures_.bump(0, 100);
        gExcessAlpha = static_cast<float>(excess);
        rasClear(kUntouched, 0, 0xFFFF);
        EXPECT_EQ(composePasses().passes, 1);
        SCOPED_TRACE(testing::Message() << "E " << excess);
        expectEveryDrawnPixel(nearest565(127 + excess, 127 + excess, 127 + excess));
    }
}

// One unit, mode 3: the bump image, the base multiplied in twice (or once), then the
// environment map laid over with the chromatic weight. Swapping any two passes changes
// the colour.
TEST_F(Passes, OneUnitBumpBaseEnvironmentComposeInOrder) {
    textures_.base(200, 160, 40);
    textures_.env(0, 0, 15, 8);
    textures_.bump(0, 100);
    gNumTmusUsed = 1;
    gRenderMode = 3;
    gChromatic = 127;
    gExcessAlpha = 0;
    const Rgb base = {expand5(200 >> 3), expand6(160 >> 2), expand5(40 >> 3)};
    const Rgb env = {0, 0, 255};
    const Rgb bumpFirst = stored({mul(100, 127), mul(100, 127), mul(100, 127)});
    const int bumpAdd = mul(155, 127);
    const Rgb bump = stored(
        {sat(bumpFirst.r + bumpAdd), sat(bumpFirst.g + bumpAdd), sat(bumpFirst.b + bumpAdd)});
    for (int special : {1, 0}) {
        gSpecialBlend = special;
        rasClear(kUntouched, 0, 0xFFFF);
        EXPECT_EQ(composePasses().passes, 4);
        const auto modulate = [&](int src, int dst) {
            return special ? sat(mul(src, dst) + mul(dst, src)) : mul(src, dst);
        };
        const Rgb lit =
            stored({modulate(base.r, bump.r), modulate(base.g, bump.g), modulate(base.b, bump.b)});
        const auto over = [](int src, int dst) { return sat(mul(src, 127) + mul(dst, 128)); };
        const Rgb result = {over(env.r, lit.r), over(env.g, lit.g), over(env.b, lit.b)};
        SCOPED_TRACE(testing::Message() << "special blend " << special);
        expectEveryDrawnPixel(as565(result));
    }
}

// Two units, mode 3: the bump image, then the environment map mixed with the base by the
// environment map's texel alpha, multiplied into it.
TEST_F(Passes, TwoUnitBumpThenEnvironmentWithBase) {
    textures_.base(200, 160, 40);
    textures_.env(0, 0, 15, 8);  // alpha nibble 8: the base's weight 136/255
    textures_.bump(0, 100);
    gNumTmusUsed = 2;
    gRenderMode = 3;
    gChromatic = 127;
    gExcessAlpha = 32;
    rasClear(kUntouched, 0, 0xFFFF);
    EXPECT_EQ(composePasses().passes, 2);
    const Rgb base = {expand5(200 >> 3), expand6(160 >> 2), expand5(40 >> 3)};
    const Rgb env = {0, 0, 255};
    const int a = 8 * 17;
    const auto mix = [&](int u, int t) { return (u * a + t * (255 - a) + 127) / 255; };
    const Rgb bump = stored({127 + 32, 127 + 32, 127 + 32});
    const Rgb mixed = {mix(base.r, env.r), mix(base.g, env.g), mix(base.b, env.b)};
    const auto twice = [](int src, int dst) { return sat(mul(src, dst) + mul(dst, src)); };
    expectEveryDrawnPixel(
        as565({twice(mixed.r, bump.r), twice(mixed.g, bump.g), twice(mixed.b, bump.b)}));
}

// Mode 2 on one unit with chromatic 0 is the base pass alone at full strength.
TEST_F(Passes, OneUnitChromaticZeroDrawsTheBaseAtFullStrength) {
    textures_.base(200, 160, 40);
    textures_.env(0, 0, 15, 15);
    gNumTmusUsed = 1;
    gRenderMode = 2;
    gChromatic = 0;
    EXPECT_EQ(composePasses().passes, 1);
    expectEveryDrawnPixel(as565({expand5(200 >> 3), expand6(160 >> 2), expand5(40 >> 3)}));
}

TEST_F(Passes, OnlyModeZeroShadesTheSpecularHighlight) {
    textures_.base(200, 160, 40);
    gAmbientLevel = savedAmbient_;
    gDiffuseLevel = savedDiffuse_;
    const auto highestAlpha = [] {
        uint32_t highest = 0;
        for (int k = 0; k < (gDetail + 1) * (gDetail + 1); ++k)
            highest = std::max(highest, gTorusMesh[k].screen.color >> 24);
        return highest;
    };
    gRenderMode = 0;
    composePasses();
    EXPECT_GT(highestAlpha(), 64u);
    gRenderMode = 1;
    textures_.bump(0, 100);
    composePasses();
    EXPECT_EQ(highestAlpha(), 0u);
}

TEST_F(Passes, TorusAndSphereAtDetail100CountPastSixteenBits) {
    textures_.base(200, 160, 40);
    textures_.env(0, 0, 15, 8);
    textures_.bump(0, 100);
    gDetail = 100;
    gMeshMask = 3;
    buildTorus(gDetail, gDetail, gInnerRadius, 1.0f);
    buildSphere(gDetail, gDetail, gInnerRadius);
    gNumTmusUsed = 1;
    gRenderMode = 3;
    gChromatic = 127;
    const PassCounts counts = composePasses();
    EXPECT_EQ(counts.passes, 4);
    EXPECT_EQ(counts.polygons, 4 * (2 * torusQuadsFacing() + 20000));
    EXPECT_GT(counts.polygons, 65535);
    gDetail = 50;
    gMeshMask = 1;
    buildTorus(gDetail, gDetail, gInnerRadius, 1.0f);
    buildSphere(gDetail, gDetail, gInnerRadius);
}

}  // namespace
