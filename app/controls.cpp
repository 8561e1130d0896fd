// controls.cpp: the demonstration's key and mouse handling.
#include "app/controls.h"

#include <cstdlib>

#include "app/app_main.h"
#include "app/app_state.h"
#include "app/frame.h"
#include "capture/capture.h"
#include "console/console.h"
#include "device/device.h"
#include "math/trackball.h"
#include "render/mesh.h"
#include "tessra/tessra.h"
#include "texture/scene_textures.h"
#include "texture/texture_load.h"

namespace {

int withControl() {
    return gModifiers & MODIFIER_CONTROL;
}

void rebuildMeshes() {
    buildTorus(gDetail, gDetail, gInnerRadius, 1.0f);
    buildSphere(gDetail, gDetail, gInnerRadius);
}

// Key M: the main display mode or 640 x 480, the console and the scene's textures set up
// again at the new size. When the display does not follow, the program ends with its box.
void toggleResolution(WindowHandle window) {
    const ModeSwitch result = switchSurfaceMode(window, CAPTURE_FAILURE_STOPS);
    if (result != MODE_SWITCHED) {
        deviceShutdown();
        destroyWindow(window);
        appFail(result == MODE_SWITCH_NO_CAPTURE ? "couldn't setup screen capture rect"
                                                 : "couldn't open tessra window",
                kModeSwitchFailedStatus);
        return;
    }
    consoleInit(0.0f, 0.0f, 1.0f, 1.0f, gSurfaceWidth, gSurfaceHeight, 80, 40, kConsoleColor);
    // Textures placed before the surface was reopened get their texels again.
    uploadSceneTextures();
}

// The chromatic weight lives in the environment map's alpha nibble on two units; the
// complement of the truncated value has the same top four bits as 255 - gChromatic.
void stepChromatic() {
    gChromatic = withControl() ? clampf(gChromatic - 1.0f, 0.0f, 255.0f)
                               : clampf(gChromatic + 1.0f, 0.0f, 255.0f);
    if (getNumTmus() > 1) setAlphaNibble(gEnvMap, 255 - static_cast<int>(gChromatic));
}

void keyDown(WindowHandle window, unsigned key) {
    switch (key) {
        case VK_SHIFT:
            gModifiers |= MODIFIER_SHIFT;
            break;
        case VK_CONTROL:
            gModifiers |= MODIFIER_CONTROL;
            break;
        case VK_ESCAPE:
            postMessage(window, MSG_CLOSE, 0, 0);
            break;
        case VK_OEM_PLUS:
            gDetail = gDetail + 1 > 100 ? 100 : gDetail + 1;
            rebuildMeshes();
            break;
        case VK_OEM_MINUS:
            gDetail = gDetail - 1 < 4 ? 4 : gDetail - 1;
            rebuildMeshes();
            break;
        case VK_PRIOR:
            gInnerRadius = clampf(gInnerRadius - 0.01f, 0.0f, 1.0f);
            rebuildMeshes();
            break;
        case VK_NEXT:
            gInnerRadius = clampf(gInnerRadius + 0.01f, 0.0f, 1.0f);
            rebuildMeshes();
            break;
        case 'B':
            gSpecialBlend = !gSpecialBlend;
            break;
        case 'C':
            stepChromatic();
            break;
        case 'D':
            gBumpDepth = withControl() ? clampf(gBumpDepth - 0.1f, 0.0f, 10.0f)
                                       : clampf(gBumpDepth + 0.1f, 0.0f, 10.0f);
            break;
        case 'E':
            gExcessAlpha = withControl() ? clampf(gExcessAlpha - 1.0f, 0.0f, 128.0f)
                                         : clampf(gExcessAlpha + 1.0f, 0.0f, 128.0f);
            break;
        case 'G':
            gBackgroundMode = (gBackgroundMode + 1) % 3;
            break;
        case 'H':
        case VK_F1:
            gShowHelp = !gShowHelp;
            break;
        case 'I':
            gInfoLevel = (gInfoLevel + 1) % 3;
            break;
        case 'M':
            toggleResolution(window);
            break;
        case 'N':
            gShowNormals = !gShowNormals;
            break;
        case 'O':
            gActiveTrackball =
                gActiveTrackball == &gObjectTrackball ? &gLightTrackball : &gObjectTrackball;
            break;
        case 'P':
            gRenderMode = (gRenderMode + 1) % 4;
            break;
        case 'Q':
            gMeshMask = gMeshMask % 3 + 1;  // 1, 2, 3, 1: torus, sphere, both
            rebuildMeshes();
            break;
        case 'R':
            trackballReset(*gActiveTrackball);
            break;
        case 'T':
            gBumpMapIndex = withControl() ? (gBumpMapIndex + 5) % 6 : (gBumpMapIndex + 1) % 6;
            gBumpDepth = gBumpDepthDefaults[gBumpMapIndex];
            break;
        case 'U':
            switchUnitsUsed();
            break;
        case 'V':
            gVsync = !gVsync;
            break;
        case 'W':
            gWireframe = !gWireframe;
            break;
        default:
            break;
    }
}

void keyUp(unsigned key) {
    switch (key) {
        case VK_RETURN:
            gCapturesLeft = gCapturesRequested;
            break;
        case VK_SHIFT:
            gModifiers &= ~MODIFIER_SHIFT;
            break;
        case VK_CONTROL:
            gModifiers &= ~MODIFIER_CONTROL;
            break;
        default:
            break;
    }
}

void buttonDown(WindowHandle window, uint8_t button, int x, int y) {
    setMouseCapture(window);
    gMouseButtons |= button;
    gMouseX = gPrevMouseX = gSampledMouseX = x;
    gMouseY = gPrevMouseY = gSampledMouseY = y;
}

// The movement since the main loop's last 50 ms sample becomes the pending rotation, so
// the object keeps spinning at that rate; no movement since the sample stops it.
void throwTrackball(int x, int y) {
    if (std::abs(x - gSampledMouseX) + std::abs(y - gSampledMouseY) != 0) {
        trackballDrag(*gActiveTrackball, x, y, gSampledMouseX, gSampledMouseY, gModifiers,
                      gSurfaceWidth * 0.5f, gSurfaceHeight * 0.5f);
    } else {
        gActiveTrackball->angleX = gActiveTrackball->angleY = gActiveTrackball->angleZ = 0.0f;
        gActiveTrackball->mode = TRACKBALL_AT_REST;
    }
}

}  // namespace

