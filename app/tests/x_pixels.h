// x_pixels.h: a small X client for tests: what a window shows, read through the X server.
#pragma once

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
