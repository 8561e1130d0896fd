// draw_test.cpp: exact pixels of triangles, the fill rule, depth, textures and blending.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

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
    rasSetPresentHook(nullptr);
}

}  // namespace
