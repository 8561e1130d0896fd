// texture_test.cpp: texel formats, addressing, level choice and texture memory.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tessra/tessra.h"
#include "tessra/tests/tessra_fixture.h"

namespace {

using tessra_test::rgb565;
using tessra_test::V;
using tessra_test::vert;

class Texture : public tessra_test::Board {
  protected:
    void SetUp() override {
        Board::SetUp();
        rasSetColorStage(RAS_CC_TEXTURE, RAS_CC_ONE, RAS_CC_ADD_NOTHING);
        rasSetTextureStage(0, RAS_TS_TEXEL);
    }
    void place(int unit, uint32_t address, TextureDesc& d) {
        ASSERT_EQ(rasUploadTexture(unit, address, RAS_LEVELS_ALL, &d), 1);
        ASSERT_EQ(rasBindTexture(unit, address, RAS_LEVELS_ALL, &d), 1);
    }
};

// Colour, and alpha seen through a source-alpha blend over black.
TEST_F(Texture, EachTexelFormatExpands) {
    struct Case {
        int format;
        uint16_t texel;
        uint32_t r, g, b, a;
    } cases[] = {
        {RAS_TEXFMT_RGB_565, 0xF81F, 255, 0, 255, 255},
        {RAS_TEXFMT_RGB_565, 0x0841, 8, 8, 8, 255},  // 1, 2, 1 replicate to 8, 8, 8
        {RAS_TEXFMT_ARGB_4444, 0x8F84, 255, 136, 68, 136},
        {RAS_TEXFMT_ALPHA_INTENSITY_88, 0x7FC8, 200, 200, 200, 127},
        {RAS_TEXFMT_ALPHA_8, 200, 255, 255, 255, 200},
    };
    auto mul = [](uint32_t x, uint32_t y) { return (x * y + 127) / 255; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        std::vector<uint16_t> t16(4, c.texel);
        std::vector<uint8_t> t8(4, (uint8_t)c.texel);
        TextureDesc d{1, 1, 0, c.format,
                      c.format == RAS_TEXFMT_ALPHA_8 ? (void*)t8.data() : (void*)t16.data()};
        place(0, 0, d);
        rasSetAlphaStage(RAS_AC_TEXTURE);
        rasSetBlend(RAS_BLEND_ONE, RAS_BLEND_ZERO, RAS_BLEND_ZERO, RAS_BLEND_ZERO);
        quad(0, 0, 4, 4, 0, 0, 0, 256, 256);
        EXPECT_EQ(pixel(1, 1), rgb565(c.r, c.g, c.b));
        rasClear(0, 0, 0xFFFF);
        rasSetBlend(RAS_BLEND_SRC_ALPHA, RAS_BLEND_ZERO, RAS_BLEND_ZERO, RAS_BLEND_ZERO);
        quad(0, 0, 4, 4, 0, 0, 0, 256, 256);
        EXPECT_EQ(pixel(1, 1), rgb565(mul(c.r, c.a), mul(c.g, c.a), mul(c.b, c.a)));
    }
}

// A 4 x 1 strip: red, green, blue, white. 256 units span its 4 texels; pixels step half
// a texel, starting two texels left of the texture.
TEST_F(Texture, WrapRepeatsAndClampHoldsTheEdge) {
    std::vector<uint16_t> t = {0xF800, 0x07E0, 0x001F, 0xFFFF};
    TextureDesc d{2, 2, 2, RAS_TEXFMT_RGB_565, t.data()};
    place(0, 0, d);
    const uint16_t expectWrap[] = {0x001F, 0x001F, 0xFFFF, 0xFFFF, 0xF800, 0xF800, 0x07E0, 0x07E0,
                                   0x001F, 0x001F, 0xFFFF, 0xFFFF, 0xF800, 0xF800, 0x07E0, 0x07E0};
    quad(0, 0, 16, 2, 0, -128, 0, 384, 32);
    std::vector<uint16_t> r = rect(0, 0, 16, 1);
    for (int x = 0; x < 16; x++) EXPECT_EQ(r[x], expectWrap[x]) << x;
    rasSetTextureWrap(0, RAS_CLAMP, RAS_CLAMP);
    quad(0, 0, 16, 2, 0, -128, 0, 384, 32);
    r = rect(0, 0, 16, 1);
    for (int x = 0; x < 16; x++) {
        int texel = x < 4 ? 0 : (x >= 12 ? 3 : (x - 4) / 2);
        EXPECT_EQ(r[x], t[texel]) << x;
    }
    // Bilinear at the clamped edge blends nothing from the far side.
    rasSetTextureFilter(0, RAS_FILTER_BILINEAR, RAS_FILTER_BILINEAR);
    quad(0, 0, 16, 2, 0, -128, 0, 384, 32);
    EXPECT_EQ(pixel(0, 0), 0xF800);
    EXPECT_EQ(pixel(15, 0), 0xFFFF);
}

TEST_F(Texture, BilinearBlendsNeighbours) {
    std::vector<uint16_t> t = {0x0000, 0xFFFF};  // black, white: 2 x 1
    TextureDesc d{1, 1, 1, RAS_TEXFMT_RGB_565, t.data()};
    place(0, 0, d);
    rasSetTextureFilter(0, RAS_FILTER_BILINEAR, RAS_FILTER_BILINEAR);
    rasSetTextureWrap(0, RAS_CLAMP, RAS_CLAMP);
    // 8 pixels over the 2 texels: centre of pixel 3 is at texel 0.875 -> fraction 0.375.
    quad(0, 0, 8, 1, 0, 0, 0, 256, 0);
    EXPECT_EQ(pixel(0, 0), 0);
    EXPECT_EQ(pixel(3, 0), rgb565(96, 96, 96));  // (0 x 160 + 255 x 96 + 128) / 256
    EXPECT_EQ(pixel(7, 0), 0xFFFF);
}

// Levels of an 8 x 8 texture, each one flat colour: red 8 x 8, green 4 x 4, blue 2 x 2,
// white 1 x 1. The level follows rho (texels of the largest level per pixel) and the bias.
TEST_F(Texture, MipLevelFollowsDerivativesAndBias) {
    std::vector<uint16_t> t;
    t.insert(t.end(), 64, 0xF800);
    t.insert(t.end(), 16, 0x07E0);
    t.insert(t.end(), 4, 0x001F);
    t.insert(t.end(), 1, 0xFFFF);
    TextureDesc d{0, 3, 0, RAS_TEXFMT_RGB_565, t.data()};
    place(0, 0, d);
    rasSetMipMapMode(0, RAS_MIPMAP_NEAREST);
    struct Case {
        float bias;
        float rho;
        uint16_t expect;
    } cases[] = {
        {0.5f, 0.5f, 0xF800}, {0.5f, 1.0f, 0xF800},  {0.5f, 1.05f, 0x07E0}, {0.5f, 2.0f, 0x07E0},
        {0.5f, 3.0f, 0x001F}, {0.5f, 4.0f, 0x001F},  {0.5f, 4.5f, 0xFFFF},  {0.0f, 1.4f, 0xF800},
        {0.0f, 1.5f, 0x07E0}, {0.0f, 64.0f, 0xFFFF}, {-1.0f, 2.5f, 0xF800},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rho);
        rasSetLodBias(0, c.bias);
        // 32 pixels across rho x 32 texels of the 8-texel side (32 units a texel).
        quad(0, 0, 32, 4, 0, 0, 0, 32 * 32 * c.rho, 0);
        EXPECT_EQ(pixel(5, 1), c.expect);
    }
    rasSetMipMapMode(0, RAS_MIPMAP_OFF);
    quad(0, 0, 32, 4, 0, 0, 0, 32 * 32 * 8.0f, 0);
    EXPECT_EQ(pixel(5, 1), 0xF800);
}

