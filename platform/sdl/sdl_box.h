// sdl_box.h: the SDL back end's message boxes, answered later (platform-internal).
//
// SDL shows a box and waits for its answer inside one call (on X from a child process it
// forks and waits for). That call runs on a thread of its own, so that the program goes on
// stepping while the box is up, and a request to end (SIGTERM, SIGINT) closes the box: the
// child that shows it is ended, and the box is answered as if closed (Cancel, or OK where
// it has no Cancel).
#pragma once

#include <SDL.h>

// Shows the box; kBoxPending, or the answer when it was shown at once (no thread), or 0
// when no box can be shown.
int boxShow(const SDL_MessageBoxData& data, bool okCancel);
// While the box is up: 0, or (once) its answer; a pending end request closes it first.
int boxPoll();
// Closes a box still up, answering nothing (the back end stops).
void boxClose();
