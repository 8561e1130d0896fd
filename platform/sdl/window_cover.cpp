// window_cover.cpp: see window_cover.h. The X server's VisibilityNotify events come through
// SDL as window-system events, which SDL passes on only while they are enabled; an event
// filter reads the watched window's and drops them all before they reach SDL's queue (the
// program's thread would only throw them away, and a waiting one would wake for each).
#include "platform/sdl/window_cover.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <atomic>

namespace {

// The watched X window (0: none), and whether it was last said to be fully obscured. Set by
// the program's thread, read by the one that takes events.
std::atomic<unsigned long> gWatched{0};
std::atomic<bool> gCovered{false};

int readCover(void*, SDL_Event* event) {
    if (event->type != SDL_SYSWMEVENT) return 1;
    const SDL_SysWMmsg* message = event->syswm.msg;
    if (message && message->subsystem == SDL_SYSWM_X11) {
        const XEvent& x = message->msg.x11.event;
        if (x.type == VisibilityNotify && x.xvisibility.window == gWatched.load())
            gCovered = x.xvisibility.state == VisibilityFullyObscured;
    }
    return 0;
}

}  // namespace

void coverWatch(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    Display* display = info.info.x11.display;
    const Window native = info.info.x11.window;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, native, &attributes)) return;
    gCovered = false;
    gWatched = native;
    SDL_SetEventFilter(readCover, nullptr);
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    // Added to what SDL asked for: the mask is the connection's own for the window.
    XSelectInput(display, native, attributes.your_event_mask | VisibilityChangeMask);
    XFlush(display);
}

void coverUnwatch() {
    if (!gWatched.exchange(0)) return;
    SDL_EventState(SDL_SYSWMEVENT, SDL_DISABLE);
    SDL_SetEventFilter(nullptr, nullptr);
    gCovered = false;
}

bool windowCovered() {
    return gCovered;
}