TEST_F(Texture, PerspectiveCorrectCoordinates) {
    // 256 texels across, each texel its index in red (high) and green (low): a quad whose right
    // edge is 3 x farther. The middle pixel of the row sees s of the perspective-correct 1/4 point,
    // not the affine 1/2.
    std::vector<uint16_t> t(256 * 32);  // 256 x 32, every row alike
    for (size_t i = 0; i < t.size(); i++) t[i] = (uint16_t)((i & 63) << 5 | (i & 255) >> 6 << 11);
    TextureDesc d{8, 8, 3, RAS_TEXFMT_RGB_565, t.data()};
    place(0, 0, d);
    float qa = 1.0f, qb = 1.0f / 3.0f;
    V v[4] = {vert(0, 0, 0, 0, 0, qa), vert(64, 0, 0, 256, 0, qb), vert(0, 4, 0, 0, 0, qa),
              vert(64, 4, 0, 256, 0, qb)};
    rasDrawVertexBlock(RAS_TRIANGLE_STRIP, 4, v, sizeof(V));
    // Pixel 32 (centre 32.5): s = 256 x (32.5/64 x qb) / (qa + 32.5/64 x (qb - qa)).
    float f = 32.5f / 64.0f;
    int s = (int)(256.0f * f * qb / (qa + f * (qb - qa)));
    uint16_t p = pixel(32, 1);
    EXPECT_EQ((p >> 11) * 64 + ((p >> 5) & 63), s);
}

