// pointer_hint.h: a line on the screen that says how to free the pointer, while the
// window that covers the display holds it (platform-internal, SDL back end).
#pragma once

#include <SDL.h>

// The line says this.
constexpr const char* kPointerHint = "Alt+Tab or F11 frees the pointer";
// How long it stays, in milliseconds.
constexpr int kPointerHintMillis = 3000;

// Shows the line for kPointerHintMillis at the top of the window's display, once a run
// (the covering start): a small window of its own, above the others and taking no input,
// drawn by a thread with its own connection to the X server. Nothing happens on other
// window systems, or when the X server has no "fixed" font. The program's thread calls
// it holding the video lock.
void pointerHintShow(SDL_Window* window);
// Takes the line away now (the window no longer covers the display, or it closes); the
// thread has ended when this returns.
void pointerHintHide();
