// window_icon.h: the window's own icon, the one painted at build time (platform-internal,
// SDL back end).
#pragma once

#include <SDL.h>

// The sizes the icon is painted in, and so given to the window system.
constexpr int kIconSizes[] = {48, 128, 256};

// Gives the window the program's icon in every painted size that is found (on X as
// _NET_WM_ICON, elsewhere the largest through SDL), read from the icon theme's folders
// beside the data folder (icons/hicolor/SIZExSIZE/apps/orvan.png in the build folder, or
// share/icons/ beside share/orvan/ where installed). A window without them keeps the
// window manager's icon. The program's thread calls it holding the video lock.
void setWindowIcon(SDL_Window* window);
