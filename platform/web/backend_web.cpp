// backend_web.cpp: the web back end: the page's canvas is the window.
//
// The page (orvan.js) keeps the canvas, listens to the keyboard, the pointer, the focus
// and the canvas's size, and queues what happened as records of four integers; pumpEvents
// takes them and posts the messages, as the SDL back end does for a window's events. A
// presented frame is widened to 8-bit RGBA here (as the headless shots widen it) and the
// page puts it into a canvas of the surface's size, which it draws into the visible canvas
// scaled with filtering, aspect kept, at the device's real pixels. Message boxes are the
// page's own dialogs: they do not block the page, and the answer comes later.
#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/backend.h"
#include "platform/headless/backend_headless.h"
#include "platform/web/web_page.h"

namespace {

// What the page queues, four integers each (orvan.js, queueEvent).
enum : int {
    EVENT_KEY = 1,      // virtual key, down, bit 0 Alt held and bit 1 a repeat
    EVENT_POINTER = 2,  // what (0 a move; 1, 2, 3 left, right, middle down; -1, -2, -3 up), x, y
    EVENT_MOVE_BY = 3,  // dx, dy in canvas pixels while the pointer is locked
    EVENT_FOCUS = 4,    // gained
    EVENT_SIZE = 5,     // the canvas's width and height in device pixels
    EVENT_ENTER = 6,    // the pointer came over the canvas
    EVENT_EXPOSE = 7,   // the page was shown again
    EVENT_CLOSE = 8,    // the page is going away
};

int gCanvasWidth = 1024, gCanvasHeight = 768;  // device pixels
int gSurfaceWidth, gSurfaceHeight;             // of the frame last shown; 0 before the first
double gPointerX, gPointerY;                   // surface pixels (fractions: locked moves)
std::vector<uint32_t> gRgba;                   // the frame widened, kept between frames
int gFramesShown;
int gEvents[4 * 256];

// The canvas's coordinates to surface pixels, kept inside the surface.
void canvasToSurface(int cx, int cy) {
    const PicturePoint point =
        pointInPicture(gCanvasWidth, gCanvasHeight, gSurfaceWidth, gSurfaceHeight, cx, cy);
    gPointerX = point.x;
    gPointerY = point.y;
}

// A locked pointer moves by the mouse's motion, scaled from canvas to surface pixels and
// kept inside the confinement (or the surface).
void moveBy(int dx, int dy) {
    const PictureRect shown =
        fitPicture(gCanvasWidth, gCanvasHeight, gSurfaceWidth, gSurfaceHeight);
    if (shown.width > 0 && shown.height > 0) {
        gPointerX += static_cast<double>(dx) * gSurfaceWidth / shown.width;
        gPointerY += static_cast<double>(dy) * gSurfaceHeight / shown.height;
    }
    int left = 0, top = 0, right = std::max(gSurfaceWidth, 1), bottom = std::max(gSurfaceHeight, 1);
    getClipCursor(&left, &top, &right, &bottom);
    gPointerX = std::clamp(gPointerX, static_cast<double>(left), static_cast<double>(right - 1));
    gPointerY = std::clamp(gPointerY, static_cast<double>(top), static_cast<double>(bottom - 1));
}

int pointerX() {
    return static_cast<int>(gPointerX);
}
int pointerY() {
    return static_cast<int>(gPointerY);
}

unsigned pointerMessage(int what) {
    switch (what) {
        case 0:
            return MSG_MOUSEMOVE;
        case 1:
            return MSG_LBUTTONDOWN;
        case -1:
            return MSG_LBUTTONUP;
        case 2:
            return MSG_RBUTTONDOWN;
        case -2:
            return MSG_RBUTTONUP;
        case 3:
            return MSG_MBUTTONDOWN;
        case -3:
            return MSG_MBUTTONUP;
        default:
            return 0;
    }
}

void deliver(AppWindow* window, const int* e) {
    switch (e[0]) {
        case EVENT_KEY:
            windowPostKey(static_cast<unsigned>(e[1]), e[2], e[3] & 1, (e[3] >> 1) & 1);
            break;
        case EVENT_POINTER: {
            const unsigned message = pointerMessage(e[1]);
            if (!message) break;
            canvasToSurface(e[2], e[3]);
            if (message == MSG_MOUSEMOVE) windowPostSetCursor(MSG_MOUSEMOVE);
            windowPostPointer(message, pointerX(), pointerY());
            break;
        }
        case EVENT_MOVE_BY:
            moveBy(e[1], e[2]);
            windowPostPointer(MSG_MOUSEMOVE, pointerX(), pointerY());
            break;
        case EVENT_FOCUS:
            windowFocusChanged(window, e[1], 0);
            if (e[1]) windowPostSetCursor(0);
            break;
        case EVENT_SIZE:
            if (e[1] > 0 && e[2] > 0 && (e[1] != gCanvasWidth || e[2] != gCanvasHeight)) {
                gCanvasWidth = e[1];
                gCanvasHeight = e[2];
                windowPostSize(SIZE_MAXIMIZED, gCanvasWidth, gCanvasHeight);
            }
            break;
        case EVENT_ENTER:
            windowPostSetCursor(0);
            break;
        case EVENT_EXPOSE:
            invalidateWindow(window);
            break;
        case EVENT_CLOSE:
            windowPostClose();
            break;
        default:
            break;
    }
}

void webPump() {
    const int count =
        webPageTakeEvents(gEvents, static_cast<int>(sizeof gEvents / sizeof gEvents[0]) / 4);
    AppWindow* window = windowRecord();
    if (!window) return;  // nothing to deliver to: the events are dropped
    for (int i = 0; i < count; ++i) deliver(window, gEvents + 4 * i);
}

void webPresent(const uint16_t* pixels, int width, int height, int swapInterval) {
    if (!pixels) {
        webPageShowFrame(nullptr, 0, 0, 0);
        return;
    }
    gSurfaceWidth = width;
    gSurfaceHeight = height;
    webShowFrame(pixels, width, height, swapInterval);
}

int webStart(const PlatformOptions&, const char** reason) {
    if (!webPageExists()) {
        *reason = "no page to show it";
        return 0;
    }
    webPageCanvasSize(&gCanvasWidth, &gCanvasHeight);
    gSurfaceWidth = gSurfaceHeight = 0;
    gPointerX = gCanvasWidth / 2;
    gPointerY = gCanvasHeight / 2;
    gFramesShown = 0;
    return 1;
}

void webStop() {
    webPageSetCursor(CURSOR_ARROW);
    webPageConfine(0);
}

int openWindow(AppWindow*, int, int, int, int) {
    return 1;
}

void closeWindow(AppWindow*) {
    webPageShowFrame(nullptr, 0, 0, 0);
}

// The page decides where the canvas is: a window placed elsewhere keeps the canvas's size.
int moveWindow(AppWindow*, int, int, int, int) {
    return 1;
}

void showWindow(AppWindow*, int, int* x, int* y, int* width, int* height) {
    webPageCanvasSize(&gCanvasWidth, &gCanvasHeight);
    *x = 0;
    *y = 0;
    *width = gCanvasWidth;
    *height = gCanvasHeight;
}

int displaySize(int* width, int* height) {
    return webPageDisplaySize(width, height);
}

void showCursorShape(int shape) {
    webPageSetCursor(shape);
}

// A confined pointer is the page's pointer lock, which the browser grants on a click.
void confinementChanged() {
    int left, top, right, bottom;
    webPageConfine(getClipCursor(&left, &top, &right, &bottom));
}

void captureMouse(int) {}  // the page follows a drag past the canvas's edge by itself

void getPointer(int* x, int* y) {
    *x = pointerX();
    *y = pointerY();
}

int showBox(AppWindow*, const char* text, const char* caption, unsigned flags) {
    webPageBoxBegin(text, caption, (flags & MB_OKCANCEL) ? 1 : 0);
    return kBoxPending;
}

int pollMessageBox() {
    return webPageBoxAnswer();
}

uint32_t clockMillis() {
    return static_cast<uint32_t>(static_cast<uint64_t>(emscripten_get_now()));
}

}  // namespace

