// frame.cpp: the frame driver, in the fixed order a frame is drawn.
#include "app/frame.h"

#include <chrono>

#include "app/app_state.h"
#include "app/controls.h"
#include "base/clock.h"
#include "capture/capture.h"
#include "console/console.h"
#include "device/device.h"
#include "math/light.h"
#include "math/mat.h"
#include "math/trackball.h"
#include "render/overlays.h"
#include "render/passes.h"
#include "render/shade.h"
#include "tessra/tessra.h"
#include "texture/scene_textures.h"

int gPrevMouseX, gPrevMouseY;
float gFps;
FrameStages gFrameStages;
int gTimeFrameStages;

namespace {

int gFrameCount;         // frames in the current measurement
uint32_t gFrameTimeSum;  // milliseconds spent inside renderFrame in it

// Real time for the per-stage split; the frame rate itself uses the program's clock.
uint32_t microsSince(std::chrono::steady_clock::time_point& mark) {
    if (gTimeFrameStages) rasFinish();
    auto now = std::chrono::steady_clock::now();
    auto us = std::chrono::duration_cast<std::chrono::microseconds>(now - mark).count();
    mark = now;
    return static_cast<uint32_t>(us);
}

void drawBackgroundByMode(float w, float h) {
    switch (gBackgroundMode) {
        case 0:
            rasClear(0, 0, 0xFFFF);
            break;
        case 1:
            gTextureCaches[0]->bindTexture(gBackground);
            drawBackground(w, h);
            break;
        default:
            // Darkens the previous content of the back buffer instead of clearing it, so
            // moving objects leave trails.
            drawFade(w, h, 64);
            break;
    }
}

// Left drag turns the active trackball from this frame's mouse movement; right drag
// scales the object, or brightens and dims the light.
void applyMouse() {
    if (gMouseButtons & MOUSE_LEFT) {
        trackballDrag(*gActiveTrackball, gMouseX, gMouseY, gPrevMouseX, gPrevMouseY, gModifiers,
                      gSurfaceWidth * 0.5f, gSurfaceHeight * 0.5f);
    }
    if (gMouseButtons & MOUSE_RIGHT) {
        float dy = static_cast<float>(gPrevMouseY - gMouseY);  // positive when moved up
        if (gActiveTrackball == &gObjectTrackball) {
            gObjectTrackball.scale =
                clampf((dy * 0.025f + 1.0f) * gObjectTrackball.scale, 0.01f, 1.4f);
        } else {
            gSpecularLevel = clampf(gSpecularLevel + dy * 0.5f, 0.0f, 255.0f);
            float diffuse = 1.5f * gSpecularLevel;
            float ceiling = 255.0f - gAmbientLevel;
            gDiffuseLevel = diffuse < ceiling ? diffuse : ceiling;
        }
    }
    gPrevMouseX = gMouseX;
    gPrevMouseY = gMouseY;
}

// viewport . frustum . translation . rotation . scale: the object is scaled, turned,
// moved 2 units away from the eye, projected with a frustum spanning -1..1 in height at
// distance 1 (far plane at 11) and mapped onto the w x h surface.
void buildScreenTransform(float w, float h) {
    Mat4 scale, translate, viewport, frustum;
    float s = gObjectTrackball.scale;
    matScale(scale, s, s, s);
    matTranslate(translate, 0.0f, 0.0f, -2.0f);
    matViewport(viewport, 0.0f, w, 0.0f, h, 1.0f, 65536.0f);
    matFrustum(frustum, -w / h, w / h, -1.0f, 1.0f, 1.0f, 11.0f);
    matMultiply(gScreenTransform, viewport, frustum);
    matMultiply(gScreenTransform, gScreenTransform, translate);
    matMultiply(gScreenTransform, gScreenTransform, gObjectTrackball.rotation);
    matMultiply(gScreenTransform, gScreenTransform, scale);
}

void printStatistics(const PassCounts& counts, float w, float h) {
    if (gInfoLevel != 0) {
        consolePrintf("fps: %.2f, ppf: %6d/%-6d [%d x %d vsynch: %s]\n", static_cast<double>(gFps),
                      counts.polygons, gDetail * gDetail * 2 * counts.passes, static_cast<int>(w),
                      static_cast<int>(h), onOff(gVsync));
    }
    if (gInfoLevel == 2) {
        consolePrintf("tmus: %d, passes: %d (base texture: %s, environment map: %s, bumpmap: %s)",
                      gNumTmusUsed, counts.passes, onOff(gRenderMode != 1),
                      onOff(gRenderMode == 2 || gRenderMode == 3), onOff(gRenderMode & 1));
    }
}

// The capture holds background and objects but no console text and no pointer marker;
// a failed write still uses up one of the frames, and stays on the console for a while.
void captureIfArmed() {
    if (gCapturesLeft != 0 && captureFrame("scrn%.4d.tga")) {
        consolePrintf("\nscreen captured...%d more to go...\n", gCapturesLeft);
    }
    if (const char* notice = captureNotice()) consolePrintf("\n%s\n", notice);
}

void printHelpPage() {
    consoleClear();
    writeHelpPage();
    consoleSetColor(0xFF007F00);  // dark green
    consoleDraw();
}

// Only the time spent inside renderFrame counts, not the messages handled between frames.
void measureFrameRate(uint32_t t0) {
    gFrameTimeSum += clockMillis() - t0;
    gFrameCount += 1;
    if (gFrameTimeSum >= 1000) {
        gFps = static_cast<float>(gFrameCount) * 1000.0f / static_cast<float>(gFrameTimeSum);
        gFrameCount = 0;
        gFrameTimeSum = 0;
    }
}

}  // namespace

void renderFrame() {
    uint32_t t0 = clockMillis();
    auto mark = std::chrono::steady_clock::now();
    float w = gSurfaceWidth;
    float h = gSurfaceHeight;

    drawBackgroundByMode(w, h);
    gFrameStages.backgroundMicros = microsSince(mark);

    applyMouse();
    trackballStep(gObjectTrackball);
    trackballStep(gLightTrackball);

    // The light is turned only for this frame; the rest value is put back afterwards so
    // that the turn never accumulates.
    Vec4 restingLight = gLightVector;
    matTransform(gLightVector, gLightTrackball.rotation, restingLight);
    updateObjectLighting(gObjectTrackball.rotation, gLightVector);
    buildScreenTransform(w, h);
    PassCounts counts = composePasses();
    gLightVector = restingLight;
    gFrameStages.passesMicros = microsSince(mark);

    consoleClear();
    printStatistics(counts, w, h);
    captureIfArmed();
    consoleSetColor(kConsoleColor);
    consoleDraw();
    if (gShowHelp) printHelpPage();
    drawPointerMarker(gMouseX, gMouseY);
    gFrameStages.overlaysMicros = microsSince(mark);

    rasPresent(gVsync);
    gFrameStages.presentMicros = microsSince(mark);
    measureFrameRate(t0);
}
