// window_input.cpp: keyboard focus, mouse capture, pointer confinement, cursor shape,
// message boxes, and the posting helpers through which back ends deliver their input.
#include <strings.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/backend.h"

namespace {

WindowHandle gFocus;
WindowHandle gCapture;
int gClipped;
int gClipLeft, gClipTop, gClipRight, gClipBottom;
int gCursorShape = CURSOR_ARROW;
unsigned gKeyState;     // MK_* bits seen in input so far
uint8_t gKeyDown[256];  // keys held, by virtual-key code
MessageBoxHook gMessageBoxHook;
int gBoxAnswer;  // the answer of the box begun last until it is taken; kBoxPending meanwhile

// The text of a box on standard error, as "caption: text", without a doubled line end.
void printBox(const char* text, const char* caption) {
    // text must not be null here, which messageBox ensures; a null caption prints as empty.
    // "Failed\r\n" has length 8 and is cut to 6, and the format then adds the single line end.
    size_t length = std::strlen(text);
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r')) --length;
    std::fprintf(stderr, "%s: %.*s\n", caption ? caption : "", static_cast<int>(length), text);
    std::fflush(stderr);
}

// Keeps the MK_* state up to date from the input posted.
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
    if (gBackend->pointer.capture) gBackend->pointer.capture(1);
}

void releaseMouseCapture() {
    if (!gCapture) return;
    gCapture = nullptr;
    if (gBackend->pointer.capture) gBackend->pointer.capture(0);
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
    if (gBackend->pointer.confinementChanged) gBackend->pointer.confinementChanged();
}

void clipCursorToScreen() {
    gClipped = 0;
    if (gBackend->pointer.confinementChanged) gBackend->pointer.confinementChanged();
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
    if (gBackend->pointer.get) gBackend->pointer.get(&px, &py);
    if (x) *x = px;
    if (y) *y = py;
}

void setCursorShape(int shape) {
    gCursorShape = shape;
    if (gBackend->pointer.setShape) gBackend->pointer.setShape(shape);
}

int getCursorShape() {
    return gCursorShape;
}

WPARAM mouseKeyState() {
    return gKeyState;
}

void setMessageBoxHook(MessageBoxHook hook) {
    gMessageBoxHook = hook;
}

namespace {

// Shows the box (or its text on standard error) and returns the answer, or kBoxPending.
int showBox(WindowHandle owner, const char* text, const char* caption, unsigned flags) {
    if (!text) text = "";
    if (gMessageBoxHook) return gMessageBoxHook(owner, text, caption, flags);
    const char* answer = std::getenv("ORVAN_MSGBOX_ANSWER");
    if (!answer && gBackend->boxes.show) {
        const int shown =
            gBackend->boxes.show(isWindow(owner) ? owner : nullptr, text, caption, flags);
        if (shown) return shown;
    }
    // No box could be shown, or an answer was given beforehand: the text goes to standard
    // error and the answer is OK, or Cancel where the box has one and Cancel was asked for.
    printBox(text, caption);
    if ((flags & 0xF) == MB_OKCANCEL && answer && strcasecmp(answer, "cancel") == 0) {
        return ID_CANCEL;
    }
    return ID_OK;
}

}  // namespace

void messageBoxBegin(AppWindow* owner, const char* text, const char* caption, unsigned flags) {
    gBoxAnswer = showBox(owner, text, caption, flags);
}

int messageBoxAnswer() {
    if (gBoxAnswer == kBoxPending) {
        const int answer = gBackend->boxes.poll ? gBackend->boxes.poll() : ID_OK;
        if (answer == 0) return 0;
        gBoxAnswer = answer;
    }
    const int answer = gBoxAnswer;
    gBoxAnswer = 0;
    return answer;
}

int messageBox(WindowHandle owner, const char* text, const char* caption, unsigned flags) {
    messageBoxBegin(owner, text, caption, flags);
    // A back end whose boxes are answered later is asked until the answer comes.
    int answer;
    while ((answer = messageBoxAnswer()) == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return answer;
}

// ---- Posting ----------------------------------------------------------------------------

int windowPostKey(unsigned vk, int down, int alt, int repeat) {
    AppWindow* window = windowRecord();
    if (!window || vk > 255) return 0;
    const unsigned message =
        down ? (alt ? MSG_SYSKEYDOWN : MSG_KEYDOWN) : (alt ? MSG_SYSKEYUP : MSG_KEYUP);
    // Repeat count 1; bit 30 the key's previous state; bit 31 set on release.
    LPARAM lParam = 1 | ((gKeyDown[vk] || repeat) ? (1L << 30) : 0);
    if (!down) lParam |= 1L << 31;
    gKeyDown[vk] = down != 0;
    noteInputMessage(message, vk);
    return postMessage(window, message, vk, lParam);
}

int windowPostPointer(unsigned message, int x, int y) {
    AppWindow* window = windowRecord();
    if (!window) return 0;
    noteInputMessage(message, 0);
    return postMessage(window, message, mouseKeyState(), makePointParam(x, y));
}

int windowPostSetCursor(unsigned mouseMessage) {
    AppWindow* window = windowRecord();
    if (!window) return 0;
    return postMessage(
        window, MSG_SETCURSOR, 0,
        static_cast<LPARAM>(HT_CLIENT | (static_cast<uint32_t>(mouseMessage) << 16)));
}

int windowPostMove(int x, int y) {
    AppWindow* window = windowRecord();
    return window && postMessage(window, MSG_MOVE, 0, makePointParam(x, y));
}

int windowPostSize(unsigned sizeKind, int width, int height) {
    AppWindow* window = windowRecord();
    return window && postMessage(window, MSG_SIZE, sizeKind, packSize(width, height));
}

int windowPostClose() {
    AppWindow* window = windowRecord();
    return window && postMessage(window, MSG_CLOSE, 0, 0);
}

void windowLayerResetInput() {
    gFocus = nullptr;
    gCapture = nullptr;
    gClipped = 0;
    gCursorShape = CURSOR_ARROW;
    gKeyState = 0;
    std::memset(gKeyDown, 0, sizeof gKeyDown);
    gBoxAnswer = 0;
}
