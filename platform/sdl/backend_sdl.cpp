// backend_sdl.cpp: the SDL2 back end: a real window that shows the surface scaled to fit.
//
// The rasteriser's frame buffer is shown in the window with its aspect ratio kept (black
// bars where the window's shape differs); the display mode is never changed. Pointer
// positions are surface pixels whatever the window's size, and confinement keeps the
// pointer over the shown surface. Window places and sizes in move and size messages are
// the window system's own (desktop pixels).
//
// Frames are shown by a display thread (sdl_presenter.cpp) while the next one is drawn;
// it also takes the window's events from the window system, and this thread reads them
// from SDL's queue.
#include <SDL.h>
#include <X11/Xlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "base/quoted.h"
#include "platform/backend.h"
#include "platform/sdl/display_loss.h"
#include "platform/sdl/pointer_hint.h"
#include "platform/sdl/sdl_box.h"
#include "platform/sdl/sdl_fullscreen.h"
#include "platform/sdl/sdl_presenter.h"
#include "platform/sdl/window_cover.h"
#include "platform/sdl/window_icon.h"

namespace {

SDL_Window* gSdlWindow;
int gSurfaceWidth, gSurfaceHeight;  // of the frame last handed over; 0 before the first
SDL_Cursor* gCursors[CURSOR_SIZE_NESW + 1];
uint8_t gWindowKey[256];  // held keys that belong to the window (see windowKey)
int gCaptured;            // the layer captured the pointer (a button is held)
constexpr unsigned kF11 = VK_F1 + 10;
constexpr int kMinimumWidth = 320, kMinimumHeight = 240;

// What --scale and --present ask for.
int gLinearScaling = 1;
int gPresentPath = PRESENT_AUTO;

// Where the surface lies in a window of the given size, aspect kept.
PictureRect fitSurface(int outerWidth, int outerHeight) {
    return fitPicture(outerWidth, outerHeight, gSurfaceWidth, gSurfaceHeight);
}

// Window coordinates to surface pixels, kept inside the surface.
PicturePoint windowToSurface(int wx, int wy) {
    int ww = 0, wh = 0;
    if (gSdlWindow) SDL_GetWindowSize(gSdlWindow, &ww, &wh);
    return pointInPicture(ww, wh, gSurfaceWidth, gSurfaceHeight, wx, wy);
}

// The confinement rectangle in window coordinates, within the shown surface; the whole
// shown surface when the rectangle misses it (a window rectangle in desktop pixels). A
// window that covers the display keeps the pointer as the layer says; a normal window only
// while a button is held over it (the pointer turns or scales the object), so that the
// pointer may leave it and the window manager's moves and resizes reach it.
void applyConfinement() {
    if (!gSdlWindow) return;
    const auto video = videoLock();
    int confineLeft, confineTop, confineRight, confineBottom;
    const bool covering = coversDisplay(gSdlWindow);
    if (!covering) pointerHintHide();
    if (!getClipCursor(&confineLeft, &confineTop, &confineRight, &confineBottom) ||
        (!gCaptured && !covering)) {
        SDL_SetWindowMouseRect(gSdlWindow, nullptr);
        SDL_SetWindowGrab(gSdlWindow, SDL_FALSE);
        return;
    }
    int ww = 0, wh = 0;
    SDL_GetWindowSize(gSdlWindow, &ww, &wh);
    const PictureRect shown = fitSurface(ww, wh);
    SDL_Rect rect{shown.x, shown.y, shown.width, shown.height};
    if (gSurfaceWidth > 0 && gSurfaceHeight > 0) {
        const int left = SDL_max(confineLeft, 0), top = SDL_max(confineTop, 0);
        const int right = SDL_min(confineRight, gSurfaceWidth);
        const int bottom = SDL_min(confineBottom, gSurfaceHeight);
        if (right > left && bottom > top) {
            rect.x = shown.x + left * shown.width / gSurfaceWidth;
            rect.y = shown.y + top * shown.height / gSurfaceHeight;
            rect.w = SDL_max(1, (right - left) * shown.width / gSurfaceWidth);
            rect.h = SDL_max(1, (bottom - top) * shown.height / gSurfaceHeight);
        }
    }
    SDL_SetWindowMouseRect(gSdlWindow, &rect);
    SDL_SetWindowGrab(gSdlWindow, SDL_TRUE);
    if (covering) pointerHintShow(gSdlWindow);
}

unsigned virtualKey(SDL_Keycode key) {
    if (key >= SDLK_a && key <= SDLK_z) return 'A' + static_cast<unsigned>(key - SDLK_a);
    if (key >= SDLK_0 && key <= SDLK_9) return '0' + static_cast<unsigned>(key - SDLK_0);
    if (key >= SDLK_F1 && key <= SDLK_F12) return VK_F1 + static_cast<unsigned>(key - SDLK_F1);
    switch (key) {
        case SDLK_ESCAPE:
            return VK_ESCAPE;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return VK_RETURN;
        case SDLK_SPACE:
            return VK_SPACE;
        case SDLK_BACKSPACE:
            return VK_BACK;
        case SDLK_TAB:
            return VK_TAB;
        case SDLK_LSHIFT:
        case SDLK_RSHIFT:
            return VK_SHIFT;
        case SDLK_LCTRL:
        case SDLK_RCTRL:
            return VK_CONTROL;
        case SDLK_LALT:
        case SDLK_RALT:
            return VK_MENU;
        case SDLK_PAGEUP:
            return VK_PRIOR;
        case SDLK_PAGEDOWN:
            return VK_NEXT;
        case SDLK_END:
            return VK_END;
        case SDLK_HOME:
            return VK_HOME;
        case SDLK_LEFT:
            return VK_LEFT;
        case SDLK_UP:
            return VK_UP;
        case SDLK_RIGHT:
            return VK_RIGHT;
        case SDLK_DOWN:
            return VK_DOWN;
        case SDLK_INSERT:
            return VK_INSERT;
        case SDLK_DELETE:
            return VK_DELETE;
        case SDLK_EQUALS:
        case SDLK_PLUS:
            return VK_OEM_PLUS;
        case SDLK_MINUS:
            return VK_OEM_MINUS;
        case SDLK_KP_PLUS:
            return 107;  // the keypad's own codes, bound to nothing
        case SDLK_KP_MINUS:
            return 109;
        default:
            return 0;
    }
}

// Smaller, the picture and the window manager's title bar have no room. Said to the window
// manager again after each change of the window's state (which rewrites its size hints).
void keepMinimumSize() {
    SDL_SetWindowMinimumSize(gSdlWindow, kMinimumWidth, kMinimumHeight);
}

// F11 and Alt+Enter switch fullscreen. Such a key, from its press to its release, is the
// window's and never reaches the program: Enter's release starts a capture, and Alt is
// often let go before Enter.
bool windowKey(unsigned vk, const SDL_KeyboardEvent& key, bool alt) {
    if (key.type == SDL_KEYUP) {
        const bool held = gWindowKey[vk];
        gWindowKey[vk] = 0;
        return held;
    }
    if (gWindowKey[vk]) return true;  // a repeat
    if (key.repeat || !(vk == kF11 || (vk == VK_RETURN && alt))) return false;
    gWindowKey[vk] = 1;
    {
        const auto video = videoLock();
        toggleFullscreen(gSdlWindow, gSurfaceWidth, gSurfaceHeight);
        keepMinimumSize();
    }
    applyConfinement();
    return true;
}

void postKey(const SDL_KeyboardEvent& key) {
    const unsigned vk = virtualKey(key.keysym.sym);
    if (vk == 0) return;
    const bool alt = (key.keysym.mod & KMOD_ALT) != 0 || vk == VK_MENU;
    if (windowKey(vk, key, alt)) return;
    windowPostKey(vk, key.type == SDL_KEYDOWN, alt, key.repeat != 0);
}

void postMouse(unsigned message, int wx, int wy) {
    const PicturePoint point = windowToSurface(wx, wy);
    windowPostPointer(message, point.x, point.y);
}

void postSize() {
    const Uint32 flags = SDL_GetWindowFlags(gSdlWindow);
    if (flags & SDL_WINDOW_MINIMIZED) {
        windowPostSize(SIZE_MINIMIZED, 0, 0);
        return;
    }
    int width = 0, height = 0;
    SDL_GetWindowSize(gSdlWindow, &width, &height);
    windowPostSize((flags & SDL_WINDOW_MAXIMIZED) ? SIZE_MAXIMIZED : SIZE_RESTORED, width, height);
}

// A normal window's place that the window manager's restore may have undone is asked for
// again (see fullscreenWindowChanged). The video lock, which a present holds, is taken only
// while a switch is still being placed, so that a poll does not wait for the present.
void placeAgain() {
    if (!fullscreenPlacing(gSdlWindow)) return;
    const auto video = videoLock();
    fullscreenWindowChanged(gSdlWindow);
}

void postWindowEvent(AppWindow* window, const SDL_WindowEvent& event) {
    switch (event.event) {
        case SDL_WINDOWEVENT_MOVED:
            windowPostMove(event.data1, event.data2);
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_RESTORED:
            postSize();
            applyConfinement();
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            windowFocusChanged(window, 1, 0);
            windowPostSetCursor(0);
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            windowFocusChanged(window, 0, 0);
            break;
        case SDL_WINDOWEVENT_ENTER:
            windowPostSetCursor(0);
            break;
        case SDL_WINDOWEVENT_EXPOSED:
            invalidateWindow(window);
            break;
        case SDL_WINDOWEVENT_CLOSE:
            windowPostClose();
            break;
        default:
            break;
    }
}

void sdlPump() {
    SDL_Event event;
    // Taken from the window system by the display thread; only read here.
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
        AppWindow* window = windowRecord();
        if (!window) continue;  // nothing to deliver to: the event is dropped
        switch (event.type) {
            case SDL_QUIT:  // the last window closed
                windowPostClose();
                break;
            case SDL_WINDOWEVENT:
                postWindowEvent(window, event.window);
                break;
            case SDL_KEYDOWN:
            case SDL_KEYUP:
                postKey(event.key);
                break;
            case SDL_MOUSEMOTION:
                postMouse(MSG_MOUSEMOVE, event.motion.x, event.motion.y);
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP: {
                const bool down = event.type == SDL_MOUSEBUTTONDOWN;
                unsigned message = 0;
                if (event.button.button == SDL_BUTTON_LEFT)
                    message = down ? MSG_LBUTTONDOWN : MSG_LBUTTONUP;
                if (event.button.button == SDL_BUTTON_RIGHT)
                    message = down ? MSG_RBUTTONDOWN : MSG_RBUTTONUP;
                if (event.button.button == SDL_BUTTON_MIDDLE)
                    message = down ? MSG_MBUTTONDOWN : MSG_MBUTTONUP;
                if (message) postMouse(message, event.button.x, event.button.y);
                break;
            }
            default:
                break;
        }
    }
    if (gSdlWindow) placeAgain();
}

