// x_window_manager.cpp: see x_window_manager.h. A window manager would also take the
// window's requests to be mapped and moved (SubstructureRedirect); this one leaves them to
// the server and only watches the root window for the client messages sent to it.
#include "app/tests/x_window_manager.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <map>

namespace {

Display* xDisplay(void* display) {
    return static_cast<Display*>(display);
}

// A window that went away between the request and the answer is no fault of the test's.
int ignoreError(Display*, XErrorEvent*) {
    return 0;
}

}  // namespace

FullscreenManager::FullscreenManager(const std::string& display) {
    Display* x = XOpenDisplay(display.c_str());
    if (!x) return;
    XSetErrorHandler(ignoreError);
    display_ = x;
    const Window root = DefaultRootWindow(x);
    // The check window names itself, and the root names it: a manager runs.
    const Window check = XCreateSimpleWindow(x, root, -1, -1, 1, 1, 0, 0, 0);
    const Atom checkAtom = XInternAtom(x, "_NET_SUPPORTING_WM_CHECK", False);
    XChangeProperty(x, check, checkAtom, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&check), 1);
    XChangeProperty(x, root, checkAtom, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&check), 1);
    const Atom supported[] = {XInternAtom(x, "_NET_WM_STATE", False),
                              XInternAtom(x, "_NET_WM_STATE_FULLSCREEN", False)};
    XChangeProperty(x, root, XInternAtom(x, "_NET_SUPPORTED", False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(supported), 2);
    XSelectInput(x, root, SubstructureNotifyMask);
    XSync(x, False);
    thread_ = std::thread([this] { serve(); });
}

FullscreenManager::~FullscreenManager() {
    if (!display_) return;
    stop_ = true;
    thread_.join();
    XCloseDisplay(xDisplay(display_));
}

void FullscreenManager::serve() {
    Display* x = xDisplay(display_);
    const Atom state = XInternAtom(x, "_NET_WM_STATE", False);
    const Atom fullscreen = XInternAtom(x, "_NET_WM_STATE_FULLSCREEN", False);
    const int screenWidth = DisplayWidth(x, DefaultScreen(x));
    const int screenHeight = DisplayHeight(x, DefaultScreen(x));
    std::map<Window, XRectangle> restore;  // windows made fullscreen, and where they were
    pollfd connection{ConnectionNumber(x), POLLIN, 0};
    while (!stop_) {
        if (!XPending(x)) {
            poll(&connection, 1, 20);
            continue;
        }
        XEvent event;
        XNextEvent(x, &event);
        const XClientMessageEvent& message = event.xclient;
        if (event.type != ClientMessage || message.message_type != state) continue;
        if (static_cast<Atom>(message.data.l[1]) != fullscreen &&
            static_cast<Atom>(message.data.l[2]) != fullscreen)
            continue;
        const Window window = message.window;
        const long action = message.data.l[0];  // 0 remove, 1 add, 2 toggle
        const bool enter = action == 1 || (action == 2 && !restore.count(window));
        if (enter && !restore.count(window)) {
            Window child;
            int wx = 0, wy = 0;
            XWindowAttributes attributes;
            XGetWindowAttributes(x, window, &attributes);
            XTranslateCoordinates(x, window, DefaultRootWindow(x), 0, 0, &wx, &wy, &child);
            restore[window] = XRectangle{static_cast<short>(wx), static_cast<short>(wy),
                                         static_cast<unsigned short>(attributes.width),
                                         static_cast<unsigned short>(attributes.height)};
            XChangeProperty(x, window, state, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&fullscreen), 1);
            XMoveResizeWindow(x, window, 0, 0, static_cast<unsigned>(screenWidth),
                              static_cast<unsigned>(screenHeight));
            ++entered_;
        } else if (!enter && restore.count(window)) {
            const XRectangle was = restore[window];
            restore.erase(window);
            XChangeProperty(x, window, state, XA_ATOM, 32, PropModeReplace, nullptr, 0);
            XMoveResizeWindow(x, window, was.x, was.y, was.width, was.height);
            ++left_;
        }
        XFlush(x);
    }
}
