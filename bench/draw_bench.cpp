// draw_bench.cpp: the drawing of one demonstration frame, piece by piece.
//
// Runs from the build directory (data/ must be there). Each iteration draws into the back
// buffer without presenting, so the figures are the drawing alone.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "base/settings.h"
#include "console/console.h"
#include "device/device.h"
#include "math/cpu.h"
#include "math/light.h"
#include "math/mat.h"
#include "math/trackball.h"
#include "render/mesh.h"
#include "render/overlays.h"
#include "render/passes.h"
#include "render/shade.h"
#include "tessra/tessra.h"
#include "texture/scene_textures.h"

namespace {

// Times parts of a frame separately against one shared scene, which the first benchmark to run
// opens and later ones reuse. Each benchmark asks openScene for it, prepares outside the timed
// loop, then draws and calls finish in every iteration. The settings are globals, so what one
// benchmark sets stays set for those after it.
constexpr int kWidth = 1024, kHeight = 768;

bool openScene() {
    static int state = 0;  // 0 not tried, 1 open, -1 failed
    if (state) return state > 0;
    // Marked as failed in advance, so any early return below makes later calls give up at once
    // instead of starting the device again.
    state = -1;
    setenv("TESSRA_TMUS", "2", 1);
    if (!deviceInit()) return false;
    gSurface = openSurface(nullptr, RAS_RES_1024x768, RAS_REFRESH_NONE);
    if (!gSurface) return false;
    gSurfaceWidth = kWidth;
    gSurfaceHeight = kHeight;
    if (!deviceSetup()) return false;
    applyRenderDefaults();
    installProjection(CpuFeatures{});
    applyProgramStartSettings();
    // Has to come before the meshes are built, since it sets the detail of 50 and the inner radius
    // of 0.25 that they take.
    applyAfterIntroSettings();
    if (!loadSceneTextures()) {
        std::fprintf(stderr, "draw_bench: run it from the build directory (data/ missing)\n");
        return false;
    }
    buildTorus(gDetail, gDetail, gInnerRadius, 1.0f);
    buildSphere(gDetail, gDetail, gInnerRadius);
    trackballReset(gObjectTrackball);
    Mat4 rx, ry;
    matRotation(rx, -0.9f, 1, 0, 0);
    matRotation(ry, 0.3f, 0, 1, 0);
    matMultiply(gObjectTrackball.rotation, ry, rx);
    updateObjectLighting(gObjectTrackball.rotation, gLightVector);
    // The cast keeps this from being an integer division: 1024 / 768 gives 1.333 here, not 1.
    const float aspect = static_cast<float>(kWidth) / kHeight;
    Mat4 viewport, frustum, translate, m;
    matViewport(viewport, 0, kWidth, 0, kHeight, 1, 65536);
    matFrustum(frustum, -aspect, aspect, -1, 1, 1, 11);
    matTranslate(translate, 0, 0, -2);
    matMultiply(m, viewport, frustum);
    matMultiply(m, m, translate);
    // The full product is viewport, frustum, translation, rotation, in that order. The rotation is
    // fixed, so every iteration draws the same pose.
    matMultiply(gScreenTransform, m, gObjectTrackball.rotation);
    state = 1;
    return true;
}

// The board draws on worker threads; reading a pixel back waits until the drawing is done,
// so that each iteration times finished work (in real time: the workers do it).
void finish() {
    uint16_t pixel;
    rasReadPixels(RAS_BUFFER_BACK, 0, 0, 1, 1, 2, &pixel);
}

// Arguments: texture units, render mode.
void BM_ComposePasses(benchmark::State& state) {
    if (!openScene()) {
        state.SkipWithError("no scene");
        return;
    }
    gNumTmusUsed = static_cast<int>(state.range(0));
    gRenderMode = static_cast<int>(state.range(1));
    int passes = 0, polygons = 0;
    for (auto _ : state) {
        // Resets colour and depth, so that each iteration's passes do not meet the depth values of
        // the one before. The clear is part of the measured time.
        rasClear(0, 0, 0xFFFF);
        const PassCounts counts = composePasses();
        // Overwritten, not summed: the counters report a single frame, whatever the number of
        // iterations.
        passes = counts.passes;
        polygons = counts.polygons;
        finish();
    }
    state.counters["passes"] = passes;
    state.counters["polygons"] = polygons;
}
// Two unit counts times four render modes make eight runs.
BENCHMARK(BM_ComposePasses)
    ->ArgsProduct({{1, 2}, {0, 1, 2, 3}})
    ->ArgNames({"units", "mode"})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_Background(benchmark::State& state) {
    if (!openScene()) {
        state.SkipWithError("no scene");
        return;
    }
    // Bound once, ahead of the loop, so the figure leaves out the cost of binding.
    gTextureCaches[0]->bindTexture(gBackground);
    for (auto _ : state) {
        drawBackground(kWidth, kHeight);
        finish();
    }
}
BENCHMARK(BM_Background)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_Fade(benchmark::State& state) {
    if (!openScene()) {
        state.SkipWithError("no scene");
        return;
    }
    // Nothing clears the buffer here, so each fade is drawn over what the last one left.
    for (auto _ : state) {
        drawFade(kWidth, kHeight, 64);
        finish();
    }
}
BENCHMARK(BM_Fade)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_PointerMarker(benchmark::State& state) {
    if (!openScene()) {
        state.SkipWithError("no scene");
        return;
    }
    for (auto _ : state) {
        drawPointerMarkerAt(500, 400, 512);
        finish();
    }
}
BENCHMARK(BM_PointerMarker)->UseRealTime()->Unit(benchmark::kMicrosecond);

// A full 80 x 40 console of text: 3200 quads.
void BM_ConsoleFullScreen(benchmark::State& state) {
    if (!openScene()) {
        state.SkipWithError("no scene");
        return;
    }
    unsetenv("ZQ_TESSRA_NO_FONT");
    consoleInit(0, 0, 1, 1, kWidth, kHeight, 80, 40, 0xFF00007F);
    // The text is printed once before timing, so the loop measures consoleDraw and not the
    // formatting.
    for (int row = 0; row < 40; ++row)
        consolePrintf(
            "%s", "THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG 0123456789 (ORVAN) [TESSRA] <=> #");
    for (auto _ : state) {
        consoleDraw();
        finish();
    }
}
BENCHMARK(BM_ConsoleFullScreen)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

// A filter on the command line may leave out any benchmark, because none relies on another having
// opened the scene.
BENCHMARK_MAIN();