void sdlPresent(const uint16_t* pixels, int width, int height, int swapInterval) {
    presenterShow(pixels, width, height, swapInterval);
    if (!pixels) return;
    if (width != gSurfaceWidth || height != gSurfaceHeight) {
        gSurfaceWidth = width;
        gSurfaceHeight = height;
        applyConfinement();  // the shown surface moved
    }
}

// A window manager gives a new window the keyboard focus; without one (a bare X server)
// the window takes it itself, also back from a message box that had it.
void takeFocus() {
    const auto video = videoLock();
    SDL_RaiseWindow(gSdlWindow);
    SDL_SetWindowInputFocus(gSdlWindow);
}

int openWindow(AppWindow* window, int x, int y, int width, int height) {
    // Always resizable (the picture refits) and in the display's real pixels.
    Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (!(window->options & WIN_CAPTION)) flags |= SDL_WINDOW_BORDERLESS;
    gSdlWindow = SDL_CreateWindow(window->className, SDL_max(x, 0), SDL_max(y, 0),
                                  SDL_max(width, 1), SDL_max(height, 1), flags);
    if (!gSdlWindow) return 0;
    gSurfaceWidth = gSurfaceHeight = 0;
    if (!presenterStart(gSdlWindow)) {
        SDL_DestroyWindow(gSdlWindow);
        gSdlWindow = nullptr;
        return 0;
    }
    {
        // After the display thread chose how to show frames: a renderer may have made the
        // native window anew.
        const auto video = videoLock();
        setWindowIcon(gSdlWindow);
        coverWatch(gSdlWindow);
    }
    frameStatsSay(presenterPath());
    return 1;
}

