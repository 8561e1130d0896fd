// app_main.cpp: start-up, the intro and main loops, and the shutdown on the close message.
#include "app/app_main.h"

#include <cstdio>

#include "app/app_state.h"
#include "app/command_line.h"
#include "app/controls.h"
#include "app/frame.h"
#include "app/log_sinks.h"
#include "base/clock.h"
#include "base/fault.h"
#include "base/log.h"
#include "capture/capture.h"
#include "console/console.h"
#include "device/device.h"
#include "intro/intro.h"
#include "math/cpu.h"
#include "math/light.h"
#include "math/trackball.h"
#include "platform/platform.h"
#include "platform/window.h"
#include "render/mesh.h"
#include "render/shade.h"
#include "tessra/tessra.h"
#include "texture/scene_textures.h"
#include "texture/texture_cache.h"

namespace {

// The mouse position is sampled for the throw once more than this many ms have passed.
constexpr uint32_t kMouseSampleMillis = 50;

int gShutdownDone;

// A start-up failure: the box with the error icon, owned by the window with the focus.
int fail(const char* text, const char* caption = "Orvan") {
    messageBox(getFocusWindow(), text, caption, MB_OK | MB_ICONERROR);
    return -1;
}

// Says on stderr when a unit's texture memory is smaller than what needs `bytes` of it, and
// how much that needs (every unit has memory of one size).
void sayIfTextureMemoryShort(const char* what, uint64_t bytes) {
    const uint64_t have = textureMemoryBytes(0);
    if (have >= bytes) return;
    const unsigned long long needKb = (bytes + 1023) / 1024;
    std::fprintf(stderr,
                 "orvan: texture memory is too small for %s: it needs %llu KiB a unit "
                 "(TESSRA_TEXMEM_KB=%llu), the board has %llu KiB\n",
                 what, needKb, needKb, static_cast<unsigned long long>(have / 1024));
}

// How far start-up got: each stage's failure gives back what the stages before it made.
enum StartupStage {
    STAGE_WINDOW,   // the window is open
    STAGE_DEVICE,   // and the device started
    STAGE_CAPTURE,  // and the surface is open, the capture buffers asked for
    STAGE_SCENE,    // and the console and the scene's textures made
};

// Gives back what start-up made up to the stage, in reverse order, then fails with the box.
int failStartup(StartupStage reached, const char* text, const char* caption = "Orvan") {
    if (reached >= STAGE_SCENE) {
        releaseSceneTextures();
        consoleFree();
    }
    if (reached >= STAGE_CAPTURE) {
        if (gCapturesRequested != 0) captureRelease();
        rasCloseSurface(gSurface);
    }
    if (reached >= STAGE_DEVICE) deviceShutdown();
    destroyWindow(gWindow);
    return fail(text, caption);
}

void setAddressing(int mode) {
    rasSetTextureWrap(0, mode, mode);
    if (getNumTmus() >= 2) rasSetTextureWrap(1, mode, mode);
}

// The intro runs with its own window procedure until space or Escape. A close request
// ends it too and is kept for the main loop, whose shutdown then runs as after Escape (a
// close dispatched here would destroy the window while the intro went on drawing).
void runIntro() {
    setAppWindowProc(introWindowProc);
    setAddressing(RAS_CLAMP);
    if (!introInit()) {
        sayIfTextureMemoryShort("the intro", introTextureBytesNeeded());
        messageBox(getFocusWindow(), "couldn't initialize the intro, skipping...", "Orvan",
                   MB_OK | MB_ICONQUESTION);
        return;
    }
    while (gIntroRunning) {
        Message message;
        if (peekMessage(&message)) {
            if (message.message == MSG_CLOSE || message.message == MSG_QUIT) {
                postMessage(message.window, message.message, message.wParam, message.lParam);
                gIntroRunning = 0;
                break;
            }
            translateMessage(&message);
            dispatchMessage(&message);
        } else {
            introDrawFrame();
        }
    }
    introRelease();
}

void resetTrackballs() {
    trackballReset(gObjectTrackball);
    // The torus spins from the first frame: these many degrees a frame about x and y.
    gObjectTrackball.angleX = 0.52359897f;
    gObjectTrackball.angleY = 0.17453299f;
    gObjectTrackball.mode = TRACKBALL_XY;
    trackballReset(gLightTrackball);
    gActiveTrackball = &gObjectTrackball;
}

// Runs once, when the main loop takes the close message off the queue (or, should the
// window be destroyed without one, when the quit message arrives).
void shutdown() {
    if (gShutdownDone) return;
    gShutdownDone = 1;
    rasCloseSurface(gSurface);
    gSurface = 0;
    releaseSceneTextures();
    consoleFree();
    deviceShutdown();
}

int mainLoop() {
    for (;;) {
        const uint32_t now = clockMillis();
        if (now - gLastSampleTime > kMouseSampleMillis) {
            gLastSampleTime = now;
            gSampledMouseX = gMouseX;
            gSampledMouseY = gMouseY;
        }
        Message message;
        if (!peekMessage(&message)) {
            renderFrame();
            continue;
        }
        if (message.message == MSG_QUIT) {
            shutdown();
            if (gCapturesRequested != 0) captureRelease();
            return static_cast<int>(message.wParam);
        }
        if (message.message == MSG_CLOSE) shutdown();
        translateMessage(&message);
        dispatchMessage(&message);
    }
}

}  // namespace

