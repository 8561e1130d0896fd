// draw_test.cpp: exact pixels of triangles, the fill rule, depth, textures and blending.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

#include "tessra/ras_internal.h"
#include "tessra/tessra.h"
#include "tessra/tests/tessra_fixture.h"

namespace {

using tessra_test::abgr565;
using tessra_test::Board;
using tessra_test::rgb565;
using tessra_test::V;
using tessra_test::vert;

using Draw = Board;

TEST_F(Draw, FlatQuadCoversExactlyItsPixels) {
    quad(2, 3, 6, 5, 0xFF0000FF);  // red, pixels x 2..5, y 3..4
    std::vector<uint16_t> r = rect(0, 0, 8, 8);
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++) {
            bool in = x >= 2 && x < 6 && y >= 3 && y < 5;
            EXPECT_EQ(r[y * 8 + x], in ? 0xF800 : 0) << x << "," << y;
        }
}

TEST_F(Draw, ReadPixelsOrderAndStride) {
    quad(1, 0, 2, 1, 0xFF0000FF);
    quad(0, 1, 1, 2, 0xFF00FF00);
    uint16_t buf[2 * 4];
    std::memset(buf, 0xAB, sizeof buf);
    ASSERT_EQ(rasReadPixels(RAS_BUFFER_BACK, 0, 0, 2, 2, 8, buf), 1);
    EXPECT_EQ(buf[0], 0);
    EXPECT_EQ(buf[1], 0xF800);
    EXPECT_EQ(buf[2], 0xABAB);  // stride padding untouched
    EXPECT_EQ(buf[4], 0x07E0);
    EXPECT_EQ(buf[5], 0);
    EXPECT_EQ(rasReadPixels(RAS_BUFFER_BACK, 511, 0, 2, 1, 4, buf), 0);
    EXPECT_EQ(rasReadPixels(RAS_BUFFER_BACK, 0, 0, 2, 1, 2, buf), 0);
}

TEST_F(Draw, PresentRotatesThreeBuffersAndKeepsContent) {
    static const uint16_t* shown = nullptr;
    rasSetPresentHook([](void*, const uint16_t* p, int w, int h, int) {
        shown = p;
        EXPECT_EQ(w, 512);
        EXPECT_EQ(h, 384);
    });
    const uint32_t colors[3] = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000};
    for (uint32_t c : colors) {
        rasClear(c, 0, 0xFFFF);
        rasPresent(0);
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown[0], abgr565(c));
        EXPECT_EQ(pixel(0, 0, RAS_BUFFER_FRONT), abgr565(c));
    }
    // The back buffer now is the frame shown two presents ago, unchanged.
    EXPECT_EQ(pixel(0, 0), abgr565(colors[0]));
    // Closing the surface lets the back end go of the last frame before the buffers go.
    ASSERT_EQ(rasCloseSurface(surface), 1);
    EXPECT_EQ(shown, nullptr);
    rasSetPresentHook(nullptr);
}

}  // namespace

