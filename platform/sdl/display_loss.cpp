// display_loss.cpp: the end of the program when its X server goes away (a logout, a lost
// remote display, the server ended).
//
// Xlib calls its I/O-error handler when the connection breaks and ends the process with
// exit() if the handler returns. Exit handlers would then run with the connection gone and
// with threads (the rasteriser's workers, a GL driver's) that can no longer be woken, so
// this handler says what happened in one line and ends the process at once instead.
// Each connection (the program's, SDL's display thread's, a box's) calls it when the server
// goes, so several threads may come at once: the first says it and ends the process, and the
// others wait for that end.
#include "platform/sdl/display_loss.h"

#include <X11/Xlib.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>

#include "platform/recording.h"

namespace {

std::atomic_flag gEnding = ATOMIC_FLAG_INIT;

int lostDisplay(Display* display) {
    if (gEnding.test_and_set()) {
        for (;;) pause();  // the first caller's _exit ends this thread too
    }
    const char* name = display ? XDisplayString(display) : nullptr;
    std::fprintf(stderr, "orvan: lost the connection to the X server %s; ending\n",
                 name && *name ? name : "(unnamed)");
    recordingStop();  // what was recorded up to here, complete
    std::fflush(stderr);
    _exit(kDisplayLostStatus);
}

}  // namespace

void displayLossInstall() {
    XSetIOErrorHandler(lostDisplay);
}