int appMain(int argc, char** argv) {
    gShutdownDone = 0;
    gWindow = nullptr;
    gSurface = 0;

    CpuFeatures cpu;
    probeCpu(cpu);
    selectLightingRoutines(cpu);
    installProjection(cpu);

    logSetFile("error.txt");
    logEnableSink(LOG_SINK_FILE);
    installLogSinks();
    platformSetShotText(consoleWriteText);

    applyProgramStartDefaults();
    if (!parseCommandLine(argc, argv)) return 0;
    int width, height;
    if (platformSurfaceSize(&width, &height)) chooseSurfaceSize(width, height);

    // Pop-up window, pointer hidden and confined, maximised.
    gWindow = createAppWindow("Orvan", 0, 0, 100, 100, WIN_CLIP_CURSOR | WIN_MAXIMIZED);
    if (!gWindow) return fail("couldn't create a window");

    if (!deviceInit()) return failStartup(STAGE_WINDOW, "couldn't initialize tessra");
    frameStatsSay(rasQueryString(RAS_STRING_THREADS));
    gNumTmusUsed = getNumTmus();
    if (getNumTmus() == 1 && gRefreshCode == RAS_REFRESH_NONE) gRefreshCode = RAS_REFRESH_60;
    gAltResolutionCode = RAS_RES_640x480;
    gAltWidth = 640;
    gAltHeight = 480;

    if (gExplicitResolution) {
        gSurface = openSurface(gWindow, gResolutionCode, gRefreshCode);
        if (!gSurface) {
            char text[64];
            std::snprintf(text, sizeof text, "couldn't open display (%dx%d)", gScreenWidth,
                          gScreenHeight);
            return failStartup(STAGE_DEVICE, text);
        }
    } else {
        gSurface = openSurfaceAuto(gWindow, gRefreshCode, RAS_COLORFMT_ABGR, RAS_ORIGIN_UPPER_LEFT,
                                   &gResolutionCode, &gScreenWidth, &gScreenHeight);
        if (!gSurface) return failStartup(STAGE_DEVICE, "couldn't open display (640x480)");
    }
    gCurrentResolutionCode = gResolutionCode;
    gSurfaceWidth = static_cast<float>(gScreenWidth);
    gSurfaceHeight = static_cast<float>(gScreenHeight);

    if (!deviceSetup()) return failStartup(STAGE_DEVICE, "couldn't setup Tessra", "Dangerous");
    clipCursor(0, 0, static_cast<int>(gSurfaceWidth), static_cast<int>(gSurfaceHeight));

    if (gCapturesRequested != 0 &&
        (faultInjected("capture-setup") ||
         !captureSetup(0, 0, static_cast<int>(gSurfaceWidth), static_cast<int>(gSurfaceHeight)))) {
        return failStartup(STAGE_CAPTURE, "couldn't setup screen capture rect");
    }
    if (gCapturesRequested != 0) capturePrepareFolder(".");
    applyRenderDefaults();

    runIntro();

    consoleInit(0, 0, 1, 1, gSurfaceWidth, gSurfaceHeight, 80, 40, kConsoleColor);
    consoleClear();
    getCursorPos(&gMouseX, &gMouseY);
    setAppWindowProc(mainWindowProc);
    setAddressing(RAS_WRAP);

    applyAfterIntroDefaults();
    buildTorus(50, 50, 0.25f, 1);
    buildSphere(gDetail, gDetail, gInnerRadius);
    resetTrackballs();

    // Everything made so far goes back on a failure, textures and console included.
    if (!loadSceneTextures()) return failStartup(STAGE_SCENE, "failed to load textures");
    // Textures larger than the memory are left out of the picture (each is reported in
    // error.txt when first refused); say so once where a person sees it.
    sayIfTextureMemoryShort("the scene", sceneTextureBytesNeeded());
    return mainLoop();
}
