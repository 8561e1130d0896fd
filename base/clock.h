// clock.h: the program's millisecond clock.
//
// The running back end's clock: monotonic real time in a window, a virtual clock without
// a display, which the headless back end advances by 16 ms at each presented frame so
// that runs are reproducible. Until a back end is started the virtual clock runs (at 0),
// so tests of modules that read the clock can set it with clockSet.
#pragma once

#include <cstdint>

// Milliseconds since an arbitrary start, wrapping at 2^32.
uint32_t clockMillis();
// Holds the clock for a frame: takes a reading now, which clockMillis then returns until
// the next clockHold (a recording keeps one value a frame, so that a replay sees the same
// times); returns it. clockRelease lets clockMillis read the clock on every call again.
uint32_t clockHold();
void clockRelease();
// Set and advance the virtual clock; they change nothing while a real clock runs.
void clockSet(uint32_t millis);
void clockAdvance(uint32_t millis);
// The clock clockMillis reads: a back end's real one, or null for the virtual clock.
using ClockSource = uint32_t (*)();
void clockUse(ClockSource source);
