// window.cpp: the application window: class, creation, placement and the class procedure.
#include <algorithm>
#include <cstdio>

#include "base/fault.h"
#include "platform/backend.h"

namespace {

// One application window per process; its class is registered while it exists.
AppWindow gWindow;
// Kept apart from gWindow, so creating or destroying a window leaves the installed procedure in
// place; null sends messages to defaultWindowProc.
WindowProc gAppWindowProc;

// Confinement follows the stored rectangle while the window has the focus; releasing
// means confining to the whole screen, which is the back ends' free pointer.
void confineToWindow(const AppWindow& window) {
    if (window.options & WIN_CLIP_CURSOR) {
        // The right and bottom edges are exclusive: x = 10 with width 640 confines to 10 up to
        // 650, and the last reachable column is 649.
        clipCursor(window.x, window.y, window.x + window.width, window.y + window.height);
    }
}

// A window without WIN_CLIP_CURSOR never confined the pointer, so a confinement set by someone
// else is left alone.
void releaseFromWindow(const AppWindow& window) {
    if (window.options & WIN_CLIP_CURSOR) clipCursorToScreen();
}

LRESULT forward(WindowHandle window, unsigned message, WPARAM wParam, LPARAM lParam) {
    if (gAppWindowProc) return gAppWindowProc(window, message, wParam, lParam);
    return defaultWindowProc(window, message, wParam, lParam);
}

int cursorForHitTest(int hitTest) {
    switch (hitTest) {
        case HT_CLIENT:
            return CURSOR_CROSS;
        case HT_CAPTION:
        case HT_SYSMENU:
        case HT_MINBUTTON:
        case HT_MAXBUTTON:
        case HT_BORDER:
        case HT_CLOSE:
            return CURSOR_ARROW;
        case HT_LEFT:
        case HT_RIGHT:
            return CURSOR_SIZE_WE;
        case HT_TOP:
        case HT_BOTTOM:
            return CURSOR_SIZE_NS;
        case HT_TOPLEFT:
        case HT_BOTTOMRIGHT:
            return CURSOR_SIZE_NWSE;
        case HT_TOPRIGHT:
        case HT_BOTTOMLEFT:
            return CURSOR_SIZE_NESW;
        default:
            return CURSOR_NONE;
    }
}

// Move and size values are 16-bit halves of lParam; both are read as signed, since a
// window may sit partly left of or above the screen (a move to x = -8 must not become
// x = 65528 and confine the pointer far off the screen).
int lowSigned(LPARAM lParam) {
    return static_cast<int16_t>(lParam & 0xFFFF);
}
int highSigned(LPARAM lParam) {
    return static_cast<int16_t>((lParam >> 16) & 0xFFFF);
}
// Sizes are read unsigned: a width of 40000 stays 40000, where the signed reader would make it
// -25536.
int lowUnsigned(LPARAM lParam) {
    return static_cast<int>(lParam & 0xFFFF);
}
int highUnsigned(LPARAM lParam) {
    return static_cast<int>((lParam >> 16) & 0xFFFF);
}

}  // namespace

// The masks keep one half from spilling into the other, so each size must fit 16 bits: 65536 would
// wrap to 0. For 1024 x 768 the result is 0x03000400.
LPARAM packSize(int width, int height) {
    return static_cast<LPARAM>((static_cast<uint32_t>(height & 0xFFFF) << 16) |
                               static_cast<uint32_t>(width & 0xFFFF));
}

// The smaller of the two ratios makes the whole picture fit, and the rest is split into equal
// bars. For 640 x 480 in 1920 x 1080 the ratios are 3 and 2.25, so it is shown at 1440 x 1080 from
// x = 240, y = 0. An empty picture gets the whole outer area.
PictureRect fitPicture(int outerWidth, int outerHeight, int width, int height) {
    if (width <= 0 || height <= 0) return PictureRect{0, 0, outerWidth, outerHeight};
    const double scale = std::min(static_cast<double>(outerWidth) / width,
                                  static_cast<double>(outerHeight) / height);
    const int shownWidth = static_cast<int>(width * scale + 0.5);
    const int shownHeight = static_cast<int>(height * scale + 0.5);
    return PictureRect{(outerWidth - shownWidth) / 2, (outerHeight - shownHeight) / 2, shownWidth,
                       shownHeight};
}

