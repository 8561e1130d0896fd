// sdl_fullscreen.h: F11 and Alt+Enter: the window switches between covering its display
// and a normal window (platform-internal, SDL back end).
#pragma once

#include <SDL.h>

// Switches the window between covering its display (no mode switch) and a normal window:
// decorated, resizable, where and as large as it was when it last was one, or else of the
// picture's size (width x height, at most 90 % of the display, aspect kept) in the
// display's middle. The window covers its display when it is fullscreen or as large as
// the display without a caption (the maximised start). A window manager covers it when one
// runs that answers fullscreen requests; without one the window is moved and sized to the
// display itself. The program's thread calls it holding the video lock.
void toggleFullscreen(SDL_Window* window, int width, int height);
// While a switch to a normal window is still being placed (the program's thread polls it):
// a normal window's place asked for while the window manager restored it from maximised is
// asked for again where it was lost. The program's thread calls fullscreenWindowChanged
// holding the video lock, and only while fullscreenPlacing says the window is being placed.
bool fullscreenPlacing(SDL_Window* window);
void fullscreenWindowChanged(SDL_Window* window);
// Whether the window covers its display (see toggleFullscreen).
bool coversDisplay(SDL_Window* window);
// A normal window's picture size when the picture's is not known yet.
constexpr int kNormalWidth = 640, kNormalHeight = 480;
