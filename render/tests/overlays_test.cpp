// overlays_test.cpp: background picture, fade and pointer marker.
#include "render/overlays.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/settings.h"
#include "device/device.h"
#include "device/screen_vertex.h"
#include "render/tests/scene_fixture.h"
#include "tessra/tessra.h"
#include "texture/texture_cache.h"

namespace {

class Overlays : public ::testing::Test {
  protected:
    void SetUp() override {
        openTestDisplay();
        if (HasFatalFailure()) return;
        applyRenderDefaults();
        rasClear(0, 0, 0xFFFF);
    }
};

// A full-screen quad of one colour at depth q, drawn with the scene's depth test.
void drawQuadAt(float q, uint32_t color) {
    ScreenVertex quad[4] = {};
    for (int k = 0; k < 4; ++k) {
        quad[k].x = (k & 1) ? kWidth : 0;
        quad[k].y = (k & 2) ? kHeight : 0;
        quad[k].q = q;
        quad[k].color = color;
    }
    rasSetColorStage(RAS_CC_VERTEX, RAS_CC_ONE, RAS_CC_ADD_NOTHING);
    rasSetBlend(RAS_BLEND_ONE, RAS_BLEND_ZERO, RAS_BLEND_ONE, RAS_BLEND_ZERO);
    rasDeclareVertexField(RAS_FIELD_ST1, kScreenVertexSt1Offset, 0);
    rasDrawVertexBlock(RAS_TRIANGLE_STRIP, 4, quad, sizeof(ScreenVertex));
}

TEST_F(Overlays, BackgroundShowsTheFirstStoredRowAtTheBottom) {
    // 256 x 256: row 0 red, row 255 green, the rest blue.
    std::vector<uint16_t> texels(256 * 256, 0x001F);
    for (int x = 0; x < 256; ++x) {
        texels[x] = 0xF800;
        texels[255 * 256 + x] = 0x07E0;
    }
    TextureImage picture;
    picture.desc = TextureDesc{8, 8, 0, RAS_TEXFMT_RGB_565, texels.data()};
    gTextureCaches[0]->bindTexture(picture);
    // One texel per sample, so that the edge rows stay pure.
    rasSetTextureFilter(0, RAS_FILTER_POINT, RAS_FILTER_POINT);
    rasSetMipMapMode(0, RAS_MIPMAP_OFF);

    const std::vector<uint8_t> before = saveState();
    drawBackground(kWidth, kHeight);
    EXPECT_EQ(saveState(), before);

    const std::vector<uint16_t> screen = readBackBuffer();
    for (int x = 0; x < kWidth; x += 37) {
        EXPECT_EQ(screen[(kHeight - 1) * kWidth + x], 0xF800) << x;
        EXPECT_EQ(screen[x], 0x07E0) << x;
        EXPECT_EQ(screen[(kHeight / 2) * kWidth + x], 0x001F) << x;
    }
    gTextureCaches[0]->evictTexture(picture);
}

TEST_F(Overlays, FadeDarkensTo191Of255AndNeverClears) {
    rasClear(0x00FFFFFF, 0, 0xFFFF);
    const std::vector<uint8_t> before = saveState();
    drawFade(kWidth, kHeight, 64);
    EXPECT_EQ(saveState(), before);
    std::vector<uint16_t> screen = readBackBuffer();
    const uint16_t once = nearest565(191, 191, 191);
    for (uint16_t p : screen) ASSERT_EQ(p, once);

    // Each return of the buffer darkens it again: about 56 % and 42 %.
    drawFade(kWidth, kHeight, 64);
    const int twice = expand5(readBackBuffer()[1000] >> 11);
    EXPECT_NEAR(twice, 255 * 0.5625, 4);
    drawFade(kWidth, kHeight, 64);
    const int thrice = expand5(readBackBuffer()[1000] >> 11);
    EXPECT_NEAR(thrice, 255 * 0.42, 4);
    EXPECT_GT(thrice, 0);
}

// Both background passes leave the farthest depth, so the object draws over them as over
// a cleared screen even where an earlier frame stood nearer.
TEST_F(Overlays, BackgroundPassesResetTheDepth) {
    for (int pass = 0; pass < 2; ++pass) {
        rasClear(0, 0, 0xFFFF);
        drawQuadAt(1.0f, 0x000000FF);  // near: w = 1
        if (pass == 0) {
            drawFade(kWidth, kHeight, 64);
        } else {
            TextureImage picture;
            uint16_t texel = 0;
            picture.desc = TextureDesc{0, 0, 0, RAS_TEXFMT_RGB_565, &texel};
            gTextureCaches[0]->bindTexture(picture);
            drawBackground(kWidth, kHeight);
            gTextureCaches[0]->evictTexture(picture);
        }
        drawQuadAt(0.25f, 0x0000FF00);  // farther: w = 4
        EXPECT_EQ(readBackBuffer()[200 * kWidth + 256], 0x07E0) << "pass " << pass;
    }
}

TEST_F(Overlays, MarkerColourAndAlphaFollowTheClock) {
    struct Case {
        uint32_t ms;
        uint32_t color;  // 0xAABBGGRR
        int alpha;
    };
    const Case cases[] = {
        {0, 0x00FFFF00, 254},     // cyan
        {512, 0x007FFF80, 127},   // red 128, green 255, blue 127
        {1024, 0x0000FFFF, 254},  // yellow
        {2048, 0x00FFFF00, 254},  // the colour's period
        {256, 0x00BFFF40, 190},   // halfway down the opacity wave
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pointerMarkerColor(c.ms), c.color) << c.ms;
        EXPECT_EQ(pointerMarkerAlpha(c.ms), c.alpha) << c.ms;
    }
}

TEST_F(Overlays, MarkerGlowsAtThePointerAndFadesToItsRim) {
    for (uint32_t ms : {0u, 1024u}) {
        rasClear(0, 0, 0xFFFF);
        drawQuadAt(1.0f, 0);  // the nearest depth: the marker ignores it
        const std::vector<uint8_t> before = saveState();
        drawPointerMarkerAt(100, 80, ms);
        EXPECT_EQ(saveState(), before);
        const std::vector<uint16_t> screen = readBackBuffer();
        const uint16_t centre = screen[80 * kWidth + 100];
        const int r = centre >> 11, g = (centre >> 5) & 63, b = centre & 31;
        EXPECT_GT(g, 50) << ms;  // green 255 at nearly full opacity
        if (ms == 0) {
            EXPECT_EQ(r, 0);  // cyan
            EXPECT_GT(b, 25);
        } else {
            EXPECT_EQ(b, 0);  // yellow
            EXPECT_GT(r, 25);
        }
        // Beyond the radius of 12 nothing is drawn; inside the rim it fades.
        EXPECT_EQ(screen[80 * kWidth + 100 + 13], 0);
        EXPECT_EQ(screen[(80 + 13) * kWidth + 100], 0);
        const uint16_t nearRim = screen[80 * kWidth + 100 + 10];
        EXPECT_LT((nearRim >> 5) & 63, g);
        // The ring is symmetric: mirrored pixels about the centre match to a level.
        for (int d = 0; d < 12; ++d) {
            const int right = (screen[80 * kWidth + 100 + d] >> 5) & 63;
            const int left = (screen[80 * kWidth + 99 - d] >> 5) & 63;
            EXPECT_NEAR(right, left, 1) << d;
        }
    }
}

}  // namespace
