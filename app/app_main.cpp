// app_main.cpp: start-up, the intro's and the scene's loops taken a step at a time, and the
// shutdown on the close message.
#include "app/app_main.h"

#include <cstdio>
#include <string>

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
#include "texture/texture_load.h"

namespace {

// The mouse position is sampled for the throw once more than this many ms have passed.
constexpr uint32_t kMouseSampleMillis = 50;

// How far start-up got: each stage's failure gives back what the stages before it made.
enum StartupStage {
    STAGE_NONE,     // nothing made yet
    STAGE_WINDOW,   // the window is open
    STAGE_DEVICE,   // and the device started
    STAGE_CAPTURE,  // and the surface is open, the capture buffers asked for
    STAGE_SCENE,    // and the console and the scene's textures made
};

// What the next step does.
enum RunPhase {
    PHASE_COMMAND_LINE,  // reads the program's options, a prompt perhaps waiting
    PHASE_INTRO,         // the intro's loop
    PHASE_SCENE,         // the torus scene's loop
    PHASE_BOX,           // a box waits; then the run ends with `status`, or the scene starts
    PHASE_FINISHED,      // the run has ended with `status`
};

// The run under way: one a process.
struct Run {
    RunPhase phase;
    StartupStage reached;  // what the run holds
    int status;            // the exit status once the run ends
    int sceneAfterBox;     // PHASE_BOX: the scene starts once the box is answered
    int shutdownDone;
    CommandLineParse commandLine;
};
Run gRun;

AppStep goOn() {
    return AppStep{0, 0, 0, 0};
}

AppStep waitForBox() {
    return AppStep{0, 0, 0, 1};
}

// The run has ended with gRun.status: what every step returns from then on.
AppStep finished() {
    return AppStep{1, gRun.status, 0, 0};
}

AppStep finish(int status) {
    gRun.phase = PHASE_FINISHED;
    gRun.status = status;
    return finished();
}

// Shows the box; once it is answered the run ends with the status.
AppStep finishAfterBox(const char* text, const char* caption, unsigned flags, int status) {
    messageBoxBegin(getFocusWindow(), text, caption, flags);
    gRun.phase = PHASE_BOX;
    gRun.status = status;
    gRun.sceneAfterBox = 0;
    return goOn();
}

// A start-up failure: the box with the error icon, owned by the window with the focus.
AppStep fail(const char* text, const char* caption = "Orvan") {
    return finishAfterBox(text, caption, MB_OK | MB_ICONERROR, -1);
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

// Gives back what start-up made up to the stage, in reverse order.
void releaseUpTo(StartupStage reached) {
    if (reached >= STAGE_SCENE) {
        releaseSceneTextures();
        consoleFree();
    }
    if (reached >= STAGE_CAPTURE) {
        if (gCapturesRequested != 0) captureRelease();
        rasCloseSurface(gSurface);
    }
    if (reached >= STAGE_DEVICE) deviceShutdown();
    if (reached >= STAGE_WINDOW) destroyWindow(gWindow);
}

// Gives back what a run in the intro holds: the intro's images and prompt line, and all
// start-up made.
void releaseIntro() {
    introRelease();
    consoleFree();  // the intro's prompt line
    releaseUpTo(gRun.reached);
    gRun.reached = STAGE_NONE;
}

// Gives back what start-up made up to the stage, then fails with the box.
AppStep failStartup(StartupStage reached, const char* text, const char* caption = "Orvan") {
    releaseUpTo(reached);
    gRun.reached = STAGE_NONE;
    return fail(text, caption);
}

void setAddressing(int mode) {
    rasSetTextureWrap(0, mode, mode);
    if (getNumTmus() >= 2) rasSetTextureWrap(1, mode, mode);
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

// Runs once, when the scene's loop takes the close message off the queue (or, should the
// window be destroyed without one, when the quit message arrives).
void shutdown() {
    if (gRun.shutdownDone) return;
    gRun.shutdownDone = 1;
    rasCloseSurface(gSurface);
    gSurface = 0;
    releaseSceneTextures();
    consoleFree();
    deviceShutdown();
}

// The scene after the intro: console, meshes, trackballs and textures, then its loop.
AppStep startScene() {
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
    gRun.reached = STAGE_SCENE;
    // The box keeps the program's line first and says below it which file and why (a
    // person who started the program from a menu sees neither standard error nor
    // error.txt).
    if (!loadSceneTextures()) {
        const std::string text = "failed to load textures\n" + lastLoadFailure();
        return failStartup(STAGE_SCENE, text.c_str());
    }
    // Textures larger than the memory are left out of the picture (each is reported in
    // error.txt when first refused); say so once where a person sees it.
    sayIfTextureMemoryShort("the scene", sceneTextureBytesNeeded());
    gRun.phase = PHASE_SCENE;
    return goOn();
}

// The intro runs with its own window procedure until space or Escape; when it cannot be
// set up, its box is shown and the scene starts once the box is answered.
AppStep startIntro() {
    setAppWindowProc(introWindowProc);
    setAddressing(RAS_CLAMP);
    if (!introInit()) {
        sayIfTextureMemoryShort("the intro", introTextureBytesNeeded());
        messageBoxBegin(getFocusWindow(), "couldn't initialize the intro, skipping...", "Orvan",
                        MB_OK | MB_ICONQUESTION);
        gRun.phase = PHASE_BOX;
        gRun.sceneAfterBox = 1;
        return goOn();
    }
    gRun.phase = PHASE_INTRO;
    return goOn();
}

// Start-up once the options are read: the window, the device, the display surface, the
// capture buffers and the render defaults, then the intro.
AppStep startUp() {
    int width, height;
    if (platformSurfaceSize(&width, &height)) chooseSurfaceSize(width, height);

    // Pop-up window, pointer hidden and confined, maximised.
    gWindow = createAppWindow("Orvan", 0, 0, 100, 100, WIN_CLIP_CURSOR | WIN_MAXIMIZED);
    if (!gWindow) return fail("couldn't create a window");
    gRun.reached = STAGE_WINDOW;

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
    gRun.reached = STAGE_CAPTURE;
    applyRenderDefaults();
    return startIntro();
}

AppStep readCommandLine() {
    switch (commandLineStep(gRun.commandLine)) {
        case COMMAND_LINE_ASKING:
            return waitForBox();
        case COMMAND_LINE_CANCELLED:
            return finish(0);
        case COMMAND_LINE_DONE:
            break;
    }
    return startUp();
}

void sampleMouse() {
    const uint32_t now = clockMillis();
    if (now - gLastSampleTime > kMouseSampleMillis) {
        gLastSampleTime = now;
        gSampledMouseX = gMouseX;
        gSampledMouseY = gMouseY;
    }
}

// A message in the intro. A close request ends the intro too and is kept for the scene's
// loop, whose shutdown then runs as after Escape (a close dispatched here would destroy the
// window while the intro went on drawing).
AppStep introMessage(const Message& message) {
    if (message.message == MSG_CLOSE || message.message == MSG_QUIT) {
        postMessage(message.window, message.message, message.wParam, message.lParam);
        gIntroRunning = 0;
        return goOn();
    }
    translateMessage(&message);
    dispatchMessage(&message);
    // The display did not reopen after a switch of modes: the program ends here, having
    // given back what it holds (a web page goes on after the run).
    if (gIntroDisplayLost) {
        releaseIntro();
        return finish(kModeSwitchFailedStatus);
    }
    return goOn();
}

// A message in the scene: the quit message ends the run, after the shutdown.
AppStep sceneMessage(const Message& message) {
    if (message.message == MSG_QUIT) {
        shutdown();
        if (gCapturesRequested != 0) captureRelease();
        return finish(static_cast<int>(message.wParam));
    }
    if (message.message == MSG_CLOSE) shutdown();
    translateMessage(&message);
    dispatchMessage(&message);
    return goOn();
}

// One turn of the intro's or the scene's loop: the message waiting, or else a frame.
AppStep loopOnce() {
    if (gRun.phase == PHASE_INTRO && !gIntroRunning) {
        introRelease();
        return startScene();
    }
    if (gRun.phase == PHASE_SCENE) sampleMouse();
    Message message;
    if (peekMessage(&message)) {
        return gRun.phase == PHASE_INTRO ? introMessage(message) : sceneMessage(message);
    }
    if (gRun.phase == PHASE_INTRO) {
        introDrawFrame();
    } else {
        renderFrame();
    }
    return AppStep{0, 0, 1, 0};
}

}  // namespace

void appStart(int argc, char** argv) {
    gRun = Run{};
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
    commandLineBegin(gRun.commandLine, argc, argv);
}

void appFail(const char* text, int status) {
    releaseUpTo(gRun.reached);
    gRun.reached = STAGE_NONE;
    finishAfterBox(text, "Orvan", MB_OK | MB_ICONERROR, status);
}

AppStep appStep() {
    switch (gRun.phase) {
        case PHASE_COMMAND_LINE:
            return readCommandLine();
        case PHASE_INTRO:
        case PHASE_SCENE:
            return loopOnce();
        case PHASE_BOX:
            if (messageBoxAnswer() == 0) return waitForBox();
            return gRun.sceneAfterBox ? startScene() : finish(gRun.status);
        case PHASE_FINISHED:
            break;
    }
    return finished();
}

void appEnd() {
    switch (gRun.phase) {
        case PHASE_FINISHED:
            return;
        case PHASE_SCENE:
            // As after a close request and the quit message that follows it.
            shutdown();
            if (gCapturesRequested != 0) captureRelease();
            destroyWindow(gWindow);
            break;
        case PHASE_INTRO:
            releaseIntro();
            break;
        case PHASE_COMMAND_LINE:
        case PHASE_BOX:
            releaseUpTo(gRun.reached);
            break;
    }
    gRun.reached = STAGE_NONE;
    gRun.phase = PHASE_FINISHED;
}
