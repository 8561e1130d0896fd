// window_cover.h: whether other windows cover the program's window entirely
// (platform-internal, SDL back end).
//
// SDL says when a window is minimised or unmapped, not when it is mapped but hidden behind
// others. An X server without a compositor says so itself, to a client that asks for its
// window's visibility changes: the window is then treated as away, like a minimised one.
// Elsewhere (Wayland, an X server whose compositor draws every window off the screen) no
// such word comes and the window is never taken for covered.
#pragma once

#include <SDL.h>

// Asks the X server for the window's visibility changes and follows them from then on (the
// thread that takes the window's events reads them). The program's thread calls it holding
// the video lock, before the window is first shown. Does nothing on other window systems.
void coverWatch(SDL_Window* window);
// Follows no window any more (it is about to be destroyed).
void coverUnwatch();
// Whether the watched window is entirely covered by other windows, as last said.
bool windowCovered();
