// stop_requests.cpp: the end requests that come from outside the window system: SIGINT (an
// interrupt from the terminal), SIGTERM (a logout, a service manager, `kill`), SIGHUP (the
// terminal closes), SIGQUIT (Ctrl+\) and SIGPIPE (the reader of a pipe we write to ends).
//
// The handler only notes the first request; the queue turns it into the close message, so
// the program ends through its normal shutdown. A second signal of any of these kinds ends
// the process at once, the way it would without the handlers (a program that does not
// reach its shutdown can always be ended), but first removes the temporary files of what
// is being written, so that no partial file is left behind.
#include <signal.h>

#include "base/staged_file.h"
#include "platform/backend.h"

namespace {

const int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};

volatile sig_atomic_t gStopRequested;
volatile sig_atomic_t gStopSignals;  // signals seen since the handlers were installed

void noteStopRequest(int signalNumber) {
    // Once a request is noted, every write into the broken pipe raises SIGPIPE again (and
    // fails with EPIPE): those are our own writes, not a second request.
    if (signalNumber == SIGPIPE && gStopSignals > 0) return;
    if (gStopSignals == 0) {
        gStopSignals = 1;
        gStopRequested = 1;
        return;
    }
    // The writers may be on other threads, which go on until the process is gone: they
    // create no new file from here on.
    stagedRefuseNewFromSignal();
    stagedRemoveAllFromSignal();
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
}

}  // namespace

void stopRequestsInstall() {
    gStopRequested = 0;
    gStopSignals = 0;
    struct sigaction action {};
    action.sa_handler = noteStopRequest;
    sigemptyset(&action.sa_mask);
    // The handler runs one at a time: a second signal waits for the first's handler.
    for (int s : kStopSignals) sigaddset(&action.sa_mask, s);
    action.sa_flags = SA_RESTART;
    for (int s : kStopSignals) sigaction(s, &action, nullptr);
}

void stopRequestsRemove() {
    for (int s : kStopSignals) signal(s, SIG_DFL);
    gStopRequested = 0;
    gStopSignals = 0;
}

int stopRequestPending() {
    return gStopRequested ? 1 : 0;
}

int stopRequestTake() {
    if (!gStopRequested) return 0;
    gStopRequested = 0;
    return 1;
}
