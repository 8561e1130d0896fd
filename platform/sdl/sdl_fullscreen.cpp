// sdl_fullscreen.cpp: desktop fullscreen for the SDL window, also on an X server that no
// window manager looks after.
//
// SDL asks for fullscreen through the window manager (on X, the _NET_WM_STATE protocol):
// on a bare X server (a test's Xvfb, a kiosk, a remote display without a desktop) nobody
// answers and nothing changes, while SDL takes the window for fullscreen. So SDL is only
// asked when a window manager that does fullscreen runs; otherwise the window keeps SDL's
// windowed state and is moved and sized to its display's bounds, and later given back
// the place and size it had.
//
// The program starts maximised without a caption, which already covers the display: a
// fullscreen request there would change nothing a person sees. So from a covering window
// the switch goes to a normal, decorated window, and from a normal one it covers the
// display.
#include "platform/sdl/sdl_fullscreen.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

// The window that covers its display without SDL's fullscreen (no window manager), and
// where it was before.
SDL_Window* gCovering;
SDL_Rect gRestore;
// Where the window was when it was last a normal window (w 0: never).
SDL_Rect gNormal;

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

// A normal window's place asked for while the window manager still restores the window
// from maximised: the restore gives back the place the window had before it was maximised,
// possibly after the place asked for, which is then asked for again (a few times at most)
// as the window's changes come in.
SDL_Window* gPlacing;
SDL_Rect gPlace;
int gPlacingTries;
// A window's frame: the widths of the window manager's title bar and borders round it.
struct Frame {
    int top = 0, left = 0, bottom = 0, right = 0;
    bool operator==(const Frame&) const = default;
};
// The frame the place was last asked for by, and until when (SDL's ticks) the place waits
// for SDL to know the window manager's frame.
Frame gPlacedFrame;
Uint64 gFrameDeadline;
constexpr Uint64 kFrameWait = 2000;

// The frame SDL has last heard of: it places the client area by it, and learns of a new one
// only when its events come in, which on a slow machine may be well after the window
// manager has framed the window.
Frame sdlFrame(SDL_Window* window) {
    Frame frame;
    SDL_GetWindowBordersSize(window, &frame.top, &frame.left, &frame.bottom, &frame.right);
    return frame;
}

// Whether the window manager still has the window maximised or fullscreen (SDL's flags
// change when SDL asks, not when the window manager has done it).
bool stillCovering(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return (SDL_GetWindowFlags(window) & (SDL_WINDOW_MAXIMIZED | SDL_WINDOW_FULLSCREEN)) != 0;
    Display* display = info.info.x11.display;
    const Atom vertical = XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_VERT", False);
    const Atom horizontal = XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_HORZ", False);
    const Atom fullscreen = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
    unsigned long states[64];
    const int count =
        windowProperty(display, info.info.x11.window, XInternAtom(display, "_NET_WM_STATE", False),
                       XA_ATOM, 64, states);
    for (int i = 0; i < count; ++i)
        if (states[i] == vertical || states[i] == horizontal || states[i] == fullscreen)
            return true;
    return false;
}

void place(SDL_Window* window, const SDL_Rect& rect) {
    SDL_SetWindowSize(window, rect.w, rect.h);
    SDL_SetWindowPosition(window, rect.x, rect.y);
    gPlacedFrame = sdlFrame(window);
}

// Whether SDL places the window by the frame the window manager has given it now.
bool frameKnown(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return true;
    Display* display = info.info.x11.display;
    unsigned long extents[4] = {0, 0, 0, 0};  // left, right, top, bottom; none: no frame
    windowProperty(display, info.info.x11.window, XInternAtom(display, "_NET_FRAME_EXTENTS", False),
                   XA_CARDINAL, 4, extents);
    const Frame frame = sdlFrame(window);
    return static_cast<unsigned long>(frame.left) == extents[0] &&
           static_cast<unsigned long>(frame.right) == extents[1] &&
           static_cast<unsigned long>(frame.top) == extents[2] &&
           static_cast<unsigned long>(frame.bottom) == extents[3];
}

}  // namespace

bool coversDisplay(SDL_Window* window) {
    const Uint32 flags = SDL_GetWindowFlags(window);
    if (gCovering == window || (flags & SDL_WINDOW_FULLSCREEN)) return true;
    if (!(flags & SDL_WINDOW_BORDERLESS)) return false;
    // Maximised as the window manager has it (without one, SDL's flag stays set whatever
    // the window's size).
    if (stillCovering(window)) return true;
    SDL_Rect usable, place;
    if (SDL_GetDisplayUsableBounds(SDL_max(SDL_GetWindowDisplayIndex(window), 0), &usable) != 0)
        return false;
    SDL_GetWindowPosition(window, &place.x, &place.y);
    SDL_GetWindowSize(window, &place.w, &place.h);
    return place.w >= usable.w && place.h >= usable.h;
}