// The inverse of fitPicture. With 640 x 480 in 1920 x 1080, x = 960 gives (960 - 240) * 640 / 1440
// = 320, while x = 100 lies in the left bar, gives -62 and is clamped to 0. With no picture yet
// the point is returned unchanged, which also keeps the clamp's upper bound from going negative.
PicturePoint pointInPicture(int outerWidth, int outerHeight, int width, int height, int x, int y) {
    if (width <= 0 || height <= 0) return PicturePoint{x, y};
    const PictureRect shown = fitPicture(outerWidth, outerHeight, width, height);
    const int px = shown.width > 0 ? (x - shown.x) * width / shown.width : 0;
    const int py = shown.height > 0 ? (y - shown.y) * height / shown.height : 0;
    return PicturePoint{std::clamp(px, 0, width - 1), std::clamp(py, 0, height - 1)};
}

AppWindow* windowRecord() {
    return gWindow.alive ? &gWindow : nullptr;
}

int isWindow(WindowHandle window) {
    // The address is compared before alive is read, so a foreign handle is never dereferenced. The
    // record is reused: a handle kept from a destroyed window becomes valid again when the next
    // one is created.
    return window && window == &gWindow && gWindow.alive;
}

WindowHandle getAppWindow() {
    return windowRecord();
}

int getWindowRect(WindowHandle window, int* x, int* y, int* width, int* height) {
    if (!isWindow(window)) return 0;
    if (x) *x = window->x;
    if (y) *y = window->y;
    if (width) *width = window->width;
    if (height) *height = window->height;
    return 1;
}

void setAppWindowProc(WindowProc proc) {
    gAppWindowProc = proc;
}

WindowHandle createAppWindow(const char* className, int x, int y, int width, int height,
                             unsigned options) {
    // Registering the class: one application window (and class) at a time.
    if (gWindow.alive || !className || faultInjected("window")) return nullptr;
    // Clears what the previous window left behind, such as its minimized and updatePending flags.
    gWindow = AppWindow{};
    std::snprintf(gWindow.className, sizeof gWindow.className, "%s", className);
    gWindow.options = options;
    gWindow.x = x;
    gWindow.y = y;
    gWindow.width = width;
    gWindow.height = height;
    // alive is still 0 here, so a refusal leaves no window and a later call can try again.
    if (gBackend->window.open && !gBackend->window.open(&gWindow, x, y, width, height)) {
        return nullptr;
    }
    // Must come before the first message: until then isWindow fails, baseWindowProc would only
    // forward, and placeWindow would return 0.
    gWindow.alive = 1;
    WindowHandle window = &gWindow;
    baseWindowProc(window, MSG_CREATE, 0, 0);
    placeWindow(window, x, y, width, height);

    // Showing the window: its final size and place, then the keyboard focus.
    const int maximized = (options & WIN_MAXIMIZED) != 0;
    // Start from the stored rectangle, which stands if the back end has no show call. The web back
    // end replaces it with 0, 0 and the canvas's size.
    int shownX = gWindow.x, shownY = gWindow.y, shownWidth = gWindow.width,
        shownHeight = gWindow.height;
    if (gBackend->window.show) {
        gBackend->window.show(window, maximized, &shownX, &shownY, &shownWidth, &shownHeight);
    }
    baseWindowProc(window, MSG_SIZE, maximized ? SIZE_MAXIMIZED : SIZE_RESTORED,
                   packSize(shownWidth, shownHeight));
    baseWindowProc(window, MSG_MOVE, 0, makePointParam(shownX, shownY));
    // Focus comes last, so that confining on MSG_SETFOCUS finds the final rectangle.
    windowFocusChanged(window, 1, 1);
    return window;
}

