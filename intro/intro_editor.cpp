// intro_editor.cpp: the intro's window procedure: ending the intro, toggles, captures and the
// point editor that shapes the engraving path.
#include <algorithm>

#include "base/log.h"
#include "base/settings.h"
#include "capture/capture.h"
#include "console/console.h"
#include "device/device.h"
#include "intro/intro.h"

namespace {

constexpr int kPickDistanceSquared = 100;  // a click picks points closer than 10 pixels

bool samePoint(int a, int b) {
    return gPoints[a][X] == gPoints[b][X] && gPoints[a][Y] == gPoints[b][Y];
}

void setPoint(int i, float x, float y) {
    gPoints[i][X] = x;
    gPoints[i][Y] = y;
}

float mouseX() {
    return static_cast<float>(gIntroMouseX);
}
float mouseY() {
    return static_cast<float>(gIntroMouseY);
}

// Moves the selected point to the mouse. When it sits exactly on a neighbour, the joint of
// two segments (the end of one and the start of the next), the neighbour goes along.
void moveSelectedPoint() {
    const int s = gSelectedPoint;
    if (s + 1 < gNumPoints && samePoint(s + 1, s)) {
        setPoint(s + 1, mouseX(), mouseY());
    } else if (s >= 2 && samePoint(s - 1, s)) {
        setPoint(s - 1, mouseX(), mouseY());
    }
    setPoint(s, mouseX(), mouseY());
}

// Entry gNumPoints is written even when the path is full; entry 999 is then overwritten
// by every further point and never becomes part of the path.
void appendPoint(float x, float y) {
    setPoint(gNumPoints, x, y);
    gNumPoints = std::min(gNumPoints + 1, kIntroMaxPoints);
}

// The nearest point closer than 10 pixels to the mouse, the lower index on a tie, or -1.
void pickPoint() {
    gSelectedPoint = -1;
    int best = kPickDistanceSquared;
    for (int i = 0; i < gNumPoints; ++i) {
        const float dx = gPoints[i][X] - mouseX(), dy = gPoints[i][Y] - mouseY();
        const float distance = dy * dy + dx * dx;
        // Far points drop out before the truncation: their squared distance may not fit an int.
        if (distance >= kPickDistanceSquared) continue;
        const int d = static_cast<int>(distance);
        if (d < best) {
            best = d;
            gSelectedPoint = i;
        }
    }
}

// Starts a new segment where the last one ends: its first handle mirrors the last handle,
// so the curve goes on smoothly. The author then clicks the segment's last two points.
void extendPath() {
    const int n = gNumPoints;
    if (n % 4 != 0 || n < 4 || n > 996) return;
    setPoint(n, gPoints[n - 1][X], gPoints[n - 1][Y]);
    setPoint(n + 1, gPoints[n - 1][X] - gPoints[n - 2][X] + gPoints[n][X],
             gPoints[n - 1][Y] - gPoints[n - 2][Y] + gPoints[n][Y]);
    gNumPoints = n + 2;
}

void printPath() {
    logPrintf("gNumPoints = %d;\n", gNumPoints);
    for (int i = 0; i < gNumPoints; ++i) {
        logPrintf("gPoints[%d][X] = %3.0f.0f;\n", i, static_cast<double>(gPoints[i][X]));
        logPrintf("gPoints[%d][Y] = %3.0f.0f;\n", i, static_cast<double>(gPoints[i][Y]));
    }
}

// Switches between the start-up display mode and 640 x 480, and sets the intro up again
// for the new size on the given window. Captures that cannot follow the new size fail and
// the intro goes on; losing the display altogether ends the intro and the program.
void toggleScreenSize(WindowHandle window) {
    gPenDistance = 0.0f;
    gPenPass = 0;
    if (switchSurfaceMode(window, CAPTURE_FAILURE_LOGGED) != MODE_SWITCHED) {
        gIntroRunning = 0;
        gIntroDisplayLost = 1;
        return;
    }
    introConsoleInit();

    introUploadImages();
    const int units = getNumTmus() > 1 ? 2 : 1;
    for (int unit = 0; unit < units; ++unit) {
        rasUploadTexture(unit, introSlotAddress(unit, 5), RAS_LEVELS_ALL, &gSpotTexture);
        rasSetTextureWrap(unit, RAS_CLAMP, RAS_CLAMP);  // the defaults had set wrapping
    }
    introResetPath();
}

void keyDown(WindowHandle window, unsigned key) {
    switch (key) {
        case VK_ESCAPE:
        case VK_SPACE:
            gIntroRunning = 0;
            break;
        case 'A':
            if (gIntroEditMode) extendPath();
            break;
        case 'D':
            if (gIntroEditMode) {
                gSelectedPoint = -1;
                gNumPoints = std::max(gNumPoints - 1, 0);
            }
            break;
        case 'E':
            gIntroEditMode = !gIntroEditMode;
            if (gIntroEditMode) {
                // The editor shows the clean images with the pen parked at the start.
                gPenDistance = 0.0f;
                gPenPass = 0;
                introUploadImages();
            }
            break;
        case 'M':
            toggleScreenSize(window);
            break;
        case 'P':
            if (gIntroEditMode) printPath();
            break;
        case 'R':
            if (gIntroEditMode) introResetPath();
            break;
        case 'U':
            switchUnitsUsed();
            break;
        default:
            break;
    }
}

void leftButtonDown(WindowHandle window, WPARAM keys, LPARAM lParam) {
    setMouseCapture(window);
    gIntroMouseX = pointParamX(lParam);
    gIntroMouseY = pointParamY(lParam);
    pickPoint();
    if (keys & MK_CONTROL) {
        if (gSelectedPoint != -1) moveSelectedPoint();
    } else if (keys & MK_SHIFT) {
        // A copy of an existing point lets a new segment begin exactly where one ends.
        if (gSelectedPoint != -1) {
            appendPoint(gPoints[gSelectedPoint][X], gPoints[gSelectedPoint][Y]);
        } else {
            appendPoint(mouseX(), mouseY());
        }
    } else {
        appendPoint(mouseX(), mouseY());
    }
}

}  // namespace

LRESULT introWindowProc(WindowHandle window, unsigned message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case MSG_KEYDOWN:
            keyDown(window, static_cast<unsigned>(wParam));
            return 0;
        case MSG_KEYUP:
            if (wParam == VK_RETURN) {
                gCapturesLeft = gCapturesRequested;
                return 0;
            }
            break;
        case MSG_MOUSEMOVE:
            gIntroMouseX = pointParamX(lParam);
            gIntroMouseY = pointParamY(lParam);
            if ((wParam & MK_LBUTTON) && (wParam & MK_CONTROL) && gSelectedPoint != -1) {
                moveSelectedPoint();
            }
            return 0;
        case MSG_LBUTTONDOWN:
            leftButtonDown(window, wParam, lParam);
            return 0;
        case MSG_LBUTTONUP:
            releaseMouseCapture();
            gSelectedPoint = -1;
            return 0;
        default:
            break;
    }
    return defaultWindowProc(window, message, wParam, lParam);
}
