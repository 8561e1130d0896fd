// sdl_fullscreen.h: F11 and Alt+Enter: the window covers its display and goes back
// (platform-internal, SDL back end).
#pragma once

#include <SDL.h>

// Switches the window between covering its whole display (no mode switch) and the place
// and size it had before. A window manager does it when one runs that answers fullscreen
// requests; without one the window is moved and sized to the display itself. The
// program's thread calls it holding the video lock.
void toggleFullscreen(SDL_Window* window);
