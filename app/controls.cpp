// controls.cpp: the demonstration's key and mouse handling, and the help page of its keys.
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

// A key that steps a value, one row each: keyDown steps the value by the row, and the
// help page prints the row's line with the value.
struct SceneKey {
    unsigned key;       // steps the value up
    unsigned downKey;   // steps it down; 0: `key` with Control does
    const char* help;   // the help page's line, with one conversion for the value
    const char* usage;  // the line of --help
    int* count;         // the value when it is a whole number,
    float* amount;      // or else this one
    float step;         // by this much a press,
    float low, high;    // and held in this range
    void (*changed)();  // what must follow a change (meshes built again), or null
};

// Turns window messages into changes of shared state that the frame code reads later: key presses
// adjust settings, button and move messages record pointer positions, and a left release leaves a
// spin on the active trackball. Changes of detail, inner radius or mesh choice also rebuild the
// meshes at once. Control is tracked as a modifier bit from its own press and release, and
// reverses the direction of several stepping keys. The display-mode switch does its work
// immediately, closing and reopening the surface, and ends the process if that fails.
int withControl() {
    return gModifiers & MODIFIER_CONTROL;
}

// Reads the shared shape settings, so a key handler must store its new value before calling this.
void rebuildMeshes() {
    buildTorus(gDetail, gDetail, gInnerRadius, 1.0f);
    buildSphere(gDetail, gDetail, gInnerRadius);
}