int placeWindow(WindowHandle window, int x, int y, int width, int height) {
    if (!isWindow(window) || width < 0 || height < 0) return 0;
    // A pop-up window has no frame: its window rectangle is its client rectangle.
    if (x < 0) x = 0;
    if (y < 0) y = 0;
    // The back end is asked first; if it refuses, the stored rectangle is untouched. A back end
    // without a move call counts as agreeing.
    if (gBackend->window.move && !gBackend->window.move(window, x, y, width, height)) return 0;
    baseWindowProc(window, MSG_MOVE, 0, makePointParam(x, y));
    baseWindowProc(window, MSG_SIZE, SIZE_RESTORED, packSize(width, height));
    return 1;
}

void destroyWindow(WindowHandle window) {
    if (!isWindow(window)) return;
    if (getMouseCapture() == window) releaseMouseCapture();
    // Sent while the window is still alive, since baseWindowProc would otherwise forward it and
    // neither release the pointer nor post the quit message.
    baseWindowProc(window, MSG_DESTROY, 0, 0);
    if (getFocusWindow() == window) windowFocusChanged(nullptr, 0, 0);
    if (gBackend->window.close) gBackend->window.close(window);
    gWindow.alive = 0;  // the class is unregistered with it
}

void invalidateWindow(WindowHandle window) {
    if (!isWindow(window)) return;
    // Repeated invalidations before the next paint share one MSG_PAINT; the flag stays set until
    // that message is handled.
    if (!window->updatePending) {
        window->updatePending = 1;
        postMessage(window, MSG_PAINT, 0, 0);
    }
}

int hasUpdateRegion(WindowHandle window) {
    return isWindow(window) && window->updatePending;
}

LRESULT baseWindowProc(WindowHandle window, unsigned message, WPARAM wParam, LPARAM lParam) {
    if (!isWindow(window)) return forward(window, message, wParam, lParam);
    AppWindow& w = *window;
    switch (message) {
        case MSG_CREATE:
            return 0;
        case MSG_DESTROY:
            releaseFromWindow(w);
            postQuitMessage(0);
            return 0;
        case MSG_MOVE:
            // A minimized window ignores moves, so it keeps the position it had before.
            if (!w.minimized) {
                w.x = lowSigned(lParam);
                w.y = highSigned(lParam);
                confineToWindow(w);
            }
            return 0;
        case MSG_SIZE:
            // Set before the test below: minimizing keeps the old width and height, while
            // restoring and maximizing both store the new ones.
            w.minimized = wParam == SIZE_MINIMIZED;
            if (!w.minimized) {
                w.width = lowUnsigned(lParam);
                w.height = highUnsigned(lParam);
                confineToWindow(w);
            }
            return 0;
        case MSG_SETFOCUS:
            // The pointer is confined first, then the application procedure sees the message too
            // and its result is returned.
            confineToWindow(w);
            return forward(window, message, wParam, lParam);
        case MSG_KILLFOCUS:
            releaseFromWindow(w);
            return forward(window, message, wParam, lParam);
        case MSG_PAINT:
            w.updatePending = 0;  // begin and end painting: the region is validated
            return 0;
        case MSG_CLOSE:
            // The application procedure is not asked: closing destroys the window at once.
            destroyWindow(window);
            return 0;
        case MSG_SETCURSOR:
            // Without WIN_SHOW_CURSOR the cursor is hidden whatever the hit-test code. The code
            // sits in the low half of lParam, so an lParam of 0 is HT_NOWHERE and hides it as
            // well.
            setCursorShape((w.options & WIN_SHOW_CURSOR) ? cursorForHitTest(lowSigned(lParam))
                                                         : CURSOR_NONE);
            return 1;
        // These stop here and do not reach the application procedure.
        case MSG_DISPLAYCHANGE:
        case MSG_COMMAND:
        case MSG_ENTERMENULOOP:
        case MSG_EXITMENULOOP:
            return 0;
        default:
            return forward(window, message, wParam, lParam);
    }
}

// Only forgets the state: no MSG_DESTROY is sent, the pointer is not released and the back end's
// close is not called. destroyWindow does those.
void windowLayerResetWindow() {
    gWindow = AppWindow{};
    gAppWindowProc = nullptr;
}