void closeWindow(AppWindow*) {
    pointerHintHide();
    presenterStop();
    coverUnwatch();
    if (gSdlWindow) SDL_DestroyWindow(gSdlWindow);
    gSdlWindow = nullptr;
    gSurfaceWidth = gSurfaceHeight = 0;
}

int moveWindow(AppWindow*, int x, int y, int width, int height) {
    if (!gSdlWindow) return 0;
    const auto video = videoLock();
    SDL_SetWindowPosition(gSdlWindow, x, y);
    SDL_SetWindowSize(gSdlWindow, SDL_max(width, 1), SDL_max(height, 1));
    return 1;
}

void showWindow(AppWindow*, int maximized, int* x, int* y, int* width, int* height) {
    if (!gSdlWindow) return;
    if (maximized) {
        // Without a window manager maximising does nothing, so the window is also given
        // the display's usable area itself.
        const auto video = videoLock();
        SDL_Rect usable;
        const int display = SDL_max(SDL_GetWindowDisplayIndex(gSdlWindow), 0);
        if (SDL_GetDisplayUsableBounds(display, &usable) == 0) {
            SDL_SetWindowPosition(gSdlWindow, usable.x, usable.y);
            SDL_SetWindowSize(gSdlWindow, usable.w, usable.h);
        }
        SDL_ShowWindow(gSdlWindow);
        SDL_MaximizeWindow(gSdlWindow);
        keepMinimumSize();
    } else {
        const auto video = videoLock();
        SDL_ShowWindow(gSdlWindow);
        keepMinimumSize();
    }
    takeFocus();
    SDL_GetWindowPosition(gSdlWindow, x, y);
    SDL_GetWindowSize(gSdlWindow, width, height);
}

