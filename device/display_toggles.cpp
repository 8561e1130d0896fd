// display_toggles.cpp: what keys M and U change on the display device, the same in the
// intro and in the torus scene.
#include "base/fault.h"
#include "base/log.h"
#include "base/settings.h"
#include "capture/capture.h"
#include "device/device.h"
#include "platform/window.h"

ModeSwitch switchSurfaceMode(void* window, CaptureFailure onCaptureFailure) {
    switchDisplayMode();
    const int w = static_cast<int>(gSurfaceWidth), h = static_cast<int>(gSurfaceHeight);
    clipCursor(0, 0, w, h);
    // Captures follow the screen: a capture rectangle of the old size would not fit a
    // smaller one.
    if (gCapturesRequested != 0 && (faultInjected("capture-follow") || !captureSetup(0, 0, w, h))) {
        if (onCaptureFailure == CAPTURE_FAILURE_STOPS) {
            rasCloseSurface(gSurface);
            gSurface = 0;
            return MODE_SWITCH_NO_CAPTURE;
        }
        logPrintf("couldn't setup screen capture rect\n");
    }
    rasCloseSurface(gSurface);
    gSurface = faultInjected("mode-switch")
                   ? 0
                   : openSurface(window, gCurrentResolutionCode, gRefreshCode);
    if (gSurface == 0) return MODE_SWITCH_NO_SURFACE;
    applyRenderDefaults();
    return MODE_SWITCHED;
}

void switchUnitsUsed() {
    if (getNumTmus() > 1) gNumTmusUsed = gNumTmusUsed == 1 ? 2 : 1;
}
