// x_pixels.h: a small X client for tests: what a window shows, where it lies, what it says
// to the window manager, and whether the pointer is held, read through the X server; and a
// window of the test's own laid over the others.
#pragma once

#include <chrono>
#include <string>
#include <vector>

// The window's pixels as 0xRRGGBB words, row by row; empty when they cannot be read.
struct WindowImage {
    int width = 0, height = 0;
    std::vector<unsigned> pixels;
    // Pixels of the rectangle [left, right) x [top, bottom) that are not black.
    int lit(int left, int top, int right, int bottom) const;
};
WindowImage readWindow(const std::string& display, unsigned long window);
// Waits until the window shows a picture drawn into it (many colours: a window not drawn
// into shows one, or the screen's two-colour weave behind it); false after `limit`.
bool waitForPicture(const std::string& display, unsigned long window,
                    std::chrono::milliseconds limit);

// The window's client area on the screen (root coordinates); width 0 when it cannot be read.
struct WindowPlace {
    int x = 0, y = 0, width = 0, height = 0;
};
WindowPlace windowPlace(const std::string& display, unsigned long window);
// The sizes of the images in the window's _NET_WM_ICON, in order (width x height each).
std::vector<std::string> windowIconSizes(const std::string& display, unsigned long window);
// The names of the window's _NET_WM_STATE atoms.
std::vector<std::string> windowStates(const std::string& display, unsigned long window);
// Whether another client may take the pointer now (nobody has grabbed it): a grab tried
// and let go at once.
bool pointerFree(const std::string& display);

// A plain grey window of the test's own over every other window on the screen, at that
// place and size, for as long as it lives (the window manager neither moves nor frames it,
// as with a menu). shown() is false when it could not be made.
class CoverWindow {
  public:
    CoverWindow(const std::string& display, int x, int y, int width, int height);
    ~CoverWindow();
    CoverWindow(const CoverWindow&) = delete;
    CoverWindow& operator=(const CoverWindow&) = delete;

    bool shown() const { return display_ != nullptr; }

  private:
    void* display_ = nullptr;  // Xlib's Display, kept out of this header
};