TEST_F(Texture, MemoryBoundsAndSizes) {
    uint32_t base = rasTextureMemoryBase(0), limit = rasTextureMemoryLimit(0);
    EXPECT_EQ(base, 0u);
    EXPECT_EQ(limit + rasMipChainSize(0, 0, 0, RAS_TEXFMT_RGB_565), 4096u * 1024u);
    EXPECT_EQ(rasMipChainSize(0, 8, 0, RAS_TEXFMT_RGB_565), 174762u);
    EXPECT_EQ(rasMipChainSize(7, 7, 1, RAS_TEXFMT_ALPHA_8), 8192u);
    EXPECT_EQ(rasMipChainSize(0, 8, 2, RAS_TEXFMT_RGB_565),  // 256x64 .. 1x1
              2u * (16384 + 4096 + 1024 + 256 + 64 + 16 + 4 + 2 + 1));
    EXPECT_EQ(rasMipChainSize(0, 9, 0, RAS_TEXFMT_RGB_565), 0u);
    EXPECT_EQ(rasMipChainSize(0, 8, 4, RAS_TEXFMT_RGB_565), 0u);
    EXPECT_EQ(rasMipChainSize(0, 8, 0, 7), 0u);
    std::vector<uint16_t> big(87381, 0x1234);
    TextureDesc d{0, 8, 0, RAS_TEXFMT_RGB_565, big.data()};
    EXPECT_EQ(rasTextureSize(RAS_LEVELS_ALL, &d), 174762u);
    EXPECT_EQ(rasUploadTexture(0, 0x200000, RAS_LEVELS_ALL, &d), 1);
    EXPECT_EQ(rasUploadTexture(0, limit, RAS_LEVELS_ALL, &d), 0);
    EXPECT_EQ(rasUploadTexture(0, 0xFFFFFFF0u, RAS_LEVELS_ALL, &d), 0);
    EXPECT_EQ(rasBindTexture(0, 4096u * 1024u - 174760u, RAS_LEVELS_ALL, &d), 0);
    EXPECT_EQ(rasUploadTexture(2, 0, RAS_LEVELS_ALL, &d), 0);
    TextureDesc one{0, 0, 0, RAS_TEXFMT_RGB_565, big.data()};
    EXPECT_EQ(rasUploadTexture(0, limit, RAS_LEVELS_ALL, &one), 1);
    EXPECT_EQ(rasUploadTexture(0, limit + 1, RAS_LEVELS_ALL, &one), 0);
    TextureDesc none{0, 0, 0, RAS_TEXFMT_RGB_565, nullptr};
    EXPECT_EQ(rasUploadTexture(0, 0, RAS_LEVELS_ALL, &none), 0);
    EXPECT_EQ(rasUploadTexture(0, 0, RAS_LEVELS_ALL, nullptr), 0);
}

