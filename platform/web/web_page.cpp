// web_page.cpp: the calls into the page's script (orvan.js keeps Module.orvanPage).
#include "platform/web/web_page.h"

#include <emscripten.h>

#include "platform/headless/backend_headless.h"

// clang-format off
EM_JS(int, webPageExistsJs, (), {
    return (typeof document !== 'undefined' && Module.orvanPage) ? 1 : 0;
});
// Pointers arrive as byte addresses into the program's memory, while HEAP32 counts four-byte
// integers, hence the shift by 2: address 4096 is element 1024. Module.orvanPage is used unchecked
// here, so call this only after webPageExists has returned 1.
EM_JS(void, webPageCanvasSizeJs, (int* width, int* height), {
    const size = Module.orvanPage.canvasSize();
    HEAP32[width >> 2] = size[0];
    HEAP32[height >> 2] = size[1];
});
// When the page has no size to give, the result is 0 and neither output is written, so the
// caller's values stay as they were.
EM_JS(int, webPageDisplaySizeJs, (int* width, int* height), {
    const size = Module.orvanPage.displaySize();
    if (!size) return 0;
    HEAP32[width >> 2] = size[0];
    HEAP32[height >> 2] = size[1];
    return 1;
});
// room counts events, so the buffer needs 4 * room integers. Whatever takeEvents returns is copied
// whole, which leaves keeping to room to the page; 12 integers come back as 3 events.
EM_JS(int, webPageTakeEventsJs, (int* events, int room), {
    if (!Module.orvanPage) return 0;
    const queue = Module.orvanPage.takeEvents(room);
    HEAP32.set(queue, events >> 2);
    return queue.length / 4;
});
// subarray makes a view of the program's memory, not a copy, so the page has to use the pixels
// before the next frame overwrites them. A 640 x 480 frame spans 1228800 bytes. HEAPU8 is indexed
// by bytes, so the address needs no shift.
EM_JS(void, webPageShowFrameJs, (const uint32_t* rgba, int width, int height, int swapInterval), {
    if (Module.orvanPage) {
        Module.orvanPage.showFrame(rgba ? HEAPU8.subarray(rgba, rgba + 4 * width * height) : null,
                                   width, height, swapInterval);
    }
});
EM_JS(void, webPageSetCursorJs, (int shape), {
    if (Module.orvanPage) Module.orvanPage.setCursor(shape);
});
EM_JS(void, webPageConfineJs, (int on), {
    if (Module.orvanPage) Module.orvanPage.confine(on);
});
// Both texts become script strings before the page is called, so the caller's buffers need not
// outlive the call.
EM_JS(void, webPageBoxBeginJs, (const char* text, const char* caption, int okCancel), {
    Module.orvanPage.boxBegin(UTF8ToString(text), UTF8ToString(caption), okCancel);
});
EM_JS(int, webPageBoxAnswerJs, (), {
    return Module.orvanPage.boxAnswer();
});
EM_JS(void, webPageShotJs, (const char* name, int width, int height), {
    if (Module.orvanPage) Module.orvanPage.shot(UTF8ToString(name), width, height);
});
// clang-format on

int webPageExists() {
    return webPageExistsJs();
}
void webPageCanvasSize(int* width, int* height) {
    webPageCanvasSizeJs(width, height);
}
int webPageDisplaySize(int* width, int* height) {
    return webPageDisplaySizeJs(width, height);
}
int webPageTakeEvents(int* events, int room) {
    return webPageTakeEventsJs(events, room);
}
void webPageShowFrame(const uint32_t* rgba, int width, int height, int swapInterval) {
    webPageShowFrameJs(rgba, width, height, swapInterval);
}
void webPageSetCursor(int shape) {
    webPageSetCursorJs(shape);
}
void webPageConfine(int on) {
    webPageConfineJs(on);
}
void webPageBoxBegin(const char* text, const char* caption, int okCancel) {
    webPageBoxBeginJs(text, caption, okCancel);
}
int webPageBoxAnswer() {
    return webPageBoxAnswerJs();
}

namespace {

// A scripted run's frame: shown like any other; a shot is the frame the page just drew,
// which it keeps under the shot's name (the tests read it back from the canvas).
int showHeadlessFrame(const uint16_t* pixels, int width, int height, const char* shotName) {
    webShowFrame(pixels, width, height, 0);  // as fast as the page can: the clock is virtual
    // The frame is already on the page here, and a shot depends on that order. 0 means no shot was
    // asked for.
    if (!shotName) return 0;
    webPageShotJs(shotName, width, height);
    return 1;
}

}  // namespace

void webShowHeadlessFrames() {
    headlessSetFrameHook(showHeadlessFrame);
}
