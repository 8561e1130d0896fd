// intro_fixture.h: a picture of four intro images in memory and a path, without a board.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "base/settings.h"
#include "device/device.h"
#include "intro/intro.h"
#include "test_support/ras_recorder.h"

// Picture texel (x, y), x to the right and y upward, both 0..511: image (x / 256) +
// 2 (y / 256), row y % 256 (row 0 at the bottom), column x % 256.
inline uint16_t& picture(uint16_t* block, int x, int y) {
    const int image = x / 256 + 2 * (y / 256);
    return block[image * 65536 + (y % 256) * 256 + x % 256];
}

struct PathPoint {
    double x, y;
};

// Point and derivative of segment k of gPoints at parameter u, in double precision.
inline PathPoint segmentPoint(int k, double u) {
    const double v = 1.0 - u;
    const double w[4] = {v * v * v, 3 * v * v * u, 3 * v * u * u, u * u * u};
    PathPoint p{0, 0};
    for (int i = 0; i < 4; ++i) {
        p.x += w[i] * gPoints[4 * k + i][X];
        p.y += w[i] * gPoints[4 * k + i][Y];
    }
    return p;
}

// Where the pen is at a path distance (40 units per segment).
inline PathPoint penPoint(double distance) {
    const int k = static_cast<int>(distance / 40.0);
    return segmentPoint(k, (distance - 40.0 * k) / 40.0);
}

inline double distanceBetween(PathPoint a, PathPoint b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

inline void setSegment(int k, PathPoint p0, PathPoint p1, PathPoint p2, PathPoint p3) {
    const PathPoint p[4] = {p0, p1, p2, p3};
    for (int i = 0; i < 4; ++i) {
        gPoints[4 * k + i][X] = static_cast<float>(p[i].x);
        gPoints[4 * k + i][Y] = static_cast<float>(p[i].y);
    }
}

// The intro's picture blocks filled with one texel value, the pen at the start of an
// engraving pass, and a 512 x 512 screen on which a pixel maps onto one picture texel
// (picture y = 512 - screen y).
class IntroPicture : public ::testing::Test {
  protected:
    void SetUp() override {
        gIntroTexels = static_cast<uint16_t*>(std::malloc(4 * 65536 * sizeof(uint16_t)));
        gIntroPristine = static_cast<uint16_t*>(std::malloc(4 * 65536 * sizeof(uint16_t)));
        ASSERT_TRUE(gIntroTexels && gIntroPristine);
        fill(0x7F64);  // alpha 127, intensity 100
        for (int i = 0; i < 4; ++i) {
            gIntroTextures[i] = {8, 8, 0, RAS_TEXFMT_ALPHA_INTENSITY_88, gIntroTexels + i * 65536};
        }
        gSurfaceWidth = 512.0f;
        gSurfaceHeight = 512.0f;
        // No size code of its own (which would fit an 800 x 600 frame into the surface):
        // the picture spans the whole surface, whatever resolution a test before set.
        gCurrentResolutionCode = 0;
        gNumTmus = 1;
        gIntroEditMode = 0;
        gPenDistance = 0.0f;
        gPenPass = 0;
        gNumPoints = 0;
        ras_recorder::watchBoard();
        ras_recorder::clear();
    }
    void TearDown() override { introRelease(); }

    static void fill(uint16_t texel) {
        for (int i = 0; i < 4 * 65536; ++i) gIntroTexels[i] = gIntroPristine[i] = texel;
    }
    // One straight segment from picture texel (tx, ty) to the right, 90 pixels long at
    // 30 pixels per unit of parameter, so the pen's first dent is centred on (tx, ty).
    static void penAt(int tx, int ty) {
        const double x = tx, y = 512.0 - ty;
        setSegment(0, {x, y}, {x + 30, y}, {x + 60, y}, {x + 90, y});
        gNumPoints = 4;
        gPenDistance = 0.0f;
    }
};
