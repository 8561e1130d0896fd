// controls.cpp: the demonstration's key and mouse handling.
#include "app/controls.h"

#include <algorithm>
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
void setChromaticNibble() {
    if (getNumTmus() > 1) setAlphaNibble(gEnvMap, 255 - static_cast<int>(gChromatic));
}

// Steps the row's value one step up or down, held in its range.
void stepSceneValue(const SceneKey& row, bool up) {
    if (row.count) {
        const int step = static_cast<int>(row.step);
        *row.count = std::clamp(up ? *row.count + step : *row.count - step,
                                static_cast<int>(row.low), static_cast<int>(row.high));
    } else {
        *row.amount =
            clampf(up ? *row.amount + row.step : *row.amount - row.step, row.low, row.high);
    }
    if (row.changed) row.changed();
}

void keyDown(WindowHandle window, unsigned key) {
    if (const SceneKey* row = sceneKeyOf(key)) {
        stepSceneValue(*row, row->downKey ? key == row->key : !withControl());
        return;
    }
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
        case 'B':
            gSpecialBlend = !gSpecialBlend;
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

// The movement since the steps' last 50 ms sample becomes the pending rotation, so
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

// The help page gives each row's line its place (frame.cpp).
const SceneKey kSceneKeys[] = {
    {VK_OEM_PLUS, VK_OEM_MINUS,
     "equal/minus: increase/decrease detail level ---------------------- %d\n", &gDetail, nullptr,
     1, 4, 100, rebuildMeshes},
    {VK_NEXT, VK_PRIOR, "page up/page down: increase/decrease inner radius ---------------- %.2f\n",
     nullptr, &gInnerRadius, 0.01f, 0, 1, rebuildMeshes},
    {'C', 0, "C: increase chromatic (w/control: decrease chromatic) ------------ %.2f\n", nullptr,
     &gChromatic, 1, 0, 255, setChromaticNibble},
    {'D', 0, "D: increase bump depth (w/control: decrease bump depth) ---------- %.2f\n", nullptr,
     &gBumpDepth, 0.1f, 0, 10, nullptr},
    {'E', 0, "E: increase excess alpha (w/control: decrease excess alpha) ------ %.2f\n", nullptr,
     &gExcessAlpha, 1, 0, 128, nullptr},
};

const SceneKey* sceneKeyOf(unsigned key) {
    for (const SceneKey& row : kSceneKeys) {
        if (key == row.key || (row.downKey && key == row.downKey)) return &row;
    }
    return nullptr;
}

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