// Rows of one level replace only those rows; the rows are taken from `rows`.
TEST_F(Texture, PartialRowUploads) {
    std::vector<uint16_t> t(4 * 4, 0xF800);  // 4 x 4 red, one level
    TextureDesc d{2, 2, 0, RAS_TEXFMT_RGB_565, t.data()};
    place(0, 1000, d);
    std::vector<uint16_t> rows(8, 0x07E0);  // two green rows
    EXPECT_EQ(rasUploadTextureRows(0, 1000, 2, &d, 1, 2, rows.data()), 1);
    EXPECT_EQ(rasUploadTextureRows(0, 1000, 2, &d, 3, 4, rows.data()), 0);
    EXPECT_EQ(rasUploadTextureRows(0, 1000, 2, &d, 2, 1, rows.data()), 0);
    EXPECT_EQ(rasUploadTextureRows(0, 1000, 3, &d, 0, 0, rows.data()), 0);
    EXPECT_EQ(rasUploadTextureRows(0, rasTextureMemoryLimit(0), 2, &d, 0, 3, rows.data()), 0);
    quad(0, 0, 4, 4, 0, 0, 0, 256, 256);  // one texel a pixel
    std::vector<uint16_t> r = rect(0, 0, 4, 4);
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++)
            EXPECT_EQ(r[y * 4 + x], (y == 1 || y == 2) ? 0x07E0 : 0xF800) << x << "," << y;
}

// Draws read texture memory when they are drawn: a later upload shows in later draws
// only, even though drawing is deferred to the flush.
TEST_F(Texture, UploadsReachOnlyLaterDraws) {
    std::vector<uint16_t> red(4, 0xF800), blue(4, 0x001F);
    TextureDesc d{1, 1, 0, RAS_TEXFMT_RGB_565, red.data()};
    place(0, 0, d);
    quad(0, 0, 4, 4, 0, 0, 0, 256, 256);
    d.texels = blue.data();
    ASSERT_EQ(rasUploadTexture(0, 0, RAS_LEVELS_ALL, &d), 1);
    quad(4, 0, 8, 4, 0, 0, 0, 256, 256);
    EXPECT_EQ(pixel(1, 1), 0xF800);
    EXPECT_EQ(pixel(5, 1), 0x001F);
    ASSERT_EQ(rasUploadTextureRows(0, 0, 1, &d, 0, 1, red.data()), 1);
    quad(8, 0, 12, 4, 0, 0, 0, 256, 256);
    EXPECT_EQ(pixel(5, 1), 0x001F);
    EXPECT_EQ(pixel(9, 1), 0xF800);
}

// Drawing runs behind the calling thread, a batch at a time: an upload waits for every
// draw queued before it, even those already handed to the workers, and a read-back sees
// every draw, with any number of threads. Each band is thousands of quads, more than one
// batch goes out before each upload.
TEST_F(Texture, UploadsWaitForDrawsAlreadyWithTheWorkers) {
    SKIP_WITHOUT_THREADS();
    std::vector<uint16_t> red(4, 0xF800), blue(4, 0x001F), green(4, 0x07E0);
    const uint16_t expected[3] = {0xF800, 0x001F, 0x07E0};
    auto band = [&](int y0) {
        for (int y = y0; y < y0 + 32; y += 2)
            for (int x = 0; x < 512; x += 2) quad(x, y, x + 2, y + 2, 0, 0, 0, 256, 256);
    };
    std::vector<uint16_t> pictures[3];
    const char* counts[3] = {"1", "2", "4"};
    tessra_test::ScopedEnv threadsSetting("TESSRA_THREADS");
    for (int i = 0; i < 3; i++) {
        rasShutdown();
        threadsSetting.set(counts[i]);
        SetUp();
        TextureDesc d{1, 1, 0, RAS_TEXFMT_RGB_565, red.data()};
        place(0, 0, d);
        band(0);
        d.texels = blue.data();
        ASSERT_EQ(rasUploadTexture(0, 0, RAS_LEVELS_ALL, &d), 1);
        band(32);
        ASSERT_EQ(rasUploadTextureRows(0, 0, 1, &d, 0, 1, green.data()), 1);
        band(64);
        pictures[i] = rect(0, 0, 512, 96);
        int wrong = 0;
        for (int y = 0; y < 96; y++)
            for (int x = 0; x < 512; x++) wrong += pictures[i][y * 512 + x] != expected[y / 32];
        EXPECT_EQ(wrong, 0) << counts[i] << " threads";
    }
    EXPECT_EQ(pictures[0], pictures[1]);
    EXPECT_EQ(pictures[0], pictures[2]);
}

