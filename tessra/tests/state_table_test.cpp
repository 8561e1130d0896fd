// state_table_test.cpp: exact pixels for every combine, texture-stage and blend setting
// the program draws with, through the fast paths and through the generic definition.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "tessra/ras_internal.h"
#include "tessra/tessra.h"
#include "tessra/tests/tessra_fixture.h"

namespace {

using tessra_test::rgb565;
using tessra_test::V;
using tessra_test::vert;

enum { kI200 = 0x7FC8, kI100 = 0x7F64, kEnv4444 = 0x8C84, kAlpha200 = 200 };

struct StateCase {
    const char* name;
    int units;
    int tex0;  // texel of unit 0: format 13 (0x7FC8, 0x7F64), 4444 (0x8C84) or alpha 200
    int stage0, stage1;
    int ccSource, ccScale, ccAdd;
    int acSource;
    int blendSrc, blendDst;
    uint32_t vertex, constant;
    uint32_t r, g, b;  // expected 8-bit result, before the 5:6:5 write
};

// Vertex colour r 128, g 64, b 32, a 40; constant r 64, g 128, b 255, a 128; the
// destination is cleared to r 100, g 150, b 200, which reads back as 99, 150, 198.
// Unit 0: intensity 200, alpha 127 (or as named); unit 1: intensity 100, alpha 127.
constexpr uint32_t kVert = 0x28204080, kConst = 0x80FF8040;
const StateCase kCases[] = {
    {"mode0 texture x vertex + alpha", 1, kI200, RAS_TS_TEXEL, RAS_TS_TEXEL, RAS_CC_TEXTURE,
     RAS_CC_VERTEX, RAS_CC_ADD_VERTEX_ALPHA, RAS_AC_VERTEX, RAS_BLEND_ONE, RAS_BLEND_ZERO, kVert,
     kConst, 140, 90, 65},
    {"bump pass A: x source alpha", 1, kI200, RAS_TS_TEXEL, RAS_TS_TEXEL, RAS_CC_TEXTURE,
     RAS_CC_VERTEX, 0, RAS_AC_VERTEX, RAS_BLEND_SRC_ALPHA, RAS_BLEND_ZERO, kVert, kConst, 16, 8, 4},
    {"bump pass B: inverted, added", 1, kI200, RAS_TS_ONE_MINUS_TEXEL, RAS_TS_TEXEL, RAS_CC_TEXTURE,
     RAS_CC_VERTEX, 0, RAS_AC_VERTEX, RAS_BLEND_SRC_ALPHA, RAS_BLEND_ONE, kVert, kConst, 103, 152,
     199},
    {"bump pass A: texture x 1", 1, kI200, RAS_TS_TEXEL, RAS_TS_TEXEL, RAS_CC_TEXTURE, RAS_CC_ONE,
     0, RAS_AC_VERTEX, RAS_BLEND_SRC_ALPHA, RAS_BLEND_ZERO, kVert, kConst, 31, 31, 31},
    {"base pass: 2 x product", 1, kI200, RAS_TS_TEXEL, RAS_TS_TEXEL, RAS_CC_TEXTURE, RAS_CC_VERTEX,
     0, RAS_AC_VERTEX, RAS_BLEND_DST_COLOR, RAS_BLEND_SRC_COLOR, kVert, kConst, 78, 58, 38},
    {"base pass: product", 1, kI200, RAS_TS_TEXEL, RAS_TS_TEXEL, RAS_CC_TEXTURE, RAS_CC_VERTEX, 0,
     RAS_AC_VERTEX, RAS_BLEND_DST_COLOR, RAS_BLEND_ZERO, kVert, kConst, 39, 29, 19},
    {"environment pass: alpha blend", 1, kI200, RAS_TS_TEXEL, RAS_TS_TEXEL, RAS_CC_TEXTURE,
     RAS_CC_VERTEX, 0, RAS_AC_VERTEX, RAS_BLEND_SRC_ALPHA, RAS_BLEND_ONE_MINUS_SRC_ALPHA, kVert,
     kConst, 99, 134, 171},
    {"two-unit bump: texture x 1 + alpha", 2, kI200, RAS_TS_UPSTREAM_MINUS_TEXEL_PLUS_ALPHA,
     RAS_TS_TEXEL, RAS_CC_TEXTURE, RAS_CC_ONE, RAS_CC_ADD_VERTEX_ALPHA, RAS_AC_VERTEX,
     RAS_BLEND_ONE, RAS_BLEND_ZERO, kVert, kConst, 67, 67, 67},
    {"two-unit bump: texture x vertex + alpha", 2, kI200, RAS_TS_UPSTREAM_MINUS_TEXEL_PLUS_ALPHA,
     RAS_TS_TEXEL, RAS_CC_TEXTURE, RAS_CC_VERTEX, RAS_CC_ADD_VERTEX_ALPHA, RAS_AC_VERTEX,
     RAS_BLEND_ONE, RAS_BLEND_ZERO, kVert, kConst, 54, 47, 43},
    {"two-unit env and base: 2 x product", 2, kEnv4444, RAS_TS_BLEND_UPSTREAM_BY_ALPHA,
     RAS_TS_TEXEL, RAS_CC_TEXTURE, RAS_CC_VERTEX, 0, RAS_AC_VERTEX, RAS_BLEND_DST_COLOR,
     RAS_BLEND_SRC_COLOR, kVert, kConst, 58, 34, 18},
    {"console: texture x constant, texture alpha", 1, kAlpha200, RAS_TS_TEXEL, RAS_TS_TEXEL,
     RAS_CC_TEXTURE, RAS_CC_CONSTANT, 0, RAS_AC_TEXTURE, RAS_BLEND_SRC_ALPHA,
     RAS_BLEND_ONE_MINUS_SRC_ALPHA, kVert, kConst, 71, 132, 243},
    {"fade: zero + destination x (1 - alpha)", 1, kI200, RAS_TS_TEXEL, RAS_TS_TEXEL, RAS_CC_VERTEX,
     RAS_CC_ONE, 0, RAS_AC_VERTEX, RAS_BLEND_ZERO, RAS_BLEND_ONE_MINUS_SRC_ALPHA, 0x40000000,
     kConst, 74, 112, 148},
    {"marker: constant, vertex alpha", 1, kI200, RAS_TS_TEXEL, RAS_TS_TEXEL, RAS_CC_CONSTANT,
     RAS_CC_ONE, 0, RAS_AC_VERTEX, RAS_BLEND_SRC_ALPHA, RAS_BLEND_ONE_MINUS_SRC_ALPHA, kVert,
     kConst, 93, 146, 207},
    {"intro two-unit emboss x tint", 2, kI200, RAS_TS_UPSTREAM_MINUS_TEXEL_PLUS_ALPHA, RAS_TS_TEXEL,
     RAS_CC_TEXTURE, RAS_CC_CONSTANT, 0, RAS_AC_CONSTANT, RAS_BLEND_ONE, RAS_BLEND_ZERO, kVert,
     kConst, 7, 14, 27},
    {"intro one-unit pass B", 1, kI200, RAS_TS_ONE_MINUS_TEXEL, RAS_TS_TEXEL, RAS_CC_TEXTURE,
     RAS_CC_CONSTANT, 0, RAS_AC_CONSTANT, RAS_BLEND_SRC_ALPHA, RAS_BLEND_ONE, kVert, kConst, 106,
     164, 226},
    {"intro border: destination x vertex", 1, kI200, RAS_TS_TEXEL, RAS_TS_TEXEL, RAS_CC_VERTEX,
     RAS_CC_ONE, 0, RAS_AC_VERTEX, RAS_BLEND_DST_COLOR, RAS_BLEND_ZERO, kVert, kConst, 50, 38, 25},
    {"intro spot: brighten", 1, kI200, RAS_TS_TEXEL, RAS_TS_TEXEL, RAS_CC_TEXTURE, RAS_CC_CONSTANT,
     0, RAS_AC_VERTEX, RAS_BLEND_DST_COLOR, RAS_BLEND_ONE, kVert, 0xFFFFFFFF, 177, 255, 255},
    {"intro path: vertex colour", 1, kI200, RAS_TS_TEXEL, RAS_TS_TEXEL, RAS_CC_VERTEX, RAS_CC_ONE,
     0, RAS_AC_VERTEX, RAS_BLEND_ONE, RAS_BLEND_ZERO, kVert, kConst, 128, 64, 32},
    {"cursor: constant with constant alpha", 1, kI200, RAS_TS_TEXEL, RAS_TS_TEXEL, RAS_CC_CONSTANT,
     RAS_CC_ONE, 0, RAS_AC_CONSTANT, RAS_BLEND_SRC_ALPHA, RAS_BLEND_ONE_MINUS_SRC_ALPHA, kVert,
     0x7F7F0000, 50, 75, 162},
};

// The parameter names the pixel path: 0 the generic one, 4 and 8 the fast spans of that
// many pixels at a time (8 only on processors with AVX2).
class StateTable : public tessra_test::Board, public ::testing::WithParamInterface<int> {
  protected:
    std::vector<uint16_t> texels0, texels1;
    std::vector<uint8_t> alpha8;

