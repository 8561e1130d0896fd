// intro_bench.cpp: an intro frame, and the engraving pen on its own.
//
// Runs from the build directory (data/ must be there). The frame benchmarks present every
// frame, as the intro does; the pen benchmark engraves and re-sends rows without drawing.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "base/settings.h"
#include "device/device.h"
#include "intro/intro.h"
#include "tessra/tessra.h"

namespace {

bool openIntro() {
    static int state = 0;  // 0 not tried, 1 open, -1 failed
    if (state) return state > 0;
    state = -1;
    setenv("TESSRA_TMUS", "2", 1);
    if (!deviceInit()) return false;
    gSurface = openSurface(nullptr, RAS_RES_800x600, RAS_REFRESH_NONE);
    if (!gSurface) return false;
    gSurfaceWidth = 800.0f;
    gSurfaceHeight = 600.0f;
    if (!deviceSetup()) return false;
    applyRenderDefaults();
    for (int unit = 0; unit < 2; ++unit) rasSetTextureWrap(unit, RAS_CLAMP, RAS_CLAMP);
    if (!introInit()) {
        std::fprintf(stderr, "intro_bench: run it from the build directory (data/ missing)\n");
        return false;
    }
    state = 1;
    return true;
}

void introFrame(benchmark::State& state) {
    if (!openIntro()) {
        state.SkipWithError("no intro");
        return;
    }
    gNumTmusUsed = static_cast<int>(state.range(0));
    for (auto _ : state) introDrawFrame();
}
BENCHMARK(introFrame)->Arg(2)->Arg(1)->Unit(benchmark::kMillisecond);

void introPen(benchmark::State& state) {
    if (!openIntro()) {
        state.SkipWithError("no intro");
        return;
    }
    for (auto _ : state) introMovePen();
}
BENCHMARK(introPen)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
