// frame_bench.cpp: frames per second of the real frame driver, with a per-stage split.
//
// Runs headless from the build tree (it needs data/): starts the device as the program
// does, loads the scene textures, then for each configuration draws a few warm-up frames
// and times frames for about a second of real time, without vsync. Usage:
//   bench/frame_bench [seconds-per-configuration]
// For profiling, FRAME_BENCH_CONFIG=<row index> runs only that row and
// FRAME_BENCH_FRAMES=<n> draws exactly n frames after the warm-up instead of timing.
// Prints one table row per configuration; the first rows are the targets. Then the
// scaling table: rows 0, 2 and 34 drawn on 1, 2, 4, ... threads up to the cores the
// process may use (its affinity mask or CPU quota), with the speed-up over one thread and
// the calling thread's serial time (what no worker overlaps). FRAME_BENCH_SCALING=0 leaves
// it out, =only prints it alone.
#include <sched.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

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
#include "tessra/ras_internal.h"
#include "tessra/ras_settings.h"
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

// Sets a row's scene up and draws its warm-up frames.
void applyRow(const Config& c) {
    gRenderMode = c.renderMode;
    gNumTmusUsed = c.units <= getNumTmus() ? c.units : getNumTmus();
    gBackgroundMode = c.background;
    gDetail = c.detail;
    gMeshMask = c.meshMask;
    gVsync = 0;
    buildTorus(gDetail, gDetail, gInnerRadius, 1.0f);
    buildSphere(gDetail, gDetail, gInnerRadius);
    for (int i = 0; i < 10; ++i) renderFrame();
}

// Frames for about that many seconds; returns frames/s.
double timeFrames(double seconds) {
    int frames = 0;
    auto start = std::chrono::steady_clock::now();
    double elapsed = 0;
    while (elapsed < seconds) {
        renderFrame();
        ++frames;
        elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    return frames / elapsed;
}

// The affinity mask as ranges of cores: "0-7,9".
void maskText(char* out, size_t size) {
    cpu_set_t set;
    out[0] = '\0';
    if (sched_getaffinity(0, sizeof set, &set) != 0) return;
    size_t n = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE && n < size; cpu++) {
        if (!CPU_ISSET(cpu, &set)) continue;
        int last = cpu;
        while (last + 1 < CPU_SETSIZE && CPU_ISSET(last + 1, &set)) last++;
        n += static_cast<size_t>(
            last > cpu ? std::snprintf(out + n, size - n, "%s%d-%d", n ? "," : "", cpu, last)
                       : std::snprintf(out + n, size - n, "%s%d", n ? "," : "", cpu));
        cpu = last;
    }
}

void scalingTable(double seconds) {
    const tessra::CoreLimit limit = tessra::usableCores();
    char mask[256];
    maskText(mask, sizeof mask);
    std::printf("\nscaling: %d cores in the machine, affinity mask %s (%d cores)", limit.machine,
                mask, limit.mask);
    if (limit.quota > 0) std::printf(", CPU quota %d cores", limit.quota);
    std::printf(": up to %d threads\n", limit.cores);
    std::vector<int> counts;
    for (int t = 1; t < limit.cores; t *= 2) counts.push_back(t);
    counts.push_back(limit.cores);
    std::printf("%-4s %-10s %7s %9s %8s %10s\n", "row", "size", "threads", "frames/s", "speed-up",
                "serial ms");
    const int initial = tessra::gBoard.threads;
    for (int row : {0, 2, 34}) {
        const Config& c = kConfigs[row];
        if (c.resolution != gCurrentResolutionCode && !openAt(c.resolution)) continue;
        double one = 0;
        for (int threads : counts) {
            tessra::setThreadCount(threads);
            applyRow(c);
            const double fps = timeFrames(seconds);
            if (threads == 1) one = fps;
            // The serial time of the same frames again, timed apart from the rate.
            constexpr int kSerialFrames = 60;
            tessra::setSerialTiming(1);
            auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < kSerialFrames; ++i) renderFrame();
            const double wall =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count();
            rasFinish();  // the last batch drawn before the sum is read
            const double serial = threads == 1 ? wall : tessra::serialNanos() / 1e6;
            tessra::setSerialTiming(0);
            char size[16];
            std::snprintf(size, sizeof size, "%dx%d", gScreenWidth, gScreenHeight);
            std::printf("%-4d %-10s %7d %9.1f %7.2fx %10.3f\n", row, size, threads, fps,
                        one > 0 ? fps / one : 0.0, serial / kSerialFrames);
            std::fflush(stdout);
        }
    }
    tessra::setThreadCount(initial);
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
    const char* onlyText = std::getenv("FRAME_BENCH_CONFIG");
    const char* framesText = std::getenv("FRAME_BENCH_FRAMES");
    const char* scalingText = std::getenv("FRAME_BENCH_SCALING");
    int only = onlyText ? std::atoi(onlyText) : -1;
    int fixedFrames = framesText ? std::atoi(framesText) : 0;
    const bool scalingOnly = scalingText && std::strcmp(scalingText, "only") == 0;
    const bool scaling =
        scalingOnly || (only < 0 && fixedFrames == 0 && !(scalingText && scalingText[0] == '0'));
    if (!scalingOnly)
        std::printf("%-10s %4s %5s %2s %6s %6s %9s %8s %8s %8s %8s %8s  %s\n", "size", "mode",
                    "units", "bg", "detail", "mesh", "frames/s", "bg us", "shade us", "pass us",
                    "ovl us", "pres us", "");
    int row = -1;
    for (const Config& c : kConfigs) {
        if (scalingOnly) break;
        ++row;
        if (only >= 0 && row != only) continue;
        if (c.resolution != gCurrentResolutionCode && !openAt(c.resolution)) {
            std::printf("resolution %d does not open\n", c.resolution);
            continue;
        }
        applyRow(c);
        if (fixedFrames > 0) {
            for (int i = 0; i < fixedFrames; ++i) renderFrame();
            std::printf("row %d: %d frames drawn\n", row, fixedFrames);
            continue;
        }

        const double fps = timeFrames(seconds);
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
                    gNumTmusUsed, c.background, c.detail, meshName(c.meshMask), fps,
                    sum.backgroundMicros / kSplitFrames, shadeMicros, passMicros,
                    sum.overlaysMicros / kSplitFrames, sum.presentMicros / kSplitFrames, c.note);
        std::fflush(stdout);
    }
    if (scaling) scalingTable(seconds);
    releaseSceneTextures();
    consoleFree();
    rasCloseSurface(gSurface);
    deviceShutdown();
    destroyWindow(gWindow);
    platformStop();
    return 0;
}
