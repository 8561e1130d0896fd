// x_window_manager.cpp: see x_window_manager.h. A window manager would also take the
// window's requests to be mapped and moved (SubstructureRedirect); this one leaves them to
// the server and only watches the root window for the client messages sent to it.
#include "app/tests/x_window_manager.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <thread>

#include "app/tests/x_server.h"
#include "test_support/wait_until.h"

namespace {

// Gives tests two window managers: FullscreenManager, which runs on a thread of the test process,
// and Openbox, which runs as a child process. FullscreenManager announces itself in properties of
// the root window, then hands its connection to serve(), which alone uses it until the destructor
// has set stop_ and joined the thread. Openbox is started with a folder of its own, and its
// constructor polls managerName() until the manager has announced itself or ended. Its destructor
// stops the process before removing the folder. Both classes meet in _NET_SUPPORTING_WM_CHECK,
// which the first writes and the second reads.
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
    // Format 32 data is handed to Xlib as longs. Window and Atom are unsigned longs, so their
    // addresses can be passed as they are.
    XChangeProperty(x, check, checkAtom, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&check), 1);
    XChangeProperty(x, root, checkAtom, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&check), 1);
    // Programs look in this list before they ask for a state, so it names just what serve()
    // handles.
    const Atom supported[] = {XInternAtom(x, "_NET_WM_STATE", False),
                              XInternAtom(x, "_NET_WM_STATE_FULLSCREEN", False)};
    XChangeProperty(x, root, XInternAtom(x, "_NET_SUPPORTED", False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(supported), 2);
    // Client messages about window states are sent to the root with the substructure masks, and
    // selecting this one is enough to receive them.
    XSelectInput(x, root, SubstructureNotifyMask);
    // The server has the properties and the event selection before the constructor returns, so a
    // program started afterwards finds a manager and its first request is not missed.
    XSync(x, False);
    thread_ = std::thread([this] { serve(); });
}

FullscreenManager::~FullscreenManager() {
    // Without a connection no thread was started, so there is nothing to join. Otherwise the join
    // must come before the close, as serve() uses the connection to its last round.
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
    // A window is in this map exactly while it is held fullscreen, so the map also answers what a
    // toggle should do.
    std::map<Window, XRectangle> restore;  // windows made fullscreen, and where they were
    pollfd connection{ConnectionNumber(x), POLLIN, 0};
    while (!stop_) {
        // XPending comes first because events may already be in Xlib's queue, where poll on the
        // socket would not see them. XNextEvent alone would block and never notice stop_; with the
        // 20 ms poll an idle loop sees it soon.
        if (!XPending(x)) {
            poll(&connection, 1, 20);
            continue;
        }
        XEvent event;
        XNextEvent(x, &event);
        const XClientMessageEvent& message = event.xclient;
        if (event.type != ClientMessage || message.message_type != state) continue;
        // One message can change two states at once, so the fullscreen atom may be in either
        // place.
        if (static_cast<Atom>(message.data.l[1]) != fullscreen &&
            static_cast<Atom>(message.data.l[2]) != fullscreen)
            continue;
        const Window window = message.window;
        const long action = message.data.l[0];  // 0 remove, 1 add, 2 toggle
        const bool enter = action == 1 || (action == 2 && !restore.count(window));
        // A repeated add is ignored; otherwise the saved place would be overwritten by the
        // fullscreen one. On a 1024x768 screen, a 640x480 window at (100, 50) is saved as that,
        // then moved to (0, 0) at 1024x768, and a later remove puts it back.
        if (enter && !restore.count(window)) {
            Window child;
            int wx = 0, wy = 0;
            XWindowAttributes attributes;
            XGetWindowAttributes(x, window, &attributes);
            XTranslateCoordinates(x, window, DefaultRootWindow(x), 0, 0, &wx, &wy, &child);
            restore[window] = XRectangle{static_cast<short>(wx), static_cast<short>(wy),
                                         static_cast<unsigned short>(attributes.width),
                                         static_cast<unsigned short>(attributes.height)};
            // Replaces the whole state list, so fullscreen becomes the window's only state.
            XChangeProperty(x, window, state, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&fullscreen), 1);
            XMoveResizeWindow(x, window, 0, 0, static_cast<unsigned>(screenWidth),
                              static_cast<unsigned>(screenHeight));
            // Counts actual changes, not messages: a repeated add or a remove for a window that is
            // not fullscreen leaves both counters alone.
            ++entered_;
        } else if (!enter && restore.count(window)) {
            const XRectangle was = restore[window];
            restore.erase(window);
            // Zero items leave the property in place but empty, which reads as no state set.
            XChangeProperty(x, window, state, XA_ATOM, 32, PropModeReplace, nullptr, 0);
            XMoveResizeWindow(x, window, was.x, was.y, was.width, was.height);
            ++left_;
        }
        XFlush(x);
    }
}