void webShowFrame(const uint16_t* pixels, int width, int height, int swapInterval) {
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    if (gRgba.size() != count) gRgba.assign(count, 0);
    // Each channel widened by repeating its top bits, as the headless shots widen it.
    for (size_t i = 0; i < count; ++i) {
        const uint32_t p = pixels[i], r = p >> 11, g = (p >> 5) & 0x3F, b = p & 0x1F;
        gRgba[i] = ((r << 3) | (r >> 2)) | ((g << 2) | (g >> 4)) << 8 |
                   ((b << 3) | (b >> 2)) << 16 | 0xFF000000u;
    }
    webPageShowFrame(gRgba.data(), width, height, swapInterval);
    ++gFramesShown;
}

int webFramesShown() {
    return gFramesShown;
}

extern const PlatformBackend kWebBackend;
const PlatformBackend kWebBackend = {
    .name = "web",
    .display = 1,
    .start = webStart,
    .stop = webStop,
    // The page's own thread runs the program and hands frames to the browser: the drawing
    // threads leave one core to it.
    .reservedCores = 1,
    .window = {.open = openWindow,
               .close = closeWindow,
               .move = moveWindow,
               .show = showWindow,
               .displaySize = displaySize},
    .pumpEvents = webPump,
    .present = webPresent,
    .pointer = {.setShape = showCursorShape,
                .confinementChanged = confinementChanged,
                .capture = captureMouse,
                .get = getPointer},
    .boxes = {.show = showBox, .poll = pollMessageBox},
    .clockMillis = clockMillis,
};
