// frame_bench.cpp: frames per second of the real frame driver, with a per-stage split.
//
// Runs headless from the build tree (it needs data/): starts the device as the program
// does, loads the scene textures, then for each configuration draws a few warm-up frames
// and times frames for about a second of real time, without vsync. Usage:
//   bench/frame_bench [seconds-per-configuration]
// For profiling, FRAME_BENCH_CONFIG=<row index> runs only that row and
// FRAME_BENCH_FRAMES=<n> draws exactly n frames after the warm-up instead of timing.
// Prints one table row per configuration; the first rows are the targets.
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "app/app_state.h"
#include "app/frame.h"
#include "console/console.h"
#include "device/device.h"
#include "math/cpu.h"
#include "math/light.h"
#include "math/trackball.h"
#include "platform/platform.h"
#include "platform/window.h"
#include "render/mesh.h"
#include "render/shade.h"
#include "texture/scene_textures.h"

namespace {

struct Config {
    int resolution;  // RAS_RES_*, or a size of its own (--size)
    int renderMode;
    int units;
    int background;
    int detail;
    int meshMask;
    const char* note;
};

const Config kConfigs[] = {
    // The targets.
    {RAS_RES_1024x768, 3, 1, 1, 50, 1, "target >= 300"},
    {RAS_RES_1600x1200, 3, 1, 1, 50, 1, "target >= 150"},
    {RAS_RES_1024x768, 3, 2, 0, 50, 1, "start-up default, target >= 500"},
    // Resolutions, modes and units.
    {RAS_RES_640x480, 0, 1, 0, 50, 1, ""},
    {RAS_RES_640x480, 1, 1, 0, 50, 1, ""},
    {RAS_RES_640x480, 2, 1, 0, 50, 1, ""},
    {RAS_RES_640x480, 3, 1, 0, 50, 1, ""},
    {RAS_RES_640x480, 0, 2, 0, 50, 1, ""},
    {RAS_RES_640x480, 1, 2, 0, 50, 1, ""},
    {RAS_RES_640x480, 2, 2, 0, 50, 1, ""},
    {RAS_RES_640x480, 3, 2, 0, 50, 1, ""},
    {RAS_RES_1024x768, 0, 1, 0, 50, 1, ""},
    {RAS_RES_1024x768, 1, 1, 0, 50, 1, ""},
    {RAS_RES_1024x768, 2, 1, 0, 50, 1, ""},
    {RAS_RES_1024x768, 3, 1, 0, 50, 1, ""},
    {RAS_RES_1024x768, 0, 2, 0, 50, 1, ""},
    {RAS_RES_1024x768, 1, 2, 0, 50, 1, ""},
    {RAS_RES_1024x768, 2, 2, 0, 50, 1, ""},
    {RAS_RES_1600x1200, 0, 1, 0, 50, 1, ""},
    {RAS_RES_1600x1200, 3, 1, 0, 50, 1, ""},
    {RAS_RES_1600x1200, 0, 2, 0, 50, 1, ""},
    {RAS_RES_1600x1200, 3, 2, 0, 50, 1, ""},
    // Background modes.
    {RAS_RES_1024x768, 3, 2, 1, 50, 1, ""},
    {RAS_RES_1024x768, 3, 2, 2, 50, 1, ""},
    {RAS_RES_1024x768, 3, 1, 2, 50, 1, ""},
    // Detail and meshes.
    {RAS_RES_1024x768, 3, 2, 0, 100, 1, ""},
    {RAS_RES_1024x768, 3, 1, 0, 100, 1, ""},
    {RAS_RES_1024x768, 3, 2, 0, 50, 2, ""},
    {RAS_RES_1024x768, 3, 2, 0, 50, 3, ""},
    {RAS_RES_1024x768, 3, 1, 0, 50, 3, ""},
    {RAS_RES_1024x768, 3, 2, 0, 100, 3, ""},
    {RAS_RES_1024x768, 3, 1, 0, 100, 3, ""},
    // Today's displays (--size, --native): the start-up scene, and with the background.
    {rasResolutionOfSize(1920, 1080), 3, 2, 0, 50, 1, "start-up default"},
    {rasResolutionOfSize(1920, 1080), 3, 1, 1, 50, 1, ""},
    {rasResolutionOfSize(3840, 2160), 3, 2, 0, 50, 1, "start-up default"},
    {rasResolutionOfSize(3840, 2160), 3, 1, 1, 50, 1, ""},
};

const char* meshName(int mask) {
    return mask == 1 ? "torus" : mask == 2 ? "sphere" : "both";
}

// Opens the surface at a resolution and puts back what a new surface needs, as the
// resolution toggle does.
int openAt(int resolution) {
    if (gSurface) rasCloseSurface(gSurface);
    int width = 0, height = 0;
    rasResolutionSize(resolution, &width, &height);
    gSurface = openSurface(gWindow, resolution, RAS_REFRESH_NONE);
    if (!gSurface) return 0;
    gResolutionCode = gCurrentResolutionCode = resolution;
    gScreenWidth = width;
    gScreenHeight = height;
    gSurfaceWidth = static_cast<float>(width);
    gSurfaceHeight = static_cast<float>(height);
    applyRenderDefaults();
    consoleInit(0, 0, 1, 1, gSurfaceWidth, gSurfaceHeight, 80, 40, kConsoleColor);
    uploadSceneTextures();
    return 1;
}

int startScene() {
    CpuFeatures cpu;
    probeCpu(cpu);
    selectLightingRoutines(cpu);
    installProjection(cpu);
    applyProgramStartDefaults();
    gWindow = createAppWindow("Orvan", 0, 0, 100, 100, 0);
    if (!gWindow || !deviceInit()) return 0;
    if (!openAt(RAS_RES_1024x768) || !deviceSetup()) return 0;
    applyRenderDefaults();
    applyAfterIntroDefaults();
    trackballReset(gObjectTrackball);
    gObjectTrackball.angleX = 0.52359897f;
    gObjectTrackball.angleY = 0.17453299f;
    gObjectTrackball.mode = TRACKBALL_XY;
    trackballReset(gLightTrackball);
    consoleInit(0, 0, 1, 1, gSurfaceWidth, gSurfaceHeight, 80, 40, kConsoleColor);
    return loadSceneTextures();
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = argc > 1 ? std::atof(argv[1]) : 1.0;
    if (seconds <= 0) seconds = 1.0;
    int platformArgc = 2;
    char name[] = "frame_bench";
    char headless[] = "--headless";
    char* platformArgv[] = {name, headless, nullptr};
    if (!platformStart(&platformArgc, platformArgv)) return 1;
    if (!startScene()) {
        std::fprintf(stderr,
                     "frame_bench: cannot start the scene (run it from the build "
                     "directory, beside data/)\n");
        return 1;
    }
    std::printf("%-10s %4s %5s %2s %6s %6s %9s %8s %8s %8s %8s %8s  %s\n", "size", "mode", "units",
                "bg", "detail", "mesh", "frames/s", "bg us", "shade us", "pass us", "ovl us",
                "pres us", "");
    const char* onlyText = std::getenv("FRAME_BENCH_CONFIG");
    const char* framesText = std::getenv("FRAME_BENCH_FRAMES");
    int only = onlyText ? std::atoi(onlyText) : -1;
    int fixedFrames = framesText ? std::atoi(framesText) : 0;
    int row = -1;
    for (const Config& c : kConfigs) {
        ++row;
        if (only >= 0 && row != only) continue;
        if (c.resolution != gCurrentResolutionCode && !openAt(c.resolution)) {
            std::printf("resolution %d does not open\n", c.resolution);
            continue;
        }
        gRenderMode = c.renderMode;
        gNumTmusUsed = c.units <= getNumTmus() ? c.units : getNumTmus();
        gBackgroundMode = c.background;
        gDetail = c.detail;
        gMeshMask = c.meshMask;
        gVsync = 0;
        buildTorus(gDetail, gDetail, gInnerRadius, 1.0f);
        buildSphere(gDetail, gDetail, gInnerRadius);
        for (int i = 0; i < 10; ++i) renderFrame();
        if (fixedFrames > 0) {
            for (int i = 0; i < fixedFrames; ++i) renderFrame();
            std::printf("row %d: %d frames drawn\n", row, fixedFrames);
            continue;
        }

        int frames = 0;
        auto start = std::chrono::steady_clock::now();
        double elapsed = 0;
        while (elapsed < seconds) {
            renderFrame();
            ++frames;
            elapsed =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
        // The split: the same frames again, each stage drawn to the end before the next.
        FrameStages sum{};
        constexpr int kSplitFrames = 30;
        gTimeFrameStages = 1;
        for (int i = 0; i < kSplitFrames; ++i) {
            renderFrame();
            sum.backgroundMicros += gFrameStages.backgroundMicros;
            sum.passesMicros += gFrameStages.passesMicros;
            sum.overlaysMicros += gFrameStages.overlaysMicros;
            sum.presentMicros += gFrameStages.presentMicros;
        }
        gTimeFrameStages = 0;
        // Shading runs inside the passes; time it alone to split it out.
        auto shadeStart = std::chrono::steady_clock::now();
        constexpr int kShadeRuns = 20;
        for (int i = 0; i < kShadeRuns; ++i) {
            if (gMeshMask & 1) shadeMesh(gDetail, gDetail, 1, gRenderMode == 0);
            if (gMeshMask & 2) shadeMesh(gDetail, gDetail, 0, gRenderMode == 0);
        }
        unsigned shadeMicros = static_cast<unsigned>(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - shadeStart)
                .count() /
            kShadeRuns);
        unsigned passMicros = sum.passesMicros / kSplitFrames;
        passMicros = passMicros > shadeMicros ? passMicros - shadeMicros : 0;
        char size[16];
        std::snprintf(size, sizeof size, "%dx%d", gScreenWidth, gScreenHeight);
        std::printf("%-10s %4d %5d %2d %6d %6s %9.1f %8u %8u %8u %8u %8u  %s\n", size, c.renderMode,
                    gNumTmusUsed, c.background, c.detail, meshName(c.meshMask), frames / elapsed,
                    sum.backgroundMicros / kSplitFrames, shadeMicros, passMicros,
                    sum.overlaysMicros / kSplitFrames, sum.presentMicros / kSplitFrames, c.note);
        std::fflush(stdout);
    }
    releaseSceneTextures();
    consoleFree();
    rasCloseSurface(gSurface);
    deviceShutdown();
    destroyWindow(gWindow);
    platformStop();
    return 0;
}