namespace {

using tessra_test::abgr565;
using tessra_test::Board;
using tessra_test::rgb565;
using tessra_test::V;
using tessra_test::vert;

using Raster = Board;

// Additive blending shows every pixel drawn twice or never.
TEST_F(Raster, SharedEdgesAreDrawnOnce) {
    rasSetBlend(RAS_BLEND_ONE, RAS_BLEND_ONE, RAS_BLEND_ZERO, RAS_BLEND_ZERO);
    const uint32_t c = 0xFF400000;  // blue 64
    // A fan of 12 triangles around an off-grid centre, rim points at odd fractions.
    V fan[14];
    fan[0] = vert(40.37f, 30.61f, c);
    for (int i = 0; i <= 12; i++) {
        float a = (float)i * 6.2831853f / 12.0f;
        float r = (i % 3 == 0) ? 25.0f : 22.3f;
        fan[i + 1] = vert(40.37f + r * std::cos(a), 30.61f + r * std::sin(a), c);
    }
    fan[13] = fan[1];
    rasDrawVertexBlock(RAS_TRIANGLE_FAN, 14, fan, sizeof(V));
    // Triangles meeting at exact pixel corners and on pixel centres.
    V a = vert(70, 10, c), b = vert(90, 10, c), d = vert(70, 30.5f, c), e = vert(90.5f, 30, c);
    rasDrawTriangle(&a, &b, &d);
    rasDrawTriangle(&b, &e, &d);
    std::vector<uint16_t> r = rect(0, 0, 100, 60);
    int once = 0;
    for (uint16_t p : r) {
        EXPECT_TRUE(p == 0 || p == rgb565(0, 0, 64)) << std::hex << p;
        once += p != 0;
    }
    // No gaps: the pixels well inside each figure are all set.
    for (int y = 20; y < 40; y++)
        for (int x = 30; x < 50; x++) EXPECT_NE(r[y * 100 + x], 0) << x << "," << y;
    for (int y = 11; y < 29; y++)
        for (int x = 71; x < 89; x++) EXPECT_NE(r[y * 100 + x], 0) << x << "," << y;
    EXPECT_GT(once, 0);
}

// A mesh of jittered cells from 3 to 13 pixels, across tile borders (over 200 pixels wide):
// narrow and wide triangles, both windings, vertices on and off pixel centres. Drawn
// additively, every pixel of the mesh is drawn exactly once.
TEST_F(Raster, MeshOfSmallAndLargeTrianglesCoversEachPixelOnce) {
    rasSetBlend(RAS_BLEND_ONE, RAS_BLEND_ONE, RAS_BLEND_ZERO, RAS_BLEND_ZERO);
    const uint32_t c = 0xFF400000;  // blue 64
    const int cols = 24, rows = 18;
    std::vector<float> xs(cols + 1), ys(rows + 1);
    uint32_t seed = 99;
    auto next = [&] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
    for (int i = 1; i <= cols; i++) xs[i] = xs[i - 1] + 3.0f + (float)(next() % 41) * 0.25f;
    for (int j = 1; j <= rows; j++) ys[j] = ys[j - 1] + 3.0f + (float)(next() % 41) * 0.25f;
    std::vector<V> grid((cols + 1) * (rows + 1));
    for (int j = 0; j <= rows; j++)
        for (int i = 0; i <= cols; i++) {
            bool inner = i > 0 && i < cols && j > 0 && j < rows;
            float jx = inner ? (float)(next() % 256) / 256.0f - 0.5f : 0.0f;
            float jy = inner ? (float)(next() % 256) / 256.0f - 0.5f : 0.0f;
            grid[j * (cols + 1) + i] = vert(20.0f + xs[i] + jx, 10.0f + ys[j] + jy, c);
        }
    for (int j = 0; j < rows; j++)
        for (int i = 0; i < cols; i++) {
            const V* a = &grid[j * (cols + 1) + i];
            const V* b = a + 1;
            const V* d = a + cols + 1;
            const V* e = d + 1;
            if ((i + j) % 2) {
                rasDrawTriangle(a, b, e);
                rasDrawTriangle(a, d, e);  // the other winding
            } else {
                rasDrawTriangle(a, b, d);
                rasDrawTriangle(b, e, d);
            }
        }
    int w = 20 + (int)xs[cols] + 2, h = 10 + (int)ys[rows] + 2;
    std::vector<uint16_t> r = rect(0, 0, w, h);
    int wrong = 0;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            // Pixel centres strictly inside the mesh's outer rectangle are covered.
            float px = x + 0.5f, py = y + 0.5f;
            bool inside =
                px > 20.0f && px < 20.0f + xs[cols] && py > 10.0f && py < 10.0f + ys[rows];
            wrong += r[y * w + x] != (inside ? rgb565(0, 0, 64) : 0);
        }
    EXPECT_EQ(wrong, 0);
}

// Slivers whose boxes cover every tile of the largest surface: a few hundred of them fill
// a batch's tile lists, so batches are handed over for that alone. The last one drawn
// shows everywhere.
TEST_F(Raster, ScreenWideSliversKeepTheirOrderAcrossBatches) {
    ASSERT_EQ(rasCloseSurface(surface), 1);
    surface = rasOpenSurface(nullptr, RAS_RES_1600x1200, RAS_REFRESH_60, RAS_COLORFMT_ABGR,
                             RAS_ORIGIN_UPPER_LEFT, 2, 1);
    ASSERT_NE(surface, 0u);
    rasSetClipRect(0, 0, 1600, 1200);
    rasClear(0, 0, 0xFFFF);
    V a = vert(0.25f, 0.25f), b = vert(1599.75f, 1199.75f), c = vert(0.25f, 2.25f);
    const int count = 1200;
    auto colorOf = [](int i) { return 0xFF000000u | (uint32_t)i * 2654435761u >> 8; };
    for (int i = 0; i < count; i++) {
        a.color = b.color = c.color = colorOf(i);
        rasDrawTriangle(&a, &b, &c);
    }
    std::vector<uint16_t> r = rect(0, 0, 1600, 1200);
    uint16_t last = abgr565(colorOf(count - 1));
    int drawn = 0, wrong = 0;
    for (uint16_t p : r) {
        drawn += p != 0;
        wrong += p != 0 && p != last;
    }
    EXPECT_GT(drawn, 1500);
    EXPECT_EQ(wrong, 0);
}

TEST_F(Raster, TopLeftRuleOnPixelCentres) {
    // A square whose edges pass through pixel centres: left and top rows are in, right and
    // bottom are out.
    quad(2.5f, 2.5f, 5.5f, 4.5f, 0xFFFFFFFF);
    std::vector<uint16_t> r = rect(0, 0, 8, 8);
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++) {
            bool in = x >= 2 && x < 5 && y >= 2 && y < 4;
            EXPECT_EQ(r[y * 8 + x], in ? 0xFFFF : 0) << x << "," << y;
        }
}

