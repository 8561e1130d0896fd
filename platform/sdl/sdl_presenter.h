// sdl_presenter.h: the SDL back end's display thread (platform-internal).
//
// Presenting a frame (copying it into a texture, scaling it into the window, handing the
// window to the display) takes as long as drawing one, or longer. The display thread does
// it while the program draws the next frame. It owns the window's renderer (SDL wants
// every renderer call on the thread that made the renderer), or writes the window's
// surface where that is cheaper (sdl_presenter.cpp). It also takes the window's
// events from the window system (the renderer follows the window's size from them), which
// the program's thread then reads from SDL's queue.
//
// SDL's window state is shared by the two threads: the display thread holds the video
// lock while it presents or takes events, the program's thread while it changes the
// window (place, size, pointer, cursor, boxes).
#pragma once

#include <SDL.h>

#include <cstdint>
#include <mutex>

// How frames are shown (--present): through SDL's renderer (the graphics driver), or
// converted into the window's surface by the processor; auto takes the surface where the
// graphics driver is a software one.
enum { PRESENT_AUTO = 0, PRESENT_GL = 1, PRESENT_SURFACE = 2 };

// Starts the display thread for the window; 1 when it can show frames (a renderer or the
// window's surface), else 0 (and no thread runs).
int presenterStart(SDL_Window* window);
// How the running display thread shows frames, in words.
const char* presenterPath();
// Shows nothing more, destroys the renderer and ends the thread. Safe when none runs.
void presenterStop();
// Hands a frame of width x height 5:6:5 pixels to the display thread and returns once the
// frame handed before has been shown: from then on only `pixels` is read, until the next
// call returns. Null pixels hand nothing and only wait (the buffers are about to go).
void presenterShow(const uint16_t* pixels, int width, int height, int swapInterval);
// Scales that are not whole numbers filter linearly (1) or take the nearest pixel (0);
// whole scales always take the nearest pixel. `path` is a PRESENT_* value. For windows
// opened after the call.
void presenterConfigure(int linear, int path);
// Held by the program's thread around its calls that change the window.
std::unique_lock<std::mutex> videoLock();
