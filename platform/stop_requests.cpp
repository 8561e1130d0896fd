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

#include <atomic>

#include "base/staged_file.h"
#include "platform/backend.h"

namespace {

const int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};

volatile sig_atomic_t gStopRequested;
// Signals seen since the handlers were installed. Atomic: the handler's mask holds the
// others back only on its own thread, and a signal that comes while the first's handler runs
// on the main thread is handled on another one at the same time; only one of them may count
// as the first.
std::atomic<int> gStopSignals;
static_assert(std::atomic<int>::is_always_lock_free);

void noteStopRequest(int signalNumber) {
    // Once a request is noted, every write into the broken pipe raises SIGPIPE again (and
    // fails with EPIPE): those are our own writes, not a second request.
    if (signalNumber == SIGPIPE && gStopSignals.load() > 0) return;
    if (gStopSignals.fetch_add(1) == 0) {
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
    gStopSignals.store(0);
    struct sigaction action {};
    action.sa_handler = noteStopRequest;
    sigemptyset(&action.sa_mask);
    // On one thread the handler runs one at a time: a second signal waits for the first's
    // handler there, or is handled on another thread (hence the atomic count).
    for (int s : kStopSignals) sigaddset(&action.sa_mask, s);
    action.sa_flags = SA_RESTART;
    for (int s : kStopSignals) sigaction(s, &action, nullptr);
}

void stopRequestsRemove() {
    for (int s : kStopSignals) signal(s, SIG_DFL);
    gStopRequested = 0;
    gStopSignals.store(0);
}

int stopRequestPending() {
    return gStopRequested ? 1 : 0;
}

int stopRequestTake() {
    if (!gStopRequested) return 0;
    gStopRequested = 0;
    return 1;
}
