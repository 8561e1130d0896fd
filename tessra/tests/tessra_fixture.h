// tessra_fixture.h: a small board with an open surface and helpers for exact-pixel tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tessra/ras_settings.h"
#include "tessra/tessra.h"

// A test of several drawing threads, or of a child process, stands aside in the builds
// that cannot start either (the web build: no fork; without threads, one drawing thread).
#define SKIP_WITHOUT_THREADS() \
    if (tessra::kMaxThreads < 4) GTEST_SKIP() << "this build starts no threads"
#if defined(__EMSCRIPTEN__)
#define SKIP_WITHOUT_FORK() GTEST_SKIP() << "this build cannot start a child process"
#else
#define SKIP_WITHOUT_FORK()
#endif

namespace tessra_test {

// An environment variable set for a scope: at its end the variable has the value it had
// before, or none, whatever the test set in between and however it ended. The board reads
// its settings when it starts, so one test's setting must not reach the next.
class ScopedEnv {
  public:
    explicit ScopedEnv(const char* name) : name_(name) {
        const char* was = std::getenv(name);
        had_ = was != nullptr;
        if (had_) was_ = was;
    }
    ScopedEnv(const char* name, const char* value) : ScopedEnv(name) { set(value); }
    ~ScopedEnv() { set(had_ ? was_.c_str() : nullptr); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    // value null: unset.
    void set(const char* value) {
        if (value)
            setenv(name_, value, 1);
        else
            unsetenv(name_);
    }

  private:
    const char* name_;
    std::string was_;
    bool had_ = false;
};

// The program's vertex record: x, y, spare, q, s0, t0, s1, t1, colour.
struct V {
    float x, y, spare, q, s0, t0, s1, t1;
    uint32_t color;
};

inline V vert(float x, float y, uint32_t color = 0xFFFFFFFF, float s = 0, float t = 0,
              float q = 1.0f) {
    return V{x, y, 0, q, s * q, t * q, s * q, t * q, color};
}

// A small deterministic generator for test scenes (a linear congruential sequence):
// rnd(lo, hi) is uniform in [lo, hi); seed is the last value drawn.
struct SceneRandom {
    uint32_t seed;
    uint32_t next() { return seed = seed * 1664525u + 1013904223u; }
    float operator()(float lo, float hi) {
        next();
        return lo + (hi - lo) * (float)(seed >> 8) / 16777216.0f;
    }
};

// 8-bit channels to the 5:6:5 value the board writes without dither (rounded).
inline uint16_t rgb565(uint32_t r, uint32_t g, uint32_t b) {
    return (uint16_t)((((r * 31 + 127) / 255) << 11) | (((g * 63 + 127) / 255) << 5) |
                      ((b * 31 + 127) / 255));
}
inline uint16_t abgr565(uint32_t c) {
    return rgb565(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

class Board : public ::testing::Test {
  protected:
    // The tests compare undithered pixels: dither is off whatever the environment says (a
    // test of dither turns it on itself, before it opens the board again).
    ScopedEnv ditherOff{"TESSRA_DITHER", "0"};
    RasSurface surface = 0;
    void SetUp() override { open(); }
    void TearDown() override { rasShutdown(); }
    void open(int buffers = 3) {
        ASSERT_EQ(rasInit(), 1);
        ASSERT_EQ(rasSelectBoard(0), 1);
        surface = rasOpenSurface(nullptr, RAS_RES_512x384, RAS_REFRESH_60, RAS_COLORFMT_ABGR,
                                 RAS_ORIGIN_UPPER_LEFT, buffers, 1);
        ASSERT_NE(surface, 0u);
        rasSetCoordinateSpace(RAS_COORDS_WINDOW);
        rasDeclareVertexField(RAS_FIELD_XY, 0, 1);
        rasDeclareVertexField(RAS_FIELD_Q, 12, 1);
        rasDeclareVertexField(RAS_FIELD_COLOR, 32, 1);
        rasDeclareVertexField(RAS_FIELD_ST0, 16, 1);
        rasSetClipRect(0, 0, 512, 384);
        rasClear(0, 0, 0xFFFF);
    }
    uint16_t pixel(int x, int y, int buffer = RAS_BUFFER_BACK) {
        uint16_t p = 0;
        EXPECT_EQ(rasReadPixels(buffer, x, y, 1, 1, 2, &p), 1);
        return p;
    }
    std::vector<uint16_t> rect(int x, int y, int w, int h) {
        std::vector<uint16_t> out((size_t)w * h);
        EXPECT_EQ(rasReadPixels(RAS_BUFFER_BACK, x, y, w, h, w * 2, out.data()), 1);
        return out;
    }
    // Where a scene's origin lies on the surface: quad() and shift() move by it.
    float originX = 0, originY = 0;
    void shift(V* v, int n) {
        for (int i = 0; i < n; i++) {
            v[i].x += originX;
            v[i].y += originY;
        }
    }
    // An axis-aligned rectangle as a two-triangle strip (front-facing).
    void quad(float x0, float y0, float x1, float y1, uint32_t color = 0xFFFFFFFF, float s0 = 0,
              float t0 = 0, float s1 = 0, float t1 = 0, float q = 1.0f) {
        V v[4] = {vert(x0, y0, color, s0, t0, q), vert(x1, y0, color, s1, t0, q),
                  vert(x0, y1, color, s0, t1, q), vert(x1, y1, color, s1, t1, q)};
        shift(v, 4);
        rasDrawVertexBlock(RAS_TRIANGLE_STRIP, 4, v, sizeof(V));
    }
};

}  // namespace tessra_test
