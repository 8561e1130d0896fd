// tessra_bench.cpp: the board's speed on Orvan's workloads at 1024 x 768, by thread count.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/settings.h"
#include "device/device.h"
#include "device/screen_vertex.h"
#include "tessra/tessra.h"

namespace {

using V = ScreenVertex;

constexpr int kW = 1024, kH = 768;

// A 256 x 256 texture with a full mip chain (levels 8..0) in the given 16-bit format.
std::vector<uint16_t> makeTexels(int largest, bool mips, uint16_t seed) {
    // largest is the base-2 logarithm of the side, and level l holds 4^l texels: for 8 that is
    // 87381 texels with the whole chain, or 65536 for the top level alone.
    size_t n = 0;
    for (int l = largest; l >= (mips ? 0 : largest); l--) n += (size_t)1 << (2 * l);
    std::vector<uint16_t> t(n);
    // The sequence depends only on the seed, so every run samples the same texels and timings can
    // be compared. The upper 16 bits are kept because the low bits of such a generator repeat
    // after short periods.
    uint32_t x = seed;
    for (auto& v : t) {
        x = x * 1664525u + 1013904223u;
        v = (uint16_t)(x >> 16);
    }
    return t;
}

// The board as the program starts it: the device, a 1024 x 768 surface, the vertex layout
// and the render defaults.
void boardUp(int threads) {
    // Set before the device starts, and replacing any value already in the environment, so that
    // the case's own argument decides the thread count.
    setenv("TESSRA_THREADS", std::to_string(threads).c_str(), 1);
    deviceInit();
    openSurface(nullptr, RAS_RES_1024x768, RAS_REFRESH_NONE);
    gSurfaceWidth = kW;
    gSurfaceHeight = kH;
    deviceSetup();
    applyRenderDefaults();
}

void boardDown() {
    deviceShutdown();
}

// The first two descriptor fields are the smallest and largest level, 0 and 8 for a full chain or
// 8 and 8 for one level. The descriptor points into texels, so the vector must outlive it and must
// not be resized meanwhile.
TextureDesc upload(int unit, uint32_t address, std::vector<uint16_t>& texels, int largest,
                   bool mips, int format) {
    TextureDesc d{mips ? 0 : largest, largest, 0, format, texels.data()};
    rasUploadTexture(unit, address, RAS_LEVELS_ALL, &d);
    return d;
}

// The background pass: a far-plane quad with the picture, bilinear, replacing.
void BM_FarPlaneQuad(benchmark::State& state) {
    boardUp((int)state.range(0));
    auto texels = makeTexels(8, false, 1);
    TextureDesc d = upload(0, 0, texels, 8, false, RAS_TEXFMT_RGB_565);
    rasBindTexture(0, 0, RAS_LEVELS_ALL, &d);
    rasSetColorStage(RAS_CC_TEXTURE, RAS_CC_ONE, RAS_CC_ADD_NOTHING);
    rasSetAlphaStage(RAS_AC_VERTEX);
    rasSetTextureStage(0, RAS_TS_TEXEL);
    rasSetBlend(RAS_BLEND_ONE, RAS_BLEND_ZERO, RAS_BLEND_ZERO, RAS_BLEND_ZERO);
    // Every frame draws the same quad at the same depth with no clear between, so the test must
    // pass regardless of what the depth buffer holds.
    rasSetDepthTest(RAS_CMP_ALWAYS);
    // Texture coordinates are stored already multiplied by q: 256 * q divided by q gives back 256,
    // the full width of the picture. The second coordinate is 256 at y = 0 and falls to 0 at y =
    // kH.
    const float q = 1.0f / 65535.0f, u = 256.0f * q;
    V v[4] = {{0, 0, 0, q, 0, u, 0, 0, 0},
              {kW, 0, 0, q, u, u, 0, 0, 0},
              {0, kH, 0, q, 0, 0, 0, 0, 0},
              {kW, kH, 0, q, u, 0, 0, 0, 0}};
    for (auto _ : state) {
        rasDrawVertexBlock(RAS_TRIANGLE_STRIP, 4, v, sizeof(V));
        rasPresent(0);
    }
    // The value is the work of one iteration, here 786432 pixels; the flag makes the library
    // multiply it by the iteration count and divide by the time.
    state.counters["pixels/s"] =
        benchmark::Counter((double)kW * kH, benchmark::Counter::kIsIterationInvariantRate);
    boardDown();
}

// A torus-like stream: 2-triangle strips of 10-20 pixel quads in perspective, two units
// (bump map with its shifted copy), the base and environment pass's 2 x product blend.
struct Stream {
    std::vector<V> verts;  // 4 per quad
    long pixels = 0;
};

// Lays quads on a grid with a step of side, leaving out cells that would cross the right or bottom
// edge: side 14 gives 73 x 54 = 3942 quads, side 6 gives 170 x 128 = 21760. Vertices go in strip
// order: top left, top right, bottom left, bottom right.
Stream makeStream(float side) {
    Stream s;
    uint32_t seed = 7;
    for (float y = 0; y + side <= kH; y += side)
        for (float x = 0; x + side <= kW; x += side) {
            seed = seed * 1664525u + 1013904223u;
            // q varies between 0.3 and 0.7 from quad to quad; it and the size below come from
            // separate bits of the seed.
            float q = 0.3f + 0.4f * (float)((seed >> 8) & 1023) / 1023.0f;
            // The factor runs from 0.5 to 1, so an edge is 7 to 14 pixels at side 14 and never
            // reaches into the next cell.
            float e = side * (0.5f + (float)((seed >> 20) & 15) / 30.0f);  // 10..20 px at 14
            float s0 = x * 0.5f, t0 = y * 0.5f;
            uint32_t c = 0x00B0B0B0;
            V a{x, y, 0, q, s0 * q, t0 * q, (s0 + 3) * q, t0 * q, c};
            // A corner's q scales its coordinates too, so the division restores s0 + 8 exactly,
            // while the differing q values across the quad force perspective interpolation. The
            // second pair is the first moved by 3 texels.
            V b{x + e,
                y,
                0,
                q * 1.02f,
                (s0 + 8) * q * 1.02f,
                t0 * q * 1.02f,
                (s0 + 11) * q * 1.02f,
                t0 * q * 1.02f,
                c};
            V cc{x,
                 y + e,
                 0,
                 q * 0.98f,
                 s0 * q * 0.98f,
                 (t0 + 8) * q * 0.98f,
                 (s0 + 3) * q * 0.98f,
                 (t0 + 8) * q * 0.98f,
                 c};
            V d{x + e, y + e, 0, q, (s0 + 8) * q, (t0 + 8) * q, (s0 + 11) * q, (t0 + 8) * q, c};
            s.verts.insert(s.verts.end(), {a, b, cc, d});
            s.pixels += (long)(e * e);
        }
    return s;
}

void setupTwoUnitPass(std::vector<uint16_t>& base, std::vector<uint16_t>& env) {
    TextureDesc d0 = upload(0, 0, env, 8, true, RAS_TEXFMT_ARGB_4444);
    TextureDesc d1 = upload(1, 0, base, 8, true, RAS_TEXFMT_RGB_565);
    rasBindTexture(0, 0, RAS_LEVELS_ALL, &d0);
    rasBindTexture(1, 0, RAS_LEVELS_ALL, &d1);
    // Unit 1 needs its own coordinates here, the shifted pair that makeStream stores after the
    // first.
    rasDeclareVertexField(RAS_FIELD_ST1, kScreenVertexSt1Offset, 1);
    rasSetTextureStage(0, RAS_TS_BLEND_UPSTREAM_BY_ALPHA);
    rasSetTextureStage(1, RAS_TS_TEXEL);
    rasSetColorStage(RAS_CC_TEXTURE, RAS_CC_VERTEX, RAS_CC_ADD_NOTHING);
    rasSetAlphaStage(RAS_AC_VERTEX);
    rasSetBlend(RAS_BLEND_DST_COLOR, RAS_BLEND_SRC_COLOR, RAS_BLEND_ZERO, RAS_BLEND_ZERO);
}

void BM_TorusStream(benchmark::State& state) {
    boardUp((int)state.range(0));
    auto base = makeTexels(8, true, 2), env = makeTexels(8, true, 3);
    setupTwoUnitPass(base, env);
    Stream s = makeStream(14.0f);
    // Cleared once, outside the timing. The blend gives 2 x source x destination, and 2 x 128 /
    // 255 is about 1, so a first layer over this grey keeps roughly its own colour.
    rasClear(0x00808080, 0, 0xFFFF);
    size_t quads = s.verts.size() / 4;
    for (auto _ : state) {
        for (size_t i = 0; i < quads; i++)
            rasDrawVertexBlock(RAS_TRIANGLE_STRIP, 4, &s.verts[i * 4], sizeof(V));
        rasPresent(0);
    }
    state.counters["triangles/s"] =
        benchmark::Counter((double)quads * 2, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["pixels/s"] =
        benchmark::Counter((double)s.pixels, benchmark::Counter::kIsIterationInvariantRate);
    boardDown();
}

// Many small Gouraud triangles (quads of 6 pixels), no texture: setup and traversal cost.
void BM_SmallTriangles(benchmark::State& state) {
    boardUp((int)state.range(0));
    rasSetColorStage(RAS_CC_VERTEX, RAS_CC_ONE, RAS_CC_ADD_NOTHING);
    rasSetBlend(RAS_BLEND_ONE, RAS_BLEND_ZERO, RAS_BLEND_ZERO, RAS_BLEND_ZERO);
    Stream s = makeStream(6.0f);
    // The multiplication wraps at 32 bits and scatters the indices, so neighbouring corners differ
    // and colour must be interpolated; index 1 gives 0xFF3779B1. The top byte stays 0xFF.
    for (size_t i = 0; i < s.verts.size(); i++)
        s.verts[i].color = 0xFF000000u | (uint32_t)i * 2654435761u;
    size_t quads = s.verts.size() / 4;
    for (auto _ : state) {
        // Inside the loop, so the clear is part of the measured time.
        rasClear(0, 0, 0xFFFF);
        for (size_t i = 0; i < quads; i++)
            rasDrawVertexBlock(RAS_TRIANGLE_STRIP, 4, &s.verts[i * 4], sizeof(V));
        rasPresent(0);
    }
    state.counters["triangles/s"] =
        benchmark::Counter((double)quads * 2, benchmark::Counter::kIsIterationInvariantRate);
    boardDown();
}

// The console: 80 x 40 glyph quads from the 128 x 64 alpha-8 font, point sampled,
// blended by texture alpha over the picture.
void BM_ConsoleGlyphs(benchmark::State& state) {
    boardUp((int)state.range(0));
    std::vector<uint8_t> font(128 * 64);
    // 7919 is not a multiple of 3, so exactly the texels whose index divides by 3 are opaque, a
    // third of the font.
    for (size_t i = 0; i < font.size(); i++) font[i] = (i * 7919) % 3 ? 0 : 255;
    TextureDesc d{7, 7, 1, RAS_TEXFMT_ALPHA_8, font.data()};
    rasUploadTexture(0, 0, RAS_LEVELS_ALL, &d);
    rasBindTexture(0, 0, RAS_LEVELS_ALL, &d);
    rasSetColorStage(RAS_CC_TEXTURE, RAS_CC_CONSTANT, RAS_CC_ADD_NOTHING);
    rasSetAlphaStage(RAS_AC_TEXTURE);
    rasSetTextureStage(0, RAS_TS_TEXEL);
    rasSetBlend(RAS_BLEND_SRC_ALPHA, RAS_BLEND_ONE_MINUS_SRC_ALPHA, RAS_BLEND_ONE, RAS_BLEND_ZERO);
    rasSetTextureFilter(0, RAS_FILTER_POINT, RAS_FILTER_POINT);
    rasSetMipMapMode(0, RAS_MIPMAP_OFF);
    rasSetDepthTest(RAS_CMP_ALWAYS);
    rasSetCulling(RAS_CULL_NONE);
    rasSetConstantColor(0xFF00007F);
    // Cells are 12.8 x 19.2 pixels and tile the screen exactly, which is why pixels/s below counts
    // the whole screen once.
    const float cw = kW / 80.0f, ch = kH / 40.0f;
    std::vector<V> glyphs;
    for (int r = 0; r < 40; r++)
        for (int c = 0; c < 80; c++) {
            // Cells cycle through 14 columns and 4 rows of the font: row 1, column 5 is cell 85,
            // giving u = 18 and v = 48. With q = 1 the coordinates need no scaling.
            float x = c * cw, y = r * ch, u = (float)((r * 80 + c) % 14) * 18,
                  v = (float)((r * 80 + c) / 14 % 4) * 24;
            glyphs.insert(glyphs.end(),
                          {V{x, y, 0, 1, u, v, 0, 0, 0}, V{x + cw, y, 0, 1, u + 18, v, 0, 0, 0},
                           V{x, y + ch, 0, 1, u, v + 24, 0, 0, 0},
                           V{x + cw, y + ch, 0, 1, u + 18, v + 24, 0, 0, 0}});
        }
    for (auto _ : state) {
        for (size_t i = 0; i < glyphs.size(); i += 4)
            rasDrawVertexBlock(RAS_TRIANGLE_STRIP, 4, &glyphs[i], sizeof(V));
        rasPresent(0);
    }
    state.counters["glyphs/s"] = benchmark::Counter((double)glyphs.size() / 4,
                                                    benchmark::Counter::kIsIterationInvariantRate);
    state.counters["pixels/s"] =
        benchmark::Counter((double)kW * kH, benchmark::Counter::kIsIterationInvariantRate);
    boardDown();
}

}  // namespace

// TESSRA_BENCH_ITERATIONS=n runs every case exactly n times: with valgrind --tool=callgrind
// that gives instruction counts that do not depend on the machine's load.
int main(int argc, char** argv) {
    const char* fixed = std::getenv("TESSRA_BENCH_ITERATIONS");
    // Unset, non-numeric, zero or negative values leave the library to choose the iteration count.
    int iterations = fixed ? std::atoi(fixed) : 0;
    struct Case {
        const char* name;
        void (*fn)(benchmark::State&);
    };
    const Case cases[] = {{"BM_FarPlaneQuad", BM_FarPlaneQuad},
                          {"BM_TorusStream", BM_TorusStream},
                          {"BM_SmallTriangles", BM_SmallTriangles},
                          {"BM_ConsoleGlyphs", BM_ConsoleGlyphs}};
    for (const Case& c : cases) {
        // The arguments 1 and 2 reach boardUp as the thread count. Wall time is used because the
        // main thread's processor time would leave out work done on other threads.
        auto* b = benchmark::RegisterBenchmark(c.name, c.fn)
                      ->Arg(1)
                      ->Arg(2)
                      ->UseRealTime()
                      ->Unit(benchmark::kMillisecond);
        if (iterations > 0) b->Iterations(iterations);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