void showCursorShape(int shape) {
    const auto video = videoLock();
    if (shape == CURSOR_NONE) {
        SDL_ShowCursor(SDL_DISABLE);
        return;
    }
    static const SDL_SystemCursor kSystem[] = {
        SDL_SYSTEM_CURSOR_ARROW,    SDL_SYSTEM_CURSOR_ARROW,  SDL_SYSTEM_CURSOR_CROSSHAIR,
        SDL_SYSTEM_CURSOR_SIZEWE,   SDL_SYSTEM_CURSOR_SIZENS, SDL_SYSTEM_CURSOR_SIZENWSE,
        SDL_SYSTEM_CURSOR_SIZENESW,
    };
    if (!gCursors[shape]) gCursors[shape] = SDL_CreateSystemCursor(kSystem[shape]);
    if (gCursors[shape]) SDL_SetCursor(gCursors[shape]);
    SDL_ShowCursor(SDL_ENABLE);
}

int displaySize(int* width, int* height) {
    SDL_DisplayMode mode{};
    if (SDL_GetDesktopDisplayMode(0, &mode) != 0) return 0;
    *width = mode.w;
    *height = mode.h;
    return 1;
}

void captureMouse(int on) {
    {
        const auto video = videoLock();
        SDL_CaptureMouse(on ? SDL_TRUE : SDL_FALSE);
    }
    gCaptured = on;
    applyConfinement();
}

