// x_pixels.cpp: reads a window's pixels with XGetImage (kept apart: Xlib's macros would
// clash with the test framework's names).
#include "app/tests/x_pixels.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <unordered_set>

#include "test_support/wait_until.h"

// Asks an X server about windows given by id: their pixels, their place, their icon sizes and
// state names, and whether the pointer can be grabbed. Each public query opens its own connection
// from the display string and closes it before returning, so no query depends on an earlier one.
// CoverWindow instead keeps its connection open, because its window exists only as long as that
// does. Failure comes back as an empty, zero or false result. The error handler behind this is one
// setting for the whole process, installed before each connection is opened.
int WindowImage::lit(int left, int top, int right, int bottom) const {
    int count = 0;
    // The rectangle must lie inside the image, as nothing here checks it. With width 100, the
    // point (5, 2) is word 205. The mask drops the top byte, so 0xFF000000 still counts as black.
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            count += (pixels[static_cast<size_t>(y) * width + x] & 0xFFFFFF) != 0;
    return count;
}

namespace {
// A request that fails (the window gone or off the screen) leaves the image empty instead
// of ending the test process.
int ignoreError(Display*, XErrorEvent*) {
    // Xlib ignores this value; the failing call reports through its own result, which the callers
    // test.
    return 0;
}
}  // namespace

WindowImage readWindow(const std::string& display, unsigned long window) {
    WindowImage image;
    XSetErrorHandler(ignoreError);
    Display* x = XOpenDisplay(display.c_str());
    if (!x) return image;
    XWindowAttributes attributes;
    // The size asked here is the size requested from XGetImage, which fails if the window is not
    // viewable.
    if (XGetWindowAttributes(x, window, &attributes)) {
        if (XImage* shot = XGetImage(x, window, 0, 0, attributes.width, attributes.height,
                                     AllPlanes, ZPixmap)) {
            image.width = shot->width;
            image.height = shot->height;
            image.pixels.resize(static_cast<size_t>(image.width) * image.height);
            // XGetPixel allows for the image's byte order and bits per pixel, which a plain copy
            // of its data would not.
            for (int y = 0; y < image.height; ++y)
                for (int x0 = 0; x0 < image.width; ++x0)
                    image.pixels[static_cast<size_t>(y) * image.width + x0] =
                        static_cast<unsigned>(XGetPixel(shot, x0, y));
            XDestroyImage(shot);
        }
    }
    XCloseDisplay(x);
    return image;
}

bool waitForPicture(const std::string& display, unsigned long window,
                    std::chrono::milliseconds limit) {
    constexpr size_t kColours = 16;
    return waitUntil(
        [&] {
            std::unordered_set<unsigned> colours;
            // An image that could not be read has no pixels and so no colours: it counts as not
            // drawn yet, and the wait goes on.
            for (const unsigned pixel : readWindow(display, window).pixels) {
                colours.insert(pixel & 0xFFFFFF);
                if (colours.size() >= kColours) return true;
            }
            return false;
        },
        limit, std::chrono::milliseconds(50));
}

namespace {

// The values of a window's 32-bit property (as longs, as Xlib gives them).
std::vector<long> longProperty(Display* x, unsigned long window, const char* name, Atom type) {
    std::vector<long> values;
    Atom actual = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    // The length limit is in 32-bit units, so 1 << 24 allows 64 MiB, room for large icons. A
    // missing property still returns Success, but with format 0, and gives an empty list.
    if (XGetWindowProperty(x, window, XInternAtom(x, name, False), 0, 1 << 24, False, type, &actual,
                           &format, &items, &after, &data) == Success &&
        data && format == 32) {
        // Format 32 items arrive as longs, 8 bytes each on 64-bit Linux, so they cannot be read as
        // 32-bit integers.
        const long* longs = reinterpret_cast<const long*>(data);
        values.assign(longs, longs + items);
    }
    if (data) XFree(data);
    return values;
}

}  // namespace

WindowPlace windowPlace(const std::string& display, unsigned long window) {
    WindowPlace place;
    XSetErrorHandler(ignoreError);
    Display* x = XOpenDisplay(display.c_str());
    if (!x) return place;
    XWindowAttributes attributes;
    Window child;
    // The window's own attributes give its position relative to its parent, which may be a
    // manager's frame, so its corner (0, 0) is translated to the root. The size is filled in only
    // when both calls succeed.
    if (XGetWindowAttributes(x, window, &attributes) &&
        XTranslateCoordinates(x, window, DefaultRootWindow(x), 0, 0, &place.x, &place.y, &child)) {
        place.width = attributes.width;
        place.height = attributes.height;
    }
    XCloseDisplay(x);
    return place;
}

std::vector<std::string> windowIconSizes(const std::string& display, unsigned long window) {
    std::vector<std::string> sizes;
    XSetErrorHandler(ignoreError);
    Display* x = XOpenDisplay(display.c_str());
    if (!x) return sizes;
    const std::vector<long> icon = longProperty(x, window, "_NET_WM_ICON", XA_CARDINAL);
    // Each image is a width, a height and then width * height pixels. A 16x16 icon followed by a
    // 32x32 one has headers at 0 and 258, and the walk ends at 1284.
    for (size_t at = 0; at + 2 <= icon.size();) {
        const long width = icon[at], height = icon[at + 1];
        // A size of zero or less gives no usable step to the next header, so the walk stops with
        // what it has.
        if (width <= 0 || height <= 0) break;
        sizes.push_back(std::to_string(width) + "x" + std::to_string(height));
        at += 2 + static_cast<size_t>(width * height);
    }
    XCloseDisplay(x);
    return sizes;
}

std::vector<std::string> windowStates(const std::string& display, unsigned long window) {
    std::vector<std::string> names;
    XSetErrorHandler(ignoreError);
    Display* x = XOpenDisplay(display.c_str());
    if (!x) return names;
    for (const long atom : longProperty(x, window, "_NET_WM_STATE", XA_ATOM)) {
        if (char* name = XGetAtomName(x, static_cast<Atom>(atom))) {
            names.push_back(name);
            XFree(name);
        }
    }
    XCloseDisplay(x);
    return names;
}

bool pointerFree(const std::string& display) {
    XSetErrorHandler(ignoreError);
    Display* x = XOpenDisplay(display.c_str());
    if (!x) return false;
    const int status = XGrabPointer(x, DefaultRootWindow(x), False, ButtonPressMask, GrabModeAsync,
                                    GrabModeAsync, None, None, CurrentTime);
    // Only a grab that succeeded is released; otherwise the pointer belongs to another client.
    if (status == GrabSuccess) XUngrabPointer(x, CurrentTime);
    XCloseDisplay(x);
    return status == GrabSuccess;
}

CoverWindow::CoverWindow(const std::string& display, int x, int y, int width, int height) {
    XSetErrorHandler(ignoreError);
    Display* connection = XOpenDisplay(display.c_str());
    if (!connection) return;
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = 0x808080;
    // The server reads only the attributes named in the value mask. It paints the background
    // itself, so the window needs no drawing code or event loop.
    const Window window =
        XCreateWindow(connection, DefaultRootWindow(connection), x, y, static_cast<unsigned>(width),
                      static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                      CWOverrideRedirect | CWBackPixel, &attributes);
    XMapRaised(connection, window);
    // Waits until the server has handled the requests, so the window is mapped once the
    // constructor returns.
    XSync(connection, False);
    display_ = connection;
}

CoverWindow::~CoverWindow() {
    // Closing the connection destroys its window.
    if (display_) XCloseDisplay(static_cast<Display*>(display_));
}