TEST_F(Raster, CullingBySignedAreaAndStripsFaceOneWay) {
    rasSetCulling(RAS_CULL_NEGATIVE);
    V a = vert(0, 0), b = vert(10, 0), c = vert(0, 10);
    rasDrawTriangle(&a, &c, &b);  // negative: dropped
    EXPECT_EQ(pixel(2, 2), 0);
    rasDrawTriangle(&a, &b, &c);  // positive: drawn
    EXPECT_EQ(pixel(2, 2), 0xFFFF);
    // A strip in the background-pass order is front-facing in both its triangles.
    quad(20, 0, 30, 10);
    EXPECT_EQ(pixel(21, 1), 0xFFFF);
    EXPECT_EQ(pixel(28, 8), 0xFFFF);
    rasSetCulling(RAS_CULL_POSITIVE);
    quad(40, 0, 50, 10);
    EXPECT_EQ(pixel(41, 1), 0);
    EXPECT_EQ(pixel(48, 8), 0);
    rasSetCulling(RAS_CULL_NONE);
    rasDrawTriangle(&a, &c, &b);
    V f = vert(0, 20), g = vert(10, 20), h = vert(0, 30);
    rasDrawTriangle(&f, &h, &g);
    EXPECT_EQ(pixel(2, 22), 0xFFFF);
}

// Perspective triangles with depth: drawing them again passes less-or-equal everywhere.
TEST_F(Raster, SameGeometryAgainPassesLessOrEqual) {
    rasSetDepthMode(RAS_DEPTH_W);
    rasSetDepthTest(RAS_CMP_LEQUAL);
    rasSetCulling(RAS_CULL_NONE);
    tessra_test::SceneRandom rnd{5};
    std::vector<V> tris;
    for (int i = 0; i < 200; i++)
        tris.push_back(vert(rnd(0, 120), rnd(0, 90), 0xFF0000FF, 0, 0, rnd(1 / 3.6f, 2.5f)));
    for (size_t i = 0; i + 2 < tris.size(); i += 3)
        rasDrawTriangle(&tris[i], &tris[i + 1], &tris[i + 2]);
    std::vector<uint16_t> first = rect(0, 0, 128, 96);
    for (V& v : tris) v.color = 0xFF00FF00;
    for (size_t i = 0; i + 2 < tris.size(); i += 3)
        rasDrawTriangle(&tris[i], &tris[i + 1], &tris[i + 2]);
    std::vector<uint16_t> second = rect(0, 0, 128, 96);
    int covered = 0;
    for (size_t i = 0; i < first.size(); i++) {
        if (first[i] == 0) continue;
        covered++;
        EXPECT_EQ(second[i], 0x07E0) << i;  // every covered pixel took the second pass
    }
    EXPECT_GT(covered, 1000);
}

TEST_F(Raster, NearerHidesFartherWithDepthByW) {
    rasSetDepthMode(RAS_DEPTH_W);
    rasSetDepthTest(RAS_CMP_LEQUAL);
    quad(0, 0, 10, 10, 0xFF0000FF, 0, 0, 0, 0, 1.0f / 0.5f);  // w 0.5
    quad(0, 0, 10, 10, 0xFF00FF00, 0, 0, 0, 0, 1.0f / 0.6f);  // farther: hidden
    EXPECT_EQ(pixel(5, 5), 0xF800);
    quad(0, 0, 10, 10, 0xFFFF0000, 0, 0, 0, 0, 1.0f / 0.4999f);  // nearer: shown
    EXPECT_EQ(pixel(5, 5), 0x001F);
    rasSetDepthWrite(0);
    quad(0, 0, 10, 10, 0xFF0000FF, 0, 0, 0, 0, 1.0f / 0.3f);  // shown, depth kept
    quad(0, 0, 10, 10, 0xFF00FF00, 0, 0, 0, 0, 1.0f / 0.45f);
    EXPECT_EQ(pixel(5, 5), 0x07E0);
}

// The background pass: a far-plane quad passes against a cleared buffer, writes the
// farthest depth, and the object then draws over it.
TEST_F(Raster, FarPlaneQuadPassesClearedDepthAndStaysFarthest) {
    rasSetDepthMode(RAS_DEPTH_W);
    rasSetDepthTest(RAS_CMP_LEQUAL);
    rasSetCulling(RAS_CULL_NEGATIVE);
    const float q = 1.0f / 65535.0f;
    quad(0, 0, 512, 384, 0xFF0000FF, 0, 0, 0, 0, q);
    EXPECT_EQ(pixel(0, 0), 0xF800);
    EXPECT_EQ(pixel(511, 383), 0xF800);
    quad(0, 0, 512, 384, 0xFF00FF00, 0, 0, 0, 0, q);  // again: less-or-equal passes
    EXPECT_EQ(pixel(100, 100), 0x07E0);
    quad(10, 10, 20, 20, 0xFFFF0000, 0, 0, 0, 0, 1.0f / 3.6f);  // the farthest object
    EXPECT_EQ(pixel(15, 15), 0x001F);
    rasClear(0, 0, 0xFFFE);  // a nearer clear keeps the far plane out
    quad(0, 0, 512, 384, 0xFF00FF00, 0, 0, 0, 0, q);
    EXPECT_EQ(pixel(100, 100), 0);
}