LRESULT mainWindowProc(WindowHandle window, unsigned message, WPARAM wParam, LPARAM lParam) {
    int x = pointParamX(lParam);
    int y = pointParamY(lParam);
    switch (message) {
        case MSG_KEYDOWN:
            keyDown(window, static_cast<unsigned>(wParam));
            return 0;
        case MSG_KEYUP:
            keyUp(static_cast<unsigned>(wParam));
            return 0;
        case MSG_LBUTTONDOWN:
            buttonDown(window, MOUSE_LEFT, x, y);
            return 0;
        case MSG_RBUTTONDOWN:
            buttonDown(window, MOUSE_RIGHT, x, y);
            return 0;
        case MSG_MOUSEMOVE:
            gMouseX = x;
            gMouseY = y;
            return 0;
        case MSG_RBUTTONUP:
            releaseMouseCapture();
            gMouseButtons &= static_cast<uint8_t>(~MOUSE_RIGHT);
            gMouseX = x;
            gMouseY = y;
            return 0;
        case MSG_LBUTTONUP:
            releaseMouseCapture();
            gMouseButtons &= static_cast<uint8_t>(~MOUSE_LEFT);
            gMouseX = x;
            gMouseY = y;
            throwTrackball(x, y);
            return 0;
        default:
            return defaultWindowProc(window, message, wParam, lParam);
    }
}
