// x_pixels.cpp: reads a window's pixels with XGetImage (kept apart: Xlib's macros would
// clash with the test framework's names).
#include "app/tests/x_pixels.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

int WindowImage::lit(int left, int top, int right, int bottom) const {
    int count = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            count += (pixels[static_cast<size_t>(y) * width + x] & 0xFFFFFF) != 0;
    return count;
}

namespace {
// A request that fails (the window gone or off the screen) leaves the image empty instead
// of ending the test process.
int ignoreError(Display*, XErrorEvent*) {
    return 0;
}
}  // namespace

WindowImage readWindow(const std::string& display, unsigned long window) {
    WindowImage image;
    XSetErrorHandler(ignoreError);
    Display* x = XOpenDisplay(display.c_str());
    if (!x) return image;
    XWindowAttributes attributes;
    if (XGetWindowAttributes(x, window, &attributes)) {
        if (XImage* shot = XGetImage(x, window, 0, 0, attributes.width, attributes.height,
                                     AllPlanes, ZPixmap)) {
            image.width = shot->width;
            image.height = shot->height;
            image.pixels.resize(static_cast<size_t>(image.width) * image.height);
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