TEST_F(Raster, ClipRectangleLimitsDrawingAndClearing) {
    rasSetClipRect(2, 3, 6, 5);
    quad(0, 0, 10, 10, 0xFFFFFFFF);
    rasSetClipRect(0, 0, 512, 384);
    std::vector<uint16_t> r = rect(0, 0, 10, 10);
    for (int y = 0; y < 10; y++)
        for (int x = 0; x < 10; x++)
            EXPECT_EQ(r[y * 10 + x], (x >= 2 && x < 6 && y >= 3 && y < 5) ? 0xFFFF : 0);
    rasSetClipRect(0, 0, 3, 3);
    rasClear(0xFF0000FF, 0, 0xFFFF);
    rasSetClipRect(0, 0, 512, 384);
    EXPECT_EQ(pixel(2, 2), 0xF800);
    EXPECT_EQ(pixel(3, 3), 0xFFFF);
}

TEST_F(Raster, LinesAreOnePixelWideDepthTestedAndInterpolated) {
    V a = vert(2, 5.5f, 0xFF000000), b = vert(12, 5.5f, 0xFF0000FF);
    rasDrawLine(&a, &b);
    std::vector<uint16_t> r = rect(0, 4, 14, 3);
    for (int x = 0; x < 14; x++) {
        EXPECT_EQ(r[x], 0);
        EXPECT_EQ(r[28 + x], 0);
        if (x >= 2 && x < 12) {
            EXPECT_NE(r[14 + x], 0) << x;
        }
    }
    EXPECT_LT(r[14 + 2], r[14 + 11]);                                   // red rises along the line
    V c = vert(20.5f, 2, 0xFFFFFFFF), d = vert(21.5f, 12, 0xFFFFFFFF);  // steep
    rasDrawLine(&c, &d);
    for (int y = 2; y < 12; y++) {
        uint16_t row[3];
        rasReadPixels(RAS_BUFFER_BACK, 19, y, 3, 1, 6, row);
        EXPECT_EQ((row[0] != 0) + (row[1] != 0) + (row[2] != 0), 1) << y;
    }
    rasSetDepthMode(RAS_DEPTH_W);
    rasSetDepthTest(RAS_CMP_LEQUAL);
    quad(30, 0, 40, 10, 0xFF00FF00, 0, 0, 0, 0, 2.0f);                 // w 0.5
    V e = vert(28, 5.5f, 0xFF0000FF), f = vert(42, 5.5f, 0xFF0000FF);  // w 1: behind
    rasDrawLine(&e, &f);
    EXPECT_EQ(pixel(35, 5), 0x07E0);
    EXPECT_EQ(pixel(29, 5), 0xF800);
}

TEST_F(Raster, DrawingWithoutSurfaceOrWithBadInputIsHarmless) {
    V a = vert(0, 0), b = vert(NAN, 0), c = vert(0, 10);
    rasDrawTriangle(&a, &b, &c);
    rasDrawTriangle(nullptr, &a, &c);
    V far1 = vert(-1e30f, -1e30f), far2 = vert(1e30f, 0), far3 = vert(0, 1e30f);
    rasDrawTriangle(&far1, &far2, &far3);  // clamped, covers the screen
    EXPECT_EQ(pixel(100, 100), 0xFFFF);
    rasDrawVertexList(RAS_TRIANGLE_STRIP, 2, nullptr);
    rasDrawVertexBlock(RAS_TRIANGLE_FAN, 5, nullptr, 36);
    rasCloseSurface(surface);
    rasDrawTriangle(&a, &a, &c);
    rasClear(0, 0, 0);
    rasPresent(0);
    uint16_t p;
    EXPECT_EQ(rasReadPixels(RAS_BUFFER_BACK, 0, 0, 1, 1, 2, &p), 0);
}

