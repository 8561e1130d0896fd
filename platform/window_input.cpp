// window_input.cpp: keyboard focus, mouse capture, pointer confinement, cursor shape and
// message boxes.
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/backend.h"

namespace {

// gFocus and gCapture can still hold the handle of a window that has since been destroyed, so
// getFocusWindow and getMouseCapture pass them through isWindow before handing them out.
WindowHandle gFocus;
WindowHandle gCapture;
// The four edges below mean something only while this is nonzero.
int gClipped;
int gClipLeft, gClipTop, gClipRight, gClipBottom;
int gCursorShape = CURSOR_ARROW;
unsigned gKeyState;  // MK_* bits seen in input so far
MessageBoxHook gMessageBoxHook;

// The text of a box on standard error, as "caption: text", without a doubled line end.
void printBox(const char* text, const char* caption) {
    // text must not be null here, which messageBox ensures; a null caption prints as empty.
    // "Failed\r\n" has length 8 and is cut to 6, and the format then adds the single line end.
    size_t length = std::strlen(text);
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r')) --length;
    std::fprintf(stderr, "%s: %.*s\n", caption ? caption : "", static_cast<int>(length), text);
    std::fflush(stderr);
}

}  // namespace

WindowHandle getFocusWindow() {
    return isWindow(gFocus) ? gFocus : nullptr;
}

// The old holder is saved before gFocus changes, so a repeated gain or loss produces no second
// message. gFocus is already updated when the message goes out, so a handler run directly through
// baseWindowProc sees the new focus.
void windowFocusChanged(AppWindow* window, int gained, int send) {
    const WindowHandle before = gFocus;
    gFocus = gained ? window : nullptr;
    if (!window || (gained ? before == window : before != window)) return;
    const unsigned message = gained ? MSG_SETFOCUS : MSG_KILLFOCUS;
    if (send) {
        baseWindowProc(window, message, 0, 0);
    } else {
        postMessage(window, message, 0, 0);
    }
}

void setMouseCapture(WindowHandle window) {
    if (!isWindow(window)) return;
    gCapture = window;
    gBackend->captureMouse(1);
}

void releaseMouseCapture() {
    // Tests the raw handle, not getMouseCapture, so a capture left by a destroyed window is still
    // released in the back end.
    if (!gCapture) return;
    gCapture = nullptr;
    gBackend->captureMouse(0);
}

WindowHandle getMouseCapture() {
    return isWindow(gCapture) ? gCapture : nullptr;
}

void clipCursor(int left, int top, int right, int bottom) {
    gClipped = 1;
    gClipLeft = left;
    gClipTop = top;
    gClipRight = right;
    gClipBottom = bottom;
    gBackend->confinePointer(left, top, right, bottom);
}

void clipCursorToScreen() {
    gClipped = 0;
    gBackend->releasePointer();
}

int getClipCursor(int* left, int* top, int* right, int* bottom) {
    // The outputs stay unwritten when the pointer is free.
    if (!gClipped) return 0;
    if (left) *left = gClipLeft;
    if (top) *top = gClipTop;
    if (right) *right = gClipRight;
    if (bottom) *bottom = gClipBottom;
    return 1;
}

void getCursorPos(int* x, int* y) {
    int px = 0, py = 0;
    gBackend->getPointer(&px, &py);
    if (x) *x = px;
    if (y) *y = py;
}

void setCursorShape(int shape) {
    gCursorShape = shape;
    gBackend->setCursorShape(shape);
}

int getCursorShape() {
    return gCursorShape;
}

WPARAM mouseKeyState() {
    return gKeyState;
}

void noteInputMessage(unsigned message, WPARAM wParam) {
    // Sets or clears one bit and keeps the others: clearing MK_SHIFT (4) from 5 leaves MK_LBUTTON
    // (1).
    auto set = [](unsigned bit, bool on) {
        gKeyState = on ? (gKeyState | bit) : (gKeyState & ~bit);
    };
    switch (message) {
        case MSG_KEYDOWN:
        case MSG_KEYUP:
        case MSG_SYSKEYDOWN:
        case MSG_SYSKEYUP: {
            // Both key families share one path, so a Shift pressed as MSG_KEYDOWN and released as
            // MSG_SYSKEYUP does not stay set.
            const bool down = message == MSG_KEYDOWN || message == MSG_SYSKEYDOWN;
            if (wParam == VK_SHIFT) set(MK_SHIFT, down);
            if (wParam == VK_CONTROL) set(MK_CONTROL, down);
            break;
        }
        case MSG_LBUTTONDOWN:
            set(MK_LBUTTON, true);
            break;
        case MSG_LBUTTONUP:
            set(MK_LBUTTON, false);
            break;
        case MSG_RBUTTONDOWN:
            set(MK_RBUTTON, true);
            break;
        case MSG_RBUTTONUP:
            set(MK_RBUTTON, false);
            break;
        case MSG_MBUTTONDOWN:
            set(MK_MBUTTON, true);
            break;
        case MSG_MBUTTONUP:
            set(MK_MBUTTON, false);
            break;
        default:
            break;
    }
}

void setMessageBoxHook(MessageBoxHook hook) {
    gMessageBoxHook = hook;
}

int messageBox(WindowHandle owner, const char* text, const char* caption, unsigned flags) {
    if (!text) text = "";
    // The hook takes precedence over the environment variable and the back end, and receives the
    // owner unchecked.
    if (gMessageBoxHook) return gMessageBoxHook(owner, text, caption, flags);
    const char* answer = std::getenv("ORVAN_MSGBOX_ANSWER");
    if (!answer) {
        const int shown =
            gBackend->messageBox(isWindow(owner) ? owner : nullptr, text, caption, flags);
        // Zero from the back end means no box was shown, and control falls through to standard
        // error.
        if (shown) return shown;
    }
    // No box could be shown, or an answer was given beforehand: the text goes to standard
    // error and the answer is OK, or Cancel where the box has one and Cancel was asked for.
    printBox(text, caption);
    // The low four bits select the buttons: MB_OKCANCEL | MB_ICONERROR is 0x11, which masks to 1.
    // answer is null when the back end showed nothing, so it is tested before strcasecmp.
    if ((flags & 0xF) == MB_OKCANCEL && answer && strcasecmp(answer, "cancel") == 0) {
        return ID_CANCEL;
    }
    return ID_OK;
}

// Part of windowLayerReset. The clip edges need no clearing because gClipped hides them, and an
// installed message-box hook stays in place.
void windowLayerResetInput() {
    gFocus = nullptr;
    gCapture = nullptr;
    gClipped = 0;
    gCursorShape = CURSOR_ARROW;
    gKeyState = 0;
}