namespace {

// The name on the window manager's check window, or empty while none runs.
std::string managerName(Display* x) {
    const Atom check = XInternAtom(x, "_NET_SUPPORTING_WM_CHECK", False);
    const Atom name = XInternAtom(x, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(x, "UTF8_STRING", False);
    // Returns the raw bytes of a property, or an empty string if it is missing or of another type.
    // The limit of 64 is in 32-bit units, so at most 256 bytes of a name are read.
    auto property = [&](Window window, Atom what, Atom type) {
        Atom actual = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        std::string value;
        if (XGetWindowProperty(x, window, what, 0, 64, False, type, &actual, &format, &items,
                               &after, &data) == Success &&
            data && actual == type) {
            // Items of format 32 take a whole long each in memory, while those of format 8, such
            // as a UTF-8 name, are single bytes.
            value.assign(reinterpret_cast<const char*>(data),
                         format == 32 ? items * sizeof(long) : items);
        }
        if (data) XFree(data);
        return value;
    };
    const std::string checkWindow = property(DefaultRootWindow(x), check, XA_WINDOW);
    // Exactly one window id is expected; an absent property gives size 0 and so an empty name.
    if (checkWindow.size() != sizeof(long)) return {};
    long id = 0;
    std::memcpy(&id, checkWindow.data(), sizeof id);
    return property(static_cast<Window>(id), name, utf8);
}

}  // namespace

Openbox::Openbox(const std::string& display) : display_(display) {
    if (display.empty() || !haveProgram("openbox")) return;
    // Process id and display number keep the folders of parallel tests apart: process 1234 on
    // display ":7" uses orvan_1234_openbox7.
    folder_ = (std::filesystem::temp_directory_path() /
               ("orvan_" + std::to_string(getpid()) + "_openbox" + display.substr(1)))
                  .string();
    std::filesystem::create_directories(folder_);
    // The XDG variables point into the new folder, so the user's own configuration, cache and data
    // there are not used.
    pid_ = spawn({"openbox", "--sm-disable"},
                 {"DISPLAY=" + display, "XDG_CONFIG_HOME=" + folder_, "XDG_CACHE_HOME=" + folder_,
                  "XDG_DATA_HOME=" + folder_},
                 open("/dev/null", O_WRONLY), open("/dev/null", O_WRONLY));
    Display* x = XOpenDisplay(display.c_str());
    if (!x) return;
    XSetErrorHandler(ignoreError);  // the check window may come and go
    // Until it says it runs, or it has ended.
    waitUntil(
        [&] {
            // waitpid gives 0 while the child runs, so an early exit ends the wait at once instead
            // of using up the 20 seconds. running_ keeps the result of the last look.
            return (running_ = managerName(x) == "Openbox") || waitpid(pid_, nullptr, WNOHANG) != 0;
        },
        std::chrono::seconds(20), std::chrono::milliseconds(50));
    XCloseDisplay(x);
}

Openbox::~Openbox() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        // waitFor also collects the child when it ends in time. If it does not, SIGKILL cannot be
        // ignored, so the blocking wait after it ends, and the folder is removed only once the
        // process is gone.
        if (waitFor(pid_, std::chrono::seconds(10)) == -1) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
}

bool Openbox::frameExtents(unsigned long window, long extents[4]) const {
    Display* x = XOpenDisplay(display_.c_str());
    if (!x) return false;
    XSetErrorHandler(ignoreError);
    Atom actual = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    // All four values must be there; while the property is not set this is false and the caller's
    // array stays untouched.
    const bool got =
        XGetWindowProperty(x, window, XInternAtom(x, "_NET_FRAME_EXTENTS", False), 0, 4, False,
                           XA_CARDINAL, &actual, &format, &items, &after, &data) == Success &&
        data && format == 32 && items == 4;
    // The four values are longs in Xlib's buffer, so they are copied at that size, and before the
    // buffer is freed.
    if (got) std::memcpy(extents, data, 4 * sizeof(long));
    if (data) XFree(data);
    XCloseDisplay(x);
    return got;
}