void toggleFullscreen(SDL_Window* window, int width, int height) {
    // A place still being asked for is the normal window's, whatever SDL has heard of the
    // window so far (on a slow machine the switch may come before SDL's events have).
    const bool placing = gPlacing == window;
    gPlacing = nullptr;
    if (!coversDisplay(window)) {
        // Remembered, so that the next switch gives this place and size back.
        if (placing) {
            gNormal = gPlace;
        } else {
            SDL_GetWindowPosition(window, &gNormal.x, &gNormal.y);
            SDL_GetWindowSize(window, &gNormal.w, &gNormal.h);
        }
        if (fullscreenAnswered(window)) {
            SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
            return;
        }
        SDL_Rect bounds;
        if (SDL_GetDisplayBounds(SDL_max(SDL_GetWindowDisplayIndex(window), 0), &bounds) != 0)
            return;
        gRestore = gNormal;
        gCovering = window;
        SDL_SetWindowPosition(window, bounds.x, bounds.y);
        SDL_SetWindowSize(window, bounds.w, bounds.h);
        return;
    }
    // SDL_WINDOW_FULLSCREEN_DESKTOP includes the SDL_WINDOW_FULLSCREEN bit.
    if (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) {
        // The window manager gives the place back; SDL may then size the window as it was
        // before the maximised start, so the size is asked for again once it has.
        SDL_SetWindowFullscreen(window, 0);
        SDL_SetWindowBordered(window, SDL_TRUE);
        if (gNormal.w > 0) {
            gPlace = gNormal;
            gPlacingTries = 4;
            gFrameDeadline = SDL_GetTicks64() + kFrameWait;
            gPlacing = window;
        }
        return;
    }
    SDL_SetWindowBordered(window, SDL_TRUE);
    if (gCovering == window) {
        gCovering = nullptr;
        SDL_SetWindowPosition(window, gRestore.x, gRestore.y);
        SDL_SetWindowSize(window, gRestore.w, gRestore.h);
        return;
    }
    // The maximised start: a window of the picture's size in the display's middle.
    const bool maximised = (SDL_GetWindowFlags(window) & SDL_WINDOW_MAXIMIZED) != 0;
    if (maximised) SDL_RestoreWindow(window);
    const int display = SDL_max(SDL_GetWindowDisplayIndex(window), 0);
    SDL_Rect usable{0, 0, 0, 0};
    SDL_GetDisplayUsableBounds(display, &usable);
    SDL_Rect rect = gNormal;
    if (rect.w <= 0) {
        if (width <= 0 || height <= 0) width = kNormalWidth, height = kNormalHeight;
        const double scale = SDL_min(1.0, SDL_min(0.9 * usable.w / width, 0.9 * usable.h / height));
        rect.w = SDL_max(1, static_cast<int>(width * scale));
        rect.h = SDL_max(1, static_cast<int>(height * scale));
        rect.x = usable.x + (usable.w - rect.w) / 2;
        rect.y = usable.y + (usable.h - rect.h) / 2;
    }
    gPlace = rect;
    gPlacingTries = 4;
    gFrameDeadline = SDL_GetTicks64() + kFrameWait;
    gPlacing = maximised ? window : nullptr;
    if (!maximised) place(window, rect);  // else once the window manager has restored it
}

bool fullscreenPlacing(SDL_Window* window) {
    return window && window == gPlacing;
}

void fullscreenWindowChanged(SDL_Window* window) {
    if (window != gPlacing || stillCovering(window)) return;
    // Placed once the window manager is done and SDL knows the frame it put round the
    // window (placed by an old frame, the window would sit a title bar too low, and lower
    // with each switch); then only a size undone, or a place asked for by a frame that has
    // changed since, is asked for again (a move after that is the person's).
    if (!frameKnown(window) && SDL_GetTicks64() < gFrameDeadline) return;
    int width = 0, height = 0;
    SDL_GetWindowSize(window, &width, &height);
    if (gPlacingTries < 4 && width == gPlace.w && height == gPlace.h &&
        gPlacedFrame == sdlFrame(window)) {
        gPlacing = nullptr;
        return;
    }
    if (--gPlacingTries < 0) {
        gPlacing = nullptr;
        return;
    }
    place(window, gPlace);
}