TEST_F(Texture, TwoUnitsFeedUnitZero) {
    std::vector<uint16_t> t0(4, 0x7FC8), t1(4, 0x7F64);
    TextureDesc d0{1, 1, 0, RAS_TEXFMT_ALPHA_INTENSITY_88, t0.data()};
    TextureDesc d1{1, 1, 0, RAS_TEXFMT_ALPHA_INTENSITY_88, t1.data()};
    place(0, 0, d0);
    place(1, 0, d1);
    rasDeclareVertexField(RAS_FIELD_ST1, 24, 1);
    rasSetTextureStage(0, RAS_TS_UPSTREAM_MINUS_TEXEL_PLUS_ALPHA);
    quad(0, 0, 4, 4, 0, 0, 0, 256, 256);
    EXPECT_EQ(pixel(1, 1), rgb565(27, 27, 27));  // 100 - 200 + 127
}

TEST(OneUnitBoard, UnitOneCallsAreIgnoredAndUpstreamIsTheOwnTexel) {
    {
        tessra_test::ScopedEnv unitsSetting("TESSRA_TMUS", "1");
        ASSERT_EQ(rasInit(), 1);
    }
    RasSurface s = rasOpenSurface(nullptr, RAS_RES_640x480, 0, RAS_COLORFMT_ABGR, 0, 3, 1);
    ASSERT_NE(s, 0u);
    rasDeclareVertexField(RAS_FIELD_XY, 0, 1);
    rasDeclareVertexField(RAS_FIELD_Q, 12, 1);
    rasDeclareVertexField(RAS_FIELD_ST0, 16, 1);
    rasSetClipRect(0, 0, 640, 480);
    std::vector<uint16_t> t(4, 0x7FC8);
    TextureDesc d{1, 1, 0, RAS_TEXFMT_ALPHA_INTENSITY_88, t.data()};
    EXPECT_EQ(rasUploadTexture(1, 0, RAS_LEVELS_ALL, &d), 0);
    EXPECT_EQ(rasBindTexture(1, 0, RAS_LEVELS_ALL, &d), 0);
    EXPECT_EQ(rasTextureMemoryLimit(1), 0u);
    ASSERT_EQ(rasUploadTexture(0, 0, RAS_LEVELS_ALL, &d), 1);
    ASSERT_EQ(rasBindTexture(0, 0, RAS_LEVELS_ALL, &d), 1);
    rasSetTextureStage(1, RAS_TS_ONE_MINUS_TEXEL);  // ignored
    rasSetTextureStage(0, RAS_TS_UPSTREAM_MINUS_TEXEL_PLUS_ALPHA);
    rasSetColorStage(RAS_CC_TEXTURE, RAS_CC_ONE, RAS_CC_ADD_NOTHING);
    V v[4] = {vert(0, 0), vert(4, 0, 0, 256), vert(0, 4, 0, 0, 256), vert(4, 4, 0, 256, 256)};
    rasDrawVertexBlock(RAS_TRIANGLE_STRIP, 4, v, sizeof(V));
    uint16_t p = 0;
    ASSERT_EQ(rasReadPixels(RAS_BUFFER_BACK, 1, 1, 1, 1, 2, &p), 1);
    EXPECT_EQ(p, rgb565(127, 127, 127));  // 200 - 200 + 127
    rasShutdown();
}

}  // namespace