// Key M: the main display mode or 640 x 480, the console and the scene's textures set up
// again at the new size. When the display does not follow, the program ends with its box.
void toggleResolution(WindowHandle window) {
    const ModeSwitch result = switchSurfaceMode(window, CAPTURE_FAILURE_STOPS);
    if (result != MODE_SWITCHED) {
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

// The rows; the help page below gives each row's line its place.
constexpr SceneKey kSceneKeys[] = {
    {VK_OEM_PLUS, VK_OEM_MINUS,
     "equal/minus: increase/decrease detail level ---------------------- %d\n",
     "  = and -           more or less detail\n", &gDetail, nullptr, 1, 4, 100, rebuildMeshes},
    {VK_NEXT, VK_PRIOR, "page up/page down: increase/decrease inner radius ---------------- %.2f\n",
     "  Page Up, Page Down  smaller or larger inner radius\n", nullptr, &gInnerRadius, 0.01f, 0, 1,
     rebuildMeshes},
    {'C', 0, "C: increase chromatic (w/control: decrease chromatic) ------------ %.2f\n",
     "  C                 more chromatic (environment map)\n", nullptr, &gChromatic, 1, 0, 255,
     setChromaticNibble},
    {'D', 0, "D: increase bump depth (w/control: decrease bump depth) ---------- %.2f\n",
     "  D                 deeper bumps\n", nullptr, &gBumpDepth, 0.1f, 0, 10, nullptr},
    {'E', 0, "E: increase excess alpha (w/control: decrease excess alpha) ------ %.2f\n",
     "  E                 more excess alpha\n", nullptr, &gExcessAlpha, 1, 0, 128, nullptr},
};

const SceneKey* sceneKeyOf(unsigned key) {
    for (const SceneKey& row : kSceneKeys) {
        if (key == row.key || (row.downKey && key == row.downKey)) return &row;
    }
    return nullptr;
}

void showSpecialBlend(const char* format) {
    consolePrintf(format, onOff(gSpecialBlend));
}
void showDisplayModes(const char* format) {
    consolePrintf(format, gAltWidth, gAltHeight, gScreenWidth, gScreenHeight);
}
void showUnits(const char* format) {
    consolePrintf(format, getNumTmus() == 1 ? "disabled" : "enabled");
}

// A part of the help page: text; or a format that `show` prints with its values; or the
// line of the row of a key that steps a value, with that value.
struct HelpLines {
    const char* text;
    void (*show)(const char* format);
    unsigned key;
};
constexpr HelpLines lines(const char* text) {
    return {text, nullptr, 0};
}
constexpr HelpLines shown(const char* format, void (*show)(const char* format)) {
    return {format, show, 0};
}
constexpr HelpLines stepped(unsigned key) {
    return {nullptr, nullptr, key};
}

// The help page; its first three lines are empty so that it starts below the statistics
// lines.
constexpr HelpLines kHelpPage[] = {
    lines("\n\n\n"
          "left mouse: rotation about x and y axes\n"
          "left mouse w/shift: rotation about z-axis)\n"
          "right mouse: scaling\n"),
    stepped(VK_OEM_PLUS),
    stepped(VK_NEXT),
    shown("B: toggle special blending (%s)\n", showSpecialBlend),
    stepped('C'),
    stepped('D'),
    stepped('E'),
    lines("G: toggle background display\n"
          "I: toggle extra info display\n"
          "H/F1: toggle help menu\n"),
    shown("M: toggle resolution (%d x %d / %d x %d)\n", showDisplayModes),
    lines("N: toggle display of normals\n"
          "O: toggle object being rotated (torus / light)\n"
          "P: toggle render mode\n"
          "R: reset the object orientation\n"
          "T: toggle texture used for bumpmapping\n"),
    shown("U: toggle num tmus used (%s)\n", showUnits),
    lines("V: toggle vsynch\n"
          "W: toggle wireframe\n"),
};

// The torus's keys in --help.
constexpr HelpLines kKeysUsage[] = {
    lines("Keys with the torus (Ctrl with C, D, E, T goes the other way):\n"
          "  Escape            end the program\n"
          "  H, F1             show or hide the help page, with the current values\n"
          "  Enter (release)   capture the next N frames (-screencapture N)\n"),
    stepped(VK_OEM_PLUS),
    stepped(VK_NEXT),
    lines("  B                 special blending on or off\n"),
    stepped('C'),
    stepped('D'),
    stepped('E'),
    lines("  G                 background: clear, picture, fading trails\n"
          "  I                 statistics: one line, two lines, none\n"
          "  M                 switch between the chosen mode and 640x480\n"
          "  N                 vertex normals on or off\n"
          "  O                 the mouse turns the torus or the light\n"
          "  P                 render mode: which of the base texture, environment map\n"
          "                    and bump map passes draw\n"
          "  Q                 torus, sphere, or both\n"
          "  R                 reset the orientation\n"
          "  T                 next bump map\n"
          "  U                 one or two texture units\n"
          "  V                 wait for the display's retrace on or off\n"
          "  W                 wireframe on or off\n"
          "  Left mouse        turn (with Shift: about the view axis); a flick leaves it\n"
          "                    spinning, a click without movement stops it\n"
          "  Right mouse       scale the torus (or brighten and dim the light)\n"),
};

// Every row has one place on the page, and every place a row.
template <size_t N>
constexpr bool placesEveryRowOnce(const HelpLines (&parts)[N]) {
    int rowPlaces = 0;
    for (const SceneKey& row : kSceneKeys) {
        int places = 0;
        for (const HelpLines& part : parts) places += !part.text && part.key == row.key;
        if (places != 1) return false;
        rowPlaces += places;
    }
    int stepped = 0;
    for (const HelpLines& part : parts) stepped += !part.text;
    return stepped == rowPlaces;
}
static_assert(placesEveryRowOnce(kHelpPage), "a key that steps a value is on the help page once");
static_assert(placesEveryRowOnce(kKeysUsage), "a key that steps a value is in --help once");

void printSteppedLine(const SceneKey& row) {
    if (row.count) {
        consolePrintf(row.help, *row.count);
    } else {
        consolePrintf(row.help, static_cast<double>(*row.amount));
    }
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
            // Only arms the capture; renderFrame takes the frames. Another release before they run
            // out starts the count again, and a request of 0 arms nothing.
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
    // Current, previous and sampled positions start out equal, so the first frame of a drag sees
    // no jump from the old position, and a click without movement counts as a stop in
    // throwTrackball.
    gMouseX = gPrevMouseX = gSampledMouseX = x;
    gMouseY = gPrevMouseY = gSampledMouseY = y;
}

// The movement since the steps' last 50 ms sample becomes the pending rotation, so
// the object keeps spinning at that rate; no movement since the sample stops it.
void throwTrackball(int x, int y) {
    // The sum is zero only when both differences are: a sample at (100, 100) and a release at
    // (103, 98) give 3 + 2 = 5, which is a throw.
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
    // Decoded for every message but meaningful only for the mouse cases; the key cases ignore both
    // values.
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
            // The complement is an int, so the cast narrows it to the mask's width: ~4 is -5,
            // which becomes 0xFB and clears only the right button's bit.
            gMouseButtons &= static_cast<uint8_t>(~MOUSE_RIGHT);
            gMouseX = x;
            gMouseY = y;
            return 0;
        case MSG_LBUTTONUP:
            releaseMouseCapture();
            gMouseButtons &= static_cast<uint8_t>(~MOUSE_LEFT);
            gMouseX = x;
            gMouseY = y;
            // Runs after the left bit is cleared, so applyMouse in the next frame does not drag
            // again and replace the spin set here.
            throwTrackball(x, y);
            return 0;
        default:
            // Close requests also end up here, after the main loop has already run its shutdown.
            return defaultWindowProc(window, message, wParam, lParam);
    }
}

const char* onOff(int on) {
    return on ? " on" : "off";
}

void writeHelpPage() {
    for (const HelpLines& part : kHelpPage) {
        if (part.show) {
            part.show(part.text);
        } else if (part.text) {
            consolePrintf("%s", part.text);
        } else if (const SceneKey* row = sceneKeyOf(part.key)) {
            printSteppedLine(*row);
        }
    }
}

void printSceneKeysUsage(std::FILE* out) {
    for (const HelpLines& part : kKeysUsage) {
        if (part.text) {
            std::fputs(part.text, out);
        } else if (const SceneKey* row = sceneKeyOf(part.key)) {
            std::fputs(row->usage, out);
        }
    }
}