void getPointer(int* x, int* y) {
    int wx = 0, wy = 0;
    SDL_GetMouseState(&wx, &wy);
    const PicturePoint point = windowToSurface(wx, wy);
    *x = point.x;
    *y = point.y;
}

// The pointer as the box left it: confined and shaped again as the layer says.
void afterBox() {
    if (gSdlWindow) takeFocus();
    applyConfinement();
    showCursorShape(getCursorShape());
}

int sdlMessageBox(AppWindow* owner, const char* text, const char* caption, unsigned flags) {
    const bool okCancel = (flags & 0xF) == MB_OKCANCEL;
    // Return presses OK; Escape presses Cancel, or OK when that is the only button.
    const Uint32 okKeys = okCancel ? SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT
                                   : SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT |
                                         SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
    const SDL_MessageBoxButtonData buttons[2] = {
        {okKeys, ID_OK, "OK"},
        {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, ID_CANCEL, "Cancel"},
    };
    Uint32 icon = 0;
    if (flags & MB_ICONERROR) icon = SDL_MESSAGEBOX_ERROR;
    if (flags & (MB_ICONQUESTION | MB_ICONINFORMATION)) icon = SDL_MESSAGEBOX_INFORMATION;
    const SDL_MessageBoxData data = {icon,
                                     owner ? gSdlWindow : nullptr,
                                     caption ? caption : "",
                                     text,
                                     okCancel ? 2 : 1,
                                     buttons,
                                     nullptr};
    // The box needs the pointer: free and show it while the box is up.
    {
        const auto video = videoLock();
        if (gSdlWindow) SDL_SetWindowGrab(gSdlWindow, SDL_FALSE);
        SDL_ShowCursor(SDL_ENABLE);
    }
    const int answer = boxShow(data, okCancel);
    if (answer != kBoxPending) afterBox();
    return answer;
}

int sdlPollBox() {
    const int answer = boxPoll();
    if (answer) afterBox();
    return answer;
}

// Time spent away (waitWhileAway), which the clock leaves out.
uint32_t gAwayMillis;

uint32_t realMillis() {
    return SDL_GetTicks() - gAwayMillis;
}

// How often a window away from the screen looks for its return and for events.
constexpr uint32_t kAwayPollMillis = 20;

// Minimised, unmapped, or mapped but covered entirely by other windows.
bool away() {
    const Uint32 flags = SDL_GetWindowFlags(gSdlWindow);
    return (flags & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) || windowCovered();
}

void waitWhileAway() {
    if (!gSdlWindow) return;
    const uint32_t start = SDL_GetTicks();
    for (;;) {
        if (!away() || stopRequestPending()) break;
        SDL_Event event;
        // Taken from the window system by the display thread: only looked at here.
        if (SDL_PeepEvents(&event, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) break;
        SDL_Delay(kAwayPollMillis);
    }
    gAwayMillis += SDL_GetTicks() - start;
}

// When SDL found no display although DISPLAY names one (and no other video driver was
// asked for): 1, with the line that says which display and why it cannot be reached. A
// person who set DISPLAY wants a window; running headless instead would show nothing and
// fill the working folder with the tour's shots.
int unreachableDisplay(const char** reason) {
    const char* display = SDL_getenv("DISPLAY");
    const char* driver = SDL_getenv("SDL_VIDEODRIVER");
    if (!display || !*display || (driver && SDL_strcmp(driver, "x11") != 0)) return 0;
    errno = 0;
    if (Display* x = XOpenDisplay(display)) {
        XCloseDisplay(x);
        return 0;  // reachable: SDL failed for another reason
    }
    const int error = errno;
    static char line[512];
    const char* why = error == ENOENT || error == ECONNREFUSED ? "no X server answers there"
                      : error != 0                             ? std::strerror(error)
                                   : "the X server refused the connection";
    std::snprintf(line, sizeof line,
                  "cannot open the display %s (%s); add --headless to run without a window",
                  display, why);
    *reason = line;
    return 1;
}

// SIGINT and SIGTERM are the window layer's (platformStart), for every back end.
int start(const PlatformOptions&, const char** reason) {
    presenterConfigure(gLinearScaling, gPresentPath);
    // Without a display server to talk to, SDL would settle for its offscreen driver,
    // which shows nothing to anybody; SDL_VIDEODRIVER still lets a user pick any driver.
    if (!SDL_getenv("SDL_VIDEODRIVER") && !SDL_getenv("DISPLAY") &&
        !SDL_getenv("WAYLAND_DISPLAY")) {
        *reason = "DISPLAY is not set";
        return 0;
    }
    // Asked first where SDL would also try other drivers, whose failures say more lines.
    if (!SDL_getenv("WAYLAND_DISPLAY") && unreachableDisplay(reason)) return -1;
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        if (unreachableDisplay(reason)) return -1;
        *reason = SDL_GetError();
        return 0;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || !SDL_strcmp(driver, "offscreen") || !SDL_strcmp(driver, "dummy") ||
        SDL_GetNumVideoDisplays() < 1) {
        SDL_Quit();
        if (unreachableDisplay(reason)) return -1;
        *reason = "no video device";
        return 0;
    }
    if (!SDL_strcmp(driver, "x11")) displayLossInstall();
    return 1;
}