TEST_F(Raster, SaveAndRestoreBringBackTheWholeState) {
    std::vector<uint16_t> tex(4, 0xF800);
    TextureDesc d{1, 1, 0, RAS_TEXFMT_RGB_565, tex.data()};
    ASSERT_EQ(rasUploadTexture(0, 0, RAS_LEVELS_ALL, &d), 1);
    ASSERT_EQ(rasBindTexture(0, 0, RAS_LEVELS_ALL, &d), 1);
    rasSetColorStage(RAS_CC_TEXTURE, RAS_CC_VERTEX, RAS_CC_ADD_NOTHING);
    rasSetBlend(RAS_BLEND_ONE, RAS_BLEND_ONE, RAS_BLEND_ZERO, RAS_BLEND_ZERO);
    rasSetClipRect(0, 0, 4, 4);
    int32_t size = 0;
    ASSERT_EQ(rasQuery(RAS_QUERY_STATE_SIZE, 4, &size), 4);
    std::vector<uint8_t> saved(size);
    rasSaveState(saved.data());
    rasSetColorStage(RAS_CC_CONSTANT, RAS_CC_ONE, RAS_CC_ADD_NOTHING);
    rasSetConstantColor(0xFF00FF00);
    rasSetBlend(RAS_BLEND_ONE, RAS_BLEND_ZERO, RAS_BLEND_ZERO, RAS_BLEND_ZERO);
    rasSetClipRect(0, 0, 512, 384);
    rasDeclareVertexField(RAS_FIELD_COLOR, 0, 0);
    std::vector<uint16_t> other(4, 0x001F);
    TextureDesc d2{1, 1, 0, RAS_TEXFMT_RGB_565, other.data()};
    ASSERT_EQ(rasUploadTexture(0, 64, RAS_LEVELS_ALL, &d2), 1);
    ASSERT_EQ(rasBindTexture(0, 64, RAS_LEVELS_ALL, &d2), 1);
    rasSetDepthMode(RAS_DEPTH_W);
    rasSetDepthTest(RAS_CMP_NEVER);
    rasRestoreState(saved.data());
    quad(0, 0, 8, 8, 0xFF808080);
    quad(0, 0, 8, 8, 0xFF808080);  // added twice: 2 x (255 x 128 / 255)
    EXPECT_EQ(pixel(1, 1), rgb565(255, 0, 0));
    EXPECT_EQ(pixel(5, 5), 0);  // the saved clip rectangle
    std::vector<uint8_t> junk(size, 0x5A);
    rasRestoreState(junk.data());  // not a saved state: ignored
    quad(0, 0, 2, 2, 0xFF000000);
    EXPECT_EQ(pixel(0, 0), rgb565(255, 0, 0));
}

TEST_F(Raster, TwoBuffersRotateToTheFrameBeforeTheLast) {
    rasShutdown();
    open(2);
    rasClear(0xFF0000FF, 0, 0xFFFF);
    rasPresent(1);
    rasClear(0xFF00FF00, 0, 0xFFFF);
    rasPresent(1);
    EXPECT_EQ(pixel(0, 0), 0xF800);
    EXPECT_EQ(pixel(0, 0, RAS_BUFFER_FRONT), 0x07E0);
}

TEST_F(Raster, DitherIsPositionalAndKeepsBlackAndWhite) {
    rasShutdown();
    tessra_test::ScopedEnv dither("TESSRA_DITHER", "1");
    open();
    quad(0, 0, 8, 8, 0xFF000000);
    quad(8, 0, 16, 8, 0xFFFFFFFF);
    quad(16, 0, 24, 8, 0xFF7F7F7F);
    std::vector<uint16_t> r = rect(0, 0, 24, 8);
    std::set<uint16_t> grey;
    for (int y = 0; y < 8; y++) {
        EXPECT_EQ(r[y * 24 + 3], 0);
        EXPECT_EQ(r[y * 24 + 11], 0xFFFF);
        for (int x = 16; x < 24; x++) {
            grey.insert(r[y * 24 + x]);
            EXPECT_EQ(r[y * 24 + x], r[((y + 4) % 8) * 24 + 16 + (x - 16 + 4) % 8]);
        }
    }
    EXPECT_GT(grey.size(), 1u);  // mid grey falls between two 5:6:5 levels
}

}  // namespace

namespace {

// rasFinish draws what is queued; the picture is the one rasPresent would show anyway.
TEST_F(Draw, FinishDrawsTheQueueWithoutChangingThePicture) {
    quad(2, 2, 30, 20, 0xFF2040C0);
    rasFinish();
    rasFinish();  // nothing queued: nothing happens
    quad(10, 10, 40, 40, 0xFF00FF00);
    std::vector<uint16_t> finished = rect(0, 0, 48, 48);
    rasPresent(0);
    std::vector<uint16_t> shown(48 * 48);
    ASSERT_EQ(rasReadPixels(RAS_BUFFER_FRONT, 0, 0, 48, 48, 96, shown.data()), 1);
    EXPECT_EQ(finished, shown);
    EXPECT_EQ(finished[5 * 48 + 5], abgr565(0xFF2040C0));
    EXPECT_EQ(finished[30 * 48 + 30], abgr565(0xFF00FF00));
}

}  // namespace

