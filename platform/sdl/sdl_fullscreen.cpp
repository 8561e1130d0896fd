// sdl_fullscreen.cpp: desktop fullscreen for the SDL window, also on an X server that no
// window manager looks after.
//
// SDL asks for fullscreen through the window manager (on X, the _NET_WM_STATE protocol):
// on a bare X server (a test's Xvfb, a kiosk, a remote display without a desktop) nobody
// answers and nothing changes, while SDL takes the window for fullscreen. So SDL is only
// asked when a window manager that does fullscreen runs; otherwise the window keeps SDL's
// windowed state and is moved and sized to its display's bounds, and later given back
// the place and size it had.
#include "platform/sdl/sdl_fullscreen.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

// The window that covers its display without SDL's fullscreen (no window manager), and
// where it was before.
SDL_Window* gCovering;
SDL_Rect gRestore;

int ignoreError(Display*, XErrorEvent*) {
    return 0;
}

// The first `count` values of a window's property of that type (0 values when it has none).
int windowProperty(Display* display, Window window, Atom name, Atom type, long count,
                   unsigned long* values) {
    Atom actualType = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(display, window, name, 0, count, False, type, &actualType,
                                          &format, &items, &after, &data);
    int got = 0;
    if (status == Success && data && actualType == type && format == 32) {
        const long* longs = reinterpret_cast<const long*>(data);  // format 32 comes as longs
        for (; got < static_cast<int>(items) && got < count; ++got)
            values[got] = static_cast<unsigned long>(longs[got]);
    }
    if (data) XFree(data);
    return got;
}

// A window manager runs that does fullscreen: its check window names itself (a stale
// property left by one that ended does not), and it lists the fullscreen state.
bool windowManagerDoesFullscreen(Display* display) {
    const Window root = DefaultRootWindow(display);
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    const Atom supported = XInternAtom(display, "_NET_SUPPORTED", True);
    const Atom fullscreen = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", True);
    if (check == None || supported == None || fullscreen == None) return false;
    unsigned long manager = 0, itself = 0;
    if (windowProperty(display, root, check, XA_WINDOW, 1, &manager) != 1) return false;
    // The manager's window may be gone: the error is expected, not fatal.
    XSync(display, False);
    int (*previous)(Display*, XErrorEvent*) = XSetErrorHandler(ignoreError);
    const int named = windowProperty(display, manager, check, XA_WINDOW, 1, &itself);
    XSync(display, False);
    XSetErrorHandler(previous);
    if (named != 1 || itself != manager) return false;
    unsigned long states[256];
    const int count = windowProperty(display, root, supported, XA_ATOM, 256, states);
    for (int i = 0; i < count; ++i)
        if (states[i] == fullscreen) return true;
    return false;
}

// Whether SDL's fullscreen request will be answered. Other drivers than X11 (Wayland)
// always have a compositor that does it.
bool fullscreenAnswered(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return true;
    return windowManagerDoesFullscreen(info.info.x11.display);
}

}  // namespace

void toggleFullscreen(SDL_Window* window) {
    if (gCovering == window) {
        gCovering = nullptr;
        SDL_SetWindowPosition(window, gRestore.x, gRestore.y);
        SDL_SetWindowSize(window, gRestore.w, gRestore.h);
        return;
    }
    // SDL_WINDOW_FULLSCREEN_DESKTOP includes the SDL_WINDOW_FULLSCREEN bit.
    if (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) {
        SDL_SetWindowFullscreen(window, 0);
        return;
    }
    if (fullscreenAnswered(window)) {
        SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
        return;
    }
    SDL_Rect bounds;
    if (SDL_GetDisplayBounds(SDL_max(SDL_GetWindowDisplayIndex(window), 0), &bounds) != 0) return;
    SDL_GetWindowPosition(window, &gRestore.x, &gRestore.y);
    SDL_GetWindowSize(window, &gRestore.w, &gRestore.h);
    gCovering = window;
    SDL_SetWindowPosition(window, bounds.x, bounds.y);
    SDL_SetWindowSize(window, bounds.w, bounds.h);
}