void stop() {
    boxClose();
    closeWindow(nullptr);
    for (SDL_Cursor*& cursor : gCursors) {
        if (cursor) SDL_FreeCursor(cursor);
        cursor = nullptr;
    }
    SDL_Quit();
}

int applyScale(PlatformOptions&, const char* value) {
    if (!std::strcmp(value, "nearest") || !std::strcmp(value, "linear")) {
        gLinearScaling = !std::strcmp(value, "linear");
        return 1;
    }
    std::fprintf(stderr, "orvan: --scale is nearest or linear, not '%s'\n",
                 quoteText(value).c_str());
    return 0;
}

int applyPresent(PlatformOptions&, const char* value) {
    const char* const kPaths[] = {"auto", "gl", "surface"};  // PRESENT_* order
    for (int i = 0; i < 3; ++i) {
        if (!std::strcmp(value, kPaths[i])) {
            gPresentPath = i;
            return 1;
        }
    }
    std::fprintf(stderr, "orvan: --present is auto, gl or surface, not '%s'\n",
                 quoteText(value).c_str());
    return 0;
}

const PlatformOptionRow kSdlOptions[] = {
    {"--scale", "FILTER",
     "nearest or linear (default): how a picture scaled by\n"
     "other than a whole number is filtered in the window",
     applyScale, "linear"},
    {"--present", "PATH",
     "auto (default), gl or surface: a window shows its frames\n"
     "through OpenGL, or converted by the processor; auto\n"
     "converts them where OpenGL is a software rasteriser",
     applyPresent, "auto"},
};

}  // namespace

extern const PlatformBackend kSdlBackend;  // listed in platform/backends.cpp
const PlatformBackend kSdlBackend = {
    .name = "sdl",
    .display = 1,
    .options = {kSdlOptions, static_cast<int>(std::size(kSdlOptions))},
    .start = start,
    .stop = stop,
    // The display thread and the graphics driver's threads behind it (a software GL driver
    // draws the scaled picture with threads of its own) need a core while the next frame
    // is drawn: drawing on every core left the present waiting for one, so drawing and
    // showing took turns instead of overlapping. Converting into the window's surface
    // costs far less, but it and the window system's copy still keep most of a core busy:
    // on two cores, drawing on both was no faster there either.
    .reservedCores = 1,
    .window = {openWindow, closeWindow, moveWindow, showWindow, displaySize, waitWhileAway},
    .pumpEvents = sdlPump,
    .present = sdlPresent,
    .pointer = {showCursorShape, applyConfinement, captureMouse, getPointer},
    .boxes = {sdlMessageBox, sdlPollBox},
    .clockMillis = realMillis,
};
