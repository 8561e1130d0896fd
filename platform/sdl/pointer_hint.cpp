// pointer_hint.cpp: see pointer_hint.h.
#include "platform/sdl/pointer_hint.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

namespace {

// Draws a short line of text in a bare X11 window from a background thread. pointerHintShow fills
// in the display name and bounds before it starts the thread, so showHint reads them without a
// lock. While the thread runs, only the atomic hide flag passes between the two sides.
// pointerHintHide sets it and joins the thread.
struct Hint {
    std::thread thread;
    std::atomic<bool> hide{false};
    bool shownOnce = false;
    std::string display;
    SDL_Rect bounds{};
};

// Made once and never destroyed (see pointerHintHide for the thread's end).
Hint& gHint = *new Hint;

void showHint() {
    Hint& hint = gHint;
    Display* x = XOpenDisplay(hint.display.c_str());
    if (!x) return;
    XFontStruct* font = XLoadQueryFont(x, "fixed");
    if (!font) {
        XCloseDisplay(x);
        return;
    }
    const int length = static_cast<int>(std::strlen(kPointerHint));
    const int margin = 8;
    const int width = XTextWidth(font, kPointerHint, length) + 2 * margin;
    const int height = font->ascent + font->descent + 2 * margin;
    const int screen = DefaultScreen(x);
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;  // no frame, no focus: the window manager leaves it
    attributes.background_pixel = BlackPixel(x, screen);
    attributes.border_pixel = WhitePixel(x, screen);
    attributes.event_mask = ExposureMask;
    // Centred across the display: with bounds.x 1920, bounds.w 1920 and a width of 300, x is 1920
    // + 810 = 2730.
    const Window window =
        XCreateWindow(x, RootWindow(x, screen), hint.bounds.x + (hint.bounds.w - width) / 2,
                      hint.bounds.y + 8, static_cast<unsigned>(width),
                      static_cast<unsigned>(height), 1, CopyFromParent, InputOutput, CopyFromParent,
                      CWOverrideRedirect | CWBackPixel | CWBorderPixel | CWEventMask, &attributes);
    XStoreName(x, window, "Orvan: pointer");
    XGCValues values{};
    values.foreground = WhitePixel(x, screen);
    values.font = font->fid;
    const GC gc = XCreateGC(x, window, GCForeground | GCFont, &values);
    XMapRaised(x, window);
    XFlush(x);
    const auto end =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kPointerHintMillis);
    pollfd connection{ConnectionNumber(x), POLLIN, 0};
    while (!hint.hide && std::chrono::steady_clock::now() < end) {
        // Drained before poll: events Xlib has already read into its queue would not make the
        // socket readable again.
        while (XPending(x)) {
            XEvent event;
            XNextEvent(x, &event);
            // A count of 0 marks the last of a run of exposures, so the text is drawn once for
            // them. XDrawString takes the baseline, hence the added ascent.
            if (event.type == Expose && event.xexpose.count == 0)
                XDrawString(x, window, gc, margin, margin + font->ascent, kPointerHint, length);
        }
        XFlush(x);
        // The 20 ms limit bounds how long a set hide flag or the passed end time goes unnoticed.
        poll(&connection, 1, 20);
    }
    XFreeGC(x, gc);
    XDestroyWindow(x, window);
    XFreeFont(x, font);
    XCloseDisplay(x);
}

}  // namespace

void pointerHintShow(SDL_Window* window) {
    Hint& hint = gHint;
    if (hint.shownOnce) return;
    // Set before the checks below, so an attempt that fails there is not repeated either.
    hint.shownOnce = true;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    // A failed index lookup gives a negative number, which becomes display 0.
    if (SDL_GetDisplayBounds(SDL_max(SDL_GetWindowDisplayIndex(window), 0), &hint.bounds) != 0)
        return;
    hint.display = DisplayString(info.info.x11.display);
    hint.hide = false;
    try {
        hint.thread = std::thread(showHint);
    } catch (...) {
        // No line then: the pointer is freed the same way.
    }
}

void pointerHintHide() {
    Hint& hint = gHint;
    // A thread that ran out its time is still joinable until joined here; a second call returns at
    // once.
    if (!hint.thread.joinable()) return;
    hint.hide = true;
    hint.thread.join();
}