namespace {

// The worker threads are started anew by every rasInit: each new pool must finish every
// flush and draw the same picture. (New workers once took the flushes counted before
// them for new work, which could leave a flush waiting for ever; the race is narrow, so
// this runs many restarts.)
TEST_F(Draw, RestartedWorkersFinishEveryFlush) {
    SKIP_WITHOUT_THREADS();
    std::vector<uint16_t> first;
    tessra_test::ScopedEnv threadsSetting("TESSRA_THREADS");
    for (int round = 0; round < 40; round++) {
        rasShutdown();
        threadsSetting.set(round % 2 ? "4" : "3");
        open();
        quad(0, 0, 200, 150, 0xFF3060C0);
        quad(50, 40, 300, 220, 0x80FFFFFF);
        std::vector<uint16_t> picture = rect(0, 0, 320, 240);
        if (round == 0) first = picture;
        ASSERT_EQ(picture, first);
    }
}

// Clears over whole tiles are held and written when the tile is drawn into, partly
// cleared, read back or presented: whatever reads a buffer sees exactly the cleared
// values. On a surface whose edge tiles are partial and whose rows are not 16-byte
// multiples; the depth held is the one the depth test reads.
TEST_F(Draw, HeldClearsReadAsTheirValuesEverywhere) {
    constexpr int kW = 301, kH = 203;
    ASSERT_EQ(rasCloseSurface(surface), 1);
    surface = rasOpenSurface(nullptr, rasResolutionOfSize(kW, kH), RAS_REFRESH_60,
                             RAS_COLORFMT_ABGR, RAS_ORIGIN_UPPER_LEFT, 3, 1);
    ASSERT_NE(surface, 0u);
    rasSetClipRect(0, 0, kW, kH);
    std::vector<uint16_t> model[3];
    for (auto& m : model) m.assign(kW * kH, 0);
    int back = 0;
    auto fill = [&](int x0, int y0, int x1, int y1, uint32_t color) {
        for (int y = y0; y < y1; y++)
            for (int x = x0; x < x1; x++) model[back][y * kW + x] = abgr565(color);
    };
    auto expectBuffer = [&](int buffer, int index, const char* when) {
        std::vector<uint16_t> got(kW * kH);
        ASSERT_EQ(rasReadPixels(buffer, 0, 0, kW, kH, kW * 2, got.data()), 1);
        int wrong = 0;
        for (int i = 0; i < kW * kH; i++) wrong += got[i] != model[index][i];
        EXPECT_EQ(wrong, 0) << when;
    };
    // What the present hands over, as the back end would show it.
    static std::vector<uint16_t> shown;
    rasSetPresentHook([](void*, const uint16_t* p, int w, int h, int) {
        if (p) shown.assign(p, p + w * h);
    });
    auto expectShown = [&](const char* when) {
        int wrong = 0;
        for (int i = 0; i < kW * kH; i++) wrong += shown.at(i) != model[back][i];
        EXPECT_EQ(wrong, 0) << when;
    };
    const uint32_t red = 0xFF0000FF, green = 0xFF00FF00, blue = 0xFFFF0000, white = 0xFFFFFFFF;
    const float w05 = 1.0f / 0.5f;

    rasClear(red, 0, 0);  // nearest depth everywhere
    fill(0, 0, kW, kH, red);
    expectBuffer(RAS_BUFFER_BACK, back, "a clear read back");
    rasSetDepthMode(RAS_DEPTH_W);
    rasSetDepthTest(RAS_CMP_LEQUAL);
    quad(10, 10, 40, 40, white, 0, 0, 0, 0, w05);  // behind the cleared depth: hidden
    expectBuffer(RAS_BUFFER_BACK, back, "a quad behind the held depth");
    rasSetClipRect(0, 0, 150, 100);  // a partial clear over held tiles
    rasClear(green, 0, 0xFFFF);
    fill(0, 0, 150, 100, green);
    rasSetClipRect(0, 0, kW, kH);
    quad(90, 90, 200, 150, blue, 0, 0, 0, 0, w05);  // drawn where the depth is farthest
    fill(90, 90, 150, 100, blue);
    expectBuffer(RAS_BUFFER_BACK, back, "partial clear and depth");
    rasPresent(0);
    expectShown("presented");
    expectBuffer(RAS_BUFFER_FRONT, back, "presented");
    back = 1;
    expectBuffer(RAS_BUFFER_BACK, back, "the next buffer, never cleared");

    rasSetDepthMode(RAS_DEPTH_OFF);
    rasClear(blue, 0, 0xFFFF);
    fill(0, 0, kW, kH, blue);
    quad(5, 5, 20, 20, white);  // into one tile; the others are written at the present
    fill(5, 5, 20, 20, white);
    quad(290, 190, 301, 203, green);  // the partial corner tile
    fill(290, 190, 301, 203, green);
    rasPresent(0);
    expectShown("held tiles presented");
    expectBuffer(RAS_BUFFER_FRONT, back, "held tiles presented");
    rasPresent(0);  // the third buffer, shown; the first is drawn into next
    back = 0;
    expectBuffer(RAS_BUFFER_BACK, back, "the first buffer kept");
    rasSetPresentHook(nullptr);
}

// Vertex colours blended over what is there by their alpha, with w depth tested by test:
// the order-dependent state of the scenes below.
void blendVertexColours(int test) {
    rasSetBlend(RAS_BLEND_SRC_ALPHA, RAS_BLEND_ONE_MINUS_SRC_ALPHA, RAS_BLEND_ONE, RAS_BLEND_ZERO);
    rasSetColorStage(RAS_CC_VERTEX, RAS_CC_ONE, RAS_CC_ADD_NOTHING);
    rasSetAlphaStage(RAS_AC_VERTEX);
    rasSetDepthMode(RAS_DEPTH_W);
    rasSetDepthTest(test);
}

// Every tile draws its commands in submission order, across batches and threads. A scene
// whose pixels depend on the order of its primitives (blending,
// depth, partial clears, lines, strips and fans with missing and off-surface vertices, a
// few thousand commands: many chunks and batches) gives one picture for every thread
// count and wherever batches are handed over.
TEST_F(Draw, OnePictureWhateverTheThreadsAndBatches) {
    auto drawScene = [this](int flushEvery) {
        tessra_test::SceneRandom rnd{77};
        rasClear(0xFF203040, 0, 0xFFFF);
        blendVertexColours(RAS_CMP_LEQUAL);
        auto color = [&] { return (rnd.next() & 0x00FFFFFF) | 0x80000000u; };
        auto point = [&](float spread) {
            float x = rnd(-spread, 512 + spread), y = rnd(-spread, 384 + spread);
            return vert(x, y, color(), 0, 0, 1.0f / rnd(1.0f, 8.0f));
        };
        for (int i = 0; i < 2500; i++) {
            if (flushEvery && i % flushEvery == 0) rasFinish();
            switch (i % 7) {
                case 0:
                case 1: {
                    V v[3] = {point(40), point(40), point(40)};
                    // Small ones mostly, some across many tiles.
                    for (int k = 1; k < 3 && i % 5; k++) {
                        v[k].x = v[0].x + rnd(-30, 30);
                        v[k].y = v[0].y + rnd(-30, 30);
                    }
                    if (i % 97 == 0) v[1].x = NAN;
                    if (i % 89 == 0) v[2].x = i % 3 ? 1e7f : -1e7f;  // far off the surface
                    if (i % 83 == 0) v[0].y = 20000.0f;
                    rasDrawTriangle(&v[0], &v[1], &v[2]);
                    break;
                }
                case 2:
                case 3: {
                    V v[8];
                    v[0] = point(10);
                    for (int k = 1; k < 8; k++) {
                        v[k] = v[k - 1];
                        v[k].x += rnd(-25, 40);
                        v[k].y += (k & 1) ? rnd(10, 30) : -rnd(10, 30);
                        v[k].color = color();
                    }
                    rasDrawVertexBlock(RAS_TRIANGLE_STRIP, 8, v, sizeof(V));
                    break;
                }
                case 4: {
                    V v[6];
                    const void* list[6];
                    v[0] = point(0);
                    for (int k = 1; k < 6; k++) {
                        v[k] = point(0);
                        v[k].x = v[0].x + 40 * std::cos(k * 0.9f);
                        v[k].y = v[0].y + 40 * std::sin(k * 0.9f);
                    }
                    for (int k = 0; k < 6; k++) list[k] = &v[k];
                    if (i % 11 == 0) list[3] = nullptr;
                    rasDrawVertexList(RAS_TRIANGLE_FAN, 6, list);
                    break;
                }
                case 5: {
                    V a = point(20), b = point(20);
                    rasDrawLine(&a, &b);
                    break;
                }
                default:
                    if (i % 300 == 6) {  // a partial clear, then the whole surface again
                        rasSetClipRect((int)rnd(0, 200), (int)rnd(0, 150), (int)rnd(250, 512),
                                       (int)rnd(200, 384));
                        rasClear(color(), 0, 0xFFFF);
                        rasSetClipRect(0, 0, 512, 384);
                    } else {
                        V v[3] = {point(0), point(0), point(0)};
                        rasDrawTriangle(&v[0], &v[2], &v[1]);  // the other way round
                    }
                    break;
            }
        }
        return rect(0, 0, 512, 384);
    };
    std::vector<uint16_t> first;
    for (const char* threads : {"1", "2", "5"})
        for (int flushEvery : {0, 37, 400}) {
            rasShutdown();
            setenv("TESSRA_THREADS", threads, 1);
            open();
            const std::vector<uint16_t> picture = drawScene(flushEvery);
            if (first.empty()) {
                first = picture;
                int lit = 0;
                for (uint16_t p : picture) lit += p != abgr565(0xFF203040);
                EXPECT_GT(lit, 512 * 384 / 2);
                continue;
            }
            int wrong = 0;
            for (size_t k = 0; k < picture.size(); k++) wrong += picture[k] != first[k];
            EXPECT_EQ(wrong, 0) << threads << " threads, a flush every " << flushEvery;
        }
    unsetenv("TESSRA_THREADS");
}

}  // namespace