    void prepare(const StateCase& c) {
        tessra::setForceGeneric(GetParam() == 0);
        rasDeclareVertexField(RAS_FIELD_ST1, 24, c.units == 2);
        TextureDesc d0{1, 1, 0, RAS_TEXFMT_ALPHA_INTENSITY_88, nullptr};
        if (c.tex0 == kAlpha200) {
            alpha8.assign(4, (uint8_t)kAlpha200);
            d0 = TextureDesc{1, 1, 0, RAS_TEXFMT_ALPHA_8, alpha8.data()};
        } else {
            texels0.assign(4, (uint16_t)c.tex0);
            d0.texels = texels0.data();
            if (c.tex0 == kEnv4444) d0.format = RAS_TEXFMT_ARGB_4444;
        }
        ASSERT_EQ(rasUploadTexture(0, 0, RAS_LEVELS_ALL, &d0), 1);
        ASSERT_EQ(rasBindTexture(0, 0, RAS_LEVELS_ALL, &d0), 1);
        texels1.assign(4, (uint16_t)kI100);
        TextureDesc d1{1, 1, 0, RAS_TEXFMT_ALPHA_INTENSITY_88, texels1.data()};
        ASSERT_EQ(rasUploadTexture(1, 64, RAS_LEVELS_ALL, &d1), 1);
        ASSERT_EQ(rasBindTexture(1, 64, RAS_LEVELS_ALL, &d1), 1);
        for (int u = 0; u < 2; u++) {
            rasSetTextureFilter(u, RAS_FILTER_BILINEAR, RAS_FILTER_BILINEAR);
            rasSetMipMapMode(u, RAS_MIPMAP_NEAREST);
            rasSetLodBias(u, 0.5f);
        }
        rasSetTextureStage(0, c.stage0);
        rasSetTextureStage(1, c.stage1);
        rasSetColorStage(c.ccSource, c.ccScale, c.ccAdd);
        rasSetAlphaStage(c.acSource);
        rasSetBlend(c.blendSrc, c.blendDst, RAS_BLEND_ZERO, RAS_BLEND_ZERO);
        rasSetConstantColor(c.constant);
        rasClear(0x00C89664, 0, 0xFFFF);
    }
};

TEST_P(StateTable, EachProgramStateGivesItsExactPixel) {
    if (GetParam() != 0 && tessra::setFastLanes(GetParam()) != GetParam())
        GTEST_SKIP() << "the processor lacks the instructions of this width";
    for (const StateCase& c : kCases) {
        SCOPED_TRACE(c.name);
        prepare(c);
        quad(0, 0, 6, 6, c.vertex, 0, 0, 40, 40);  // magnified, flat
        quad(8, 0, 14, 6, c.vertex, 0, 0, 40, 40, 0.5f);
        EXPECT_EQ(pixel(2, 2), rgb565(c.r, c.g, c.b));
        EXPECT_EQ(pixel(10, 3), rgb565(c.r, c.g, c.b));
    }
    tessra::setForceGeneric(0);
    tessra::setFastLanes(16);  // back to the widest the processor has
}

INSTANTIATE_TEST_SUITE_P(GenericAndFast, StateTable, ::testing::Values(0, 4, 8, 16));

// A busy scene: perspective triangles over mip-mapped, bilinear, wrapped random textures,
// for every state of the table. The fast spans must give the generic path's pixels.
class FastPaths : public tessra_test::Board {
  protected:
    std::vector<uint16_t> tex0, tex1;
    void SetUp() override {
        Board::SetUp();
        tessra_test::SceneRandom random{12345};
        tex0.resize(64 * 64 + 32 * 32 + 16 * 16 + 8 * 8 + 4 * 4 + 2 * 2 + 1);
        tex1.resize(tex0.size() * 2);
        for (auto& t : tex0) t = (uint16_t)(random.next() >> 16);
        for (auto& t : tex1) t = (uint16_t)(random.next() >> 16);
    }
    std::vector<uint16_t> drawScene(const StateCase& c, bool generic) {
        tessra::setForceGeneric(generic);
        rasDeclareVertexField(RAS_FIELD_ST1, 24, c.units == 2);
        int fmt0 = c.tex0 == kEnv4444 ? RAS_TEXFMT_ARGB_4444 : RAS_TEXFMT_ALPHA_INTENSITY_88;
        TextureDesc d0{0, 6, 0, fmt0, tex0.data()};
        TextureDesc d1{0, 6, -1, RAS_TEXFMT_RGB_565, tex1.data()};  // 32 x 64
        EXPECT_EQ(rasUploadTexture(0, 0, RAS_LEVELS_ALL, &d0), 1);
        EXPECT_EQ(rasBindTexture(0, 0, RAS_LEVELS_ALL, &d0), 1);
        EXPECT_EQ(rasUploadTexture(1, 0, RAS_LEVELS_ALL, &d1), 1);
        EXPECT_EQ(rasBindTexture(1, 0, RAS_LEVELS_ALL, &d1), 1);
        for (int u = 0; u < 2; u++) {
            rasSetTextureFilter(u, RAS_FILTER_BILINEAR, RAS_FILTER_BILINEAR);
            rasSetMipMapMode(u, RAS_MIPMAP_NEAREST);
            rasSetLodBias(u, 0.5f);
        }
        rasSetTextureWrap(1, RAS_CLAMP, RAS_WRAP);
        rasSetTextureStage(0, c.stage0);
        rasSetTextureStage(1, c.stage1);
        rasSetColorStage(c.ccSource, c.ccScale, c.ccAdd);
        rasSetAlphaStage(c.acSource);
        rasSetBlend(c.blendSrc, c.blendDst, RAS_BLEND_ZERO, RAS_BLEND_ZERO);
        rasSetConstantColor(c.constant);
        rasSetDepthMode(RAS_DEPTH_W);
        rasSetDepthTest(RAS_CMP_LEQUAL);
        rasClear(0x00C89664, 0, 0xFFFF);
        tessra_test::SceneRandom rnd{99};
        // The scene's (64, 64) on a tile corner, whatever the tile size.
        originX = originY = (float)(tessra::kTileSize - 64);
        // A perspective triangle with corners in the box [x0, x1] x [y0, y1].
        auto triangle = [&](float x0, float x1, float y0, float y1) {
            V v[3];
            for (V& p : v) {
                float q = rnd(0.25f, 2.5f);
                p = V{rnd(x0, x1),
                      rnd(y0, y1),
                      0,
                      q,
                      rnd(-300, 300) * q,
                      rnd(-300, 300) * q,
                      rnd(-100, 400) * q,
                      rnd(0, 200) * q,
                      (uint32_t)(rnd.seed * 2654435761u)};
            }
            shift(v, 3);
            rasDrawTriangle(&v[0], &v[1], &v[2]);
        };
        for (int i = 0; i < 60; i++) triangle(-20, 150, -20, 120);
        // Small ones (drawn two rows at a time), many across the tile corner at (64, 64),
        // of odd and even heights.
        for (int i = 0; i < 80; i++) {
            float cx = rnd(44, 84), cy = rnd(44, 84), size = rnd(2, 15);
            triangle(cx - size, cx + size, cy - size, cy + size);
        }
        // Screen-aligned constant-q quads (the row-cached path), point and bilinear.
        quad(3, 90, 97, 127, 0x80FFFFFF, -7.3f, 11.0f, 300.5f, 47.0f, 0.8f);
        rasSetTextureFilter(0, RAS_FILTER_POINT, RAS_FILTER_POINT);
        quad(100, 10, 127, 127, 0x80FFFFFF, 5.5f, -3.0f, 31.0f, 90.0f);
        return rect((int)originX, (int)originY, 128, 128);
    }
};

// Every width of fast spans: four pixels, eight where the processor has AVX2, and, where it
// has AVX-512, sixteen for perspective triangles and the picture copy (eight elsewhere).
constexpr int kLaneWidths[] = {4, 8, 16};

TEST_F(FastPaths, GiveTheGenericPixelsInEveryTableState) {
    for (int lanes : kLaneWidths)
        for (const StateCase& c : kCases) {
            SCOPED_TRACE(::testing::Message() << c.name << ", lanes " << lanes);
            if (tessra::setFastLanes(lanes) != lanes) continue;
            std::vector<uint16_t> fast = drawScene(c, false);
            std::vector<uint16_t> generic = drawScene(c, true);
            ASSERT_EQ(fast, generic);
        }
    tessra::setForceGeneric(0);
    tessra::setFastLanes(16);  // back to the widest the processor has
}

}  // namespace

