// frame_stats.cpp: --stats: the frame rate as the person in front of the display sees it,
// once a second on standard error, split into the time the program draws and the time it
// waits for the back end's present.
#include <chrono>
#include <cstdio>

#include "platform/backend.h"

namespace {

using Clock = std::chrono::steady_clock;

int gEnabled;
Clock::time_point gPeriodStart;
int64_t gWaitedNanos;  // in the present, this period
int gFrames;           // presented this period

double millis(int64_t nanos) {
    return static_cast<double>(nanos) / 1e6;
}

}  // namespace

void frameStatsEnable(int on) {
    gEnabled = on;
    gPeriodStart = Clock::now();
    gWaitedNanos = 0;
    gFrames = 0;
}

void frameStatsSay(const char* line) {
    if (gEnabled) std::fprintf(stderr, "orvan: %s\n", line);
}

int64_t frameStatsNow() {
    return gEnabled ? std::chrono::duration_cast<std::chrono::nanoseconds>(
                          Clock::now().time_since_epoch())
                          .count()
                    : 0;
}

void frameStatsPresented(int64_t presentStart) {
    if (!gEnabled) return;
    const Clock::time_point now = Clock::now();
    gWaitedNanos +=
        std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count() -
        presentStart;
    ++gFrames;
    const int64_t period =
        std::chrono::duration_cast<std::chrono::nanoseconds>(now - gPeriodStart).count();
    if (period < 1000000000) return;
    const double frameMillis = millis(period) / gFrames;
    const double waitMillis = millis(gWaitedNanos) / gFrames;
    std::fprintf(stderr,
                 "orvan: %.1f frames/s, %.2f ms a frame: %.2f ms drawing, %.2f ms waiting for "
                 "the present\n",
                 gFrames * 1e9 / static_cast<double>(period), frameMillis, frameMillis - waitMillis,
                 waitMillis);
    gPeriodStart = now;
    gWaitedNanos = 0;
    gFrames = 0;
}