namespace {

// A scene for the batches out with the workers at once: one tile far busier than the
// others (large blended quads over it), many small blended triangles everywhere, whole-
// surface clears (held per tile) and partial ones in between, read-backs and presents:
// dozens of batches, so the ring of batches is refilled many times while the busy tile
// lags behind the others. Every step whose result depends on order blends. Each part of
// the scene ends with what it reads back (the part's step in the returned pixels).
class RingScene : public Board {
  protected:
    void begin() { blendVertexColours(RAS_CMP_ALWAYS); }
    // Part part of four: appends what it reads back to seen.
    void drawPart(int part, std::vector<uint16_t>& seen) {
        tessra_test::SceneRandom rnd{1000u + (uint32_t)part};
        auto color = [&] { return (rnd.next() & 0x00FFFFFF) | 0x90000000u; };
        for (int i = 0; i < 6000; i++) {
            if (i % 6 == 0) {  // over the busy tile, the second of the top row
                const float x = rnd(128, 150), y = rnd(0, 20);
                quad(x, y, x + rnd(80, 106), y + rnd(80, 106), color());
            } else {
                const float x = rnd(0, 500), y = rnd(0, 372);
                V v[3] = {vert(x, y, color()), vert(x + rnd(2, 12), y, color()),
                          vert(x, y + rnd(2, 12), color())};
                rasDrawTriangle(&v[0], &v[1], &v[2]);
            }
            if (i == 2000) rasClear(0xFF102030, 0, 0xFFFF);  // whole tiles: held
            if (i == 3000) {                                 // parts of tiles: written
                rasSetClipRect(100, 60, 300, 200);
                rasClear(0xFF405060, 0, 0xFFFF);
                rasSetClipRect(0, 0, 512, 384);
            }
            if (i == 4000) {  // a read-back across the busy tile, halfway
                const std::vector<uint16_t> r = rect(100, 0, 200, 100);
                seen.insert(seen.end(), r.begin(), r.end());
            }
        }
        const std::vector<uint16_t> back = rect(0, 0, 512, 384);
        seen.insert(seen.end(), back.begin(), back.end());
        rasPresent(0);
    }
    std::vector<uint16_t> drawAll() {
        begin();
        std::vector<uint16_t> seen;
        for (int part = 0; part < 4; part++) drawPart(part, seen);
        return seen;
    }
    int countWrong(const std::vector<uint16_t>& a, const std::vector<uint16_t>& b) {
        if (a.size() != b.size()) return -1;
        int wrong = 0;
        for (size_t k = 0; k < a.size(); k++) wrong += a[k] != b[k];
        return wrong;
    }
};

// Tiles go on to the next batches while a busy one is still drawn: every tile still sees
// its commands in order, so the pictures are those of one thread for every thread count.
TEST_F(RingScene, OnePictureWhileTilesRunAheadOfEachOther) {
    tessra_test::ScopedEnv threadsSetting("TESSRA_THREADS");
    std::vector<uint16_t> first;
    for (const char* threads : {"1", "2", "3", "8"}) {
        rasShutdown();
        threadsSetting.set(threads);
        open();
        const std::vector<uint16_t> seen = drawAll();
        if (first.empty()) {
            first = seen;
            continue;
        }
        EXPECT_EQ(countWrong(seen, first), 0) << threads << " threads";
    }
}

// The thread count changes between the parts of a scene, with the surface open and
// batches queued: the drawing goes on as if one thread had drawn it all.
TEST_F(RingScene, ThreadCountChangesWithASurfaceOpen) {
    SKIP_WITHOUT_THREADS();
    tessra_test::ScopedEnv threadsSetting("TESSRA_THREADS", "1");
    rasShutdown();
    open();
    const std::vector<uint16_t> alone = drawAll();
    rasShutdown();
    open();
    begin();
    std::vector<uint16_t> seen;
    const int counts[4] = {8, 2, 5, 1};
    for (int part = 0; part < 4; part++) {
        EXPECT_EQ(tessra::setThreadCount(counts[part]), counts[part]);
        drawPart(part, seen);
    }
    int32_t threads = 0;
    EXPECT_EQ(rasQuery(RAS_QUERY_THREADS, 4, &threads), 4);
    EXPECT_EQ(threads, 1);
    EXPECT_EQ(countWrong(seen, alone), 0);
}

}  // namespace
