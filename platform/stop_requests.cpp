// stop_requests.cpp: the end requests that come from outside the window system: SIGINT (an
// interrupt from the terminal) and SIGTERM (a logout, a service manager, `kill`).
//
// The handler only notes the request; the queue turns it into the close message, so the
// program ends through its normal shutdown. The handlers are installed for one request:
// a second signal of either kind ends the process at once, the way it would without them
// (a program that does not reach its shutdown can always be ended).
#include <signal.h>

#include "platform/backend.h"

namespace {

volatile sig_atomic_t gStopRequested;

void noteStopRequest(int) {
    gStopRequested = 1;
}

}  // namespace

void stopRequestsInstall() {
    gStopRequested = 0;
    struct sigaction action {};
    action.sa_handler = noteStopRequest;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

void stopRequestsRemove() {
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    gStopRequested = 0;
}

int stopRequestTake() {
    if (!gStopRequested) return 0;
    gStopRequested = 0;
    return 1;
}