namespace {

// Tiles are drawn by whichever worker takes them; the picture must not care.
TEST_F(FastPaths, SamePictureWithOneTwoAndFourThreads) {
    SKIP_WITHOUT_THREADS();
    std::vector<uint16_t> pictures[3];
    const char* counts[3] = {"1", "2", "4"};
    tessra_test::ScopedEnv threadsSetting("TESSRA_THREADS");
    for (int i = 0; i < 3; i++) {
        rasShutdown();
        threadsSetting.set(counts[i]);
        open();
        std::vector<uint16_t> all;
        for (int k : {0, 4, 9, 12}) {
            std::vector<uint16_t> p = drawScene(kCases[k], false);
            all.insert(all.end(), p.begin(), p.end());
        }
        pictures[i] = all;
    }
    EXPECT_EQ(pictures[0], pictures[1]);
    EXPECT_EQ(pictures[0], pictures[2]);
}

}  // namespace

namespace {

// Every texel format through the fast spans (vector texel expansion, per-pixel and
// per-triangle levels, row-cached columns), with point and bilinear filtering, wrap and
// clamp, and with and without mip-mapping: the generic path's pixels, with dither on.
class FormatPaths : public tessra_test::Board {
  protected:
    // Dither on: this member is set after the board fixture's own, which turns it off.
    tessra_test::ScopedEnv ditherOn{"TESSRA_DITHER", "1"};
    std::vector<uint16_t> texels;
    void SetUp() override {
        Board::SetUp();
        tessra_test::SceneRandom random{4242};
        texels.resize(2 * (64 * 32 + 32 * 16 + 16 * 8 + 8 * 4 + 4 * 2 + 2 + 1) + 16);
        for (auto& t : texels) t = (uint16_t)(random.next() >> 16);
    }
    // The generic or the fast path, with the texels as a 64 x 32 texture with all levels.
    void useTexels(int format, int filter, int wrap, int mip, bool generic) {
        tessra::setForceGeneric(generic);
        TextureDesc d{0, 6, 1, format, texels.data()};
        EXPECT_EQ(rasUploadTexture(0, 0, RAS_LEVELS_ALL, &d), 1);
        EXPECT_EQ(rasBindTexture(0, 0, RAS_LEVELS_ALL, &d), 1);
        rasSetTextureFilter(0, filter, filter);
        rasSetTextureWrap(0, wrap, wrap);
        rasSetMipMapMode(0, mip);
    }
    std::vector<uint16_t> draw(int format, int filter, int wrap, int mip, bool generic) {
        useTexels(format, filter, wrap, mip, generic);
        rasSetLodBias(0, 0.5f);
        rasSetTextureStage(0, RAS_TS_TEXEL);
        rasSetColorStage(RAS_CC_TEXTURE, RAS_CC_VERTEX, RAS_CC_ADD_VERTEX_ALPHA);
        rasSetAlphaStage(RAS_AC_TEXTURE);
        rasSetBlend(RAS_BLEND_SRC_ALPHA, RAS_BLEND_ONE_MINUS_SRC_ALPHA, RAS_BLEND_ZERO,
                    RAS_BLEND_ZERO);
        rasSetDepthMode(RAS_DEPTH_W);
        rasSetDepthTest(RAS_CMP_LEQUAL);
        rasClear(0x00406080, 0, 0xFFFF);
        originX = originY = (float)(tessra::kTileSize - 64);  // (64, 64) on a tile corner
        tessra_test::SceneRandom rnd{5};
        for (int i = 0; i < 40; i++) {
            V v[3];
            for (V& p : v) {
                float q = rnd(0.3f, 2.0f);
                p = V{rnd(-10, 100),
                      rnd(-10, 100),
                      0,
                      q,
                      rnd(-400, 400) * q,
                      rnd(-400, 400) * q,
                      0,
                      0,
                      (uint32_t)(rnd.seed * 2654435761u)};
            }
            shift(v, 3);
            rasDrawTriangle(&v[0], &v[1], &v[2]);
        }
        // Screen-aligned quads (row-cached columns): magnified, minified, odd starts.
        quad(1.3f, 60, 90.7f, 75, 0xC0FFFFFF, -33.0f, 7.5f, 97.0f, 7.5f, 0.7f);
        quad(3, 77, 61, 90, 0x80FFFFFF, 10.0f, 3.0f, 900.0f, 40.0f);
        quad(62, 77, 67, 91, 0xFF808080, -5.0f, 0.0f, 5.0f, 30.0f);
        // Sheared: t constant along rows but s sliding from row to row (the cached texel
        // columns start elsewhere on each row); drawn over everything.
        rasSetDepthTest(RAS_CMP_ALWAYS);
        V sheared[4] = {vert(20, 20, 0xC0FFFFFF, 0, 0, 0.6f), vert(70, 20, 0xC0FFFFFF, 50, 0, 0.6f),
                        vert(20, 58, 0xC0FFFFFF, 23, 40, 0.6f),
                        vert(70, 58, 0xC0FFFFFF, 73, 40, 0.6f)};
        shift(sheared, 4);
        rasDrawVertexBlock(RAS_TRIANGLE_STRIP, 4, sheared, sizeof(V));
        return rect((int)originX, (int)originY, 96, 96);
    }
};

// The background picture's copy (a bilinear texel written as it is, the depth written too):
// screen-aligned quads, magnified as the background is, at odd starts and widths, so that
// the blocks of eight and of sixteen meet every alignment and tile edge.
TEST_F(FormatPaths, PictureCopyGivesTheGenericPixels) {
    auto draw = [&](int format, int wrap, int mip, bool generic) {
        useTexels(format, RAS_FILTER_BILINEAR, wrap, mip, generic);
        rasSetTextureStage(0, RAS_TS_TEXEL);
        rasSetColorStage(RAS_CC_TEXTURE, RAS_CC_ONE, RAS_CC_ADD_NOTHING);
        rasSetAlphaStage(RAS_AC_VERTEX);
        rasSetBlend(RAS_BLEND_ONE, RAS_BLEND_ZERO, RAS_BLEND_ZERO, RAS_BLEND_ZERO);
        rasSetDepthMode(RAS_DEPTH_W);
        rasSetDepthTest(RAS_CMP_ALWAYS);
        rasSetDepthWrite(1);
        rasClear(0x00406080, 0, 0xFFFF);
        quad(0, 0, 512, 384, 0xFFFFFFFF, 0, 32.0f, 64.0f, 0, 0.001f);  // the background
        quad(3.5f, 10, 250.2f, 130, 0xFFFFFFFF, -20.0f, 5.0f, 90.0f, 30.0f, 0.9f);
        quad(301, 131, 317, 300, 0xFFFFFFFF, 7.0f, 0.0f, 19.5f, 12.0f);
        quad(330, 200, 509.6f, 383, 0xFFFFFFFF, 0.0f, 0.0f, 790.0f, 90.0f);  // minified
        std::vector<uint16_t> pixels = rect(0, 0, 512, 384);
        // The depth written shows where a quad at the second one's q passes an equal test.
        rasSetColorStage(RAS_CC_VERTEX, RAS_CC_ONE, RAS_CC_ADD_NOTHING);
        rasSetDepthTest(RAS_CMP_EQUAL);
        rasSetDepthWrite(0);
        quad(0, 0, 512, 384, 0xFF00FF00, 0, 0, 0, 0, 0.9f);
        std::vector<uint16_t> probe = rect(0, 0, 512, 384);
        pixels.insert(pixels.end(), probe.begin(), probe.end());
        return pixels;
    };
    for (int lanes : {8, 16}) {
        if (tessra::setFastLanes(lanes) != lanes) continue;
        for (int format : {RAS_TEXFMT_RGB_565, RAS_TEXFMT_ARGB_4444, RAS_TEXFMT_ALPHA_8})
            for (int wrap : {RAS_WRAP, RAS_CLAMP})
                for (int mip : {RAS_MIPMAP_OFF, RAS_MIPMAP_NEAREST}) {
                    SCOPED_TRACE(::testing::Message() << "lanes " << lanes << " format " << format
                                                      << " wrap " << wrap << " mip " << mip);
                    ASSERT_EQ(draw(format, wrap, mip, false), draw(format, wrap, mip, true));
                }
    }
    tessra::setForceGeneric(0);
    tessra::setFastLanes(16);  // back to the widest the processor has
}

TEST_F(FormatPaths, FastSpansGiveTheGenericPixels) {
    for (int lanes : kLaneWidths) {
        if (tessra::setFastLanes(lanes) != lanes) continue;
        for (int format : {RAS_TEXFMT_ALPHA_8, RAS_TEXFMT_RGB_565, RAS_TEXFMT_ARGB_4444,
                           RAS_TEXFMT_ALPHA_INTENSITY_88})
            for (int filter : {RAS_FILTER_POINT, RAS_FILTER_BILINEAR})
                for (int wrap : {RAS_WRAP, RAS_CLAMP})
                    for (int mip : {RAS_MIPMAP_OFF, RAS_MIPMAP_NEAREST}) {
                        SCOPED_TRACE(::testing::Message()
                                     << "lanes " << lanes << " format " << format << " filter "
                                     << filter << " wrap " << wrap << " mip " << mip);
                        std::vector<uint16_t> fast = draw(format, filter, wrap, mip, false);
                        std::vector<uint16_t> generic = draw(format, filter, wrap, mip, true);
                        ASSERT_EQ(fast, generic);
                    }
    }
    tessra::setForceGeneric(0);
    tessra::setFastLanes(16);  // back to the widest the processor has
}

}  // namespace
