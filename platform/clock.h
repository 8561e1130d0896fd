// clock.h: the program's millisecond clock.
//
// Monotonic real time under the SDL back end; a virtual clock under the headless back
// end, which advances by 16 ms at each presented frame so that runs are reproducible.
// Until a back end is started the virtual clock runs (at 0), so tests of modules that
// read the clock can set it with clockSet.
#pragma once

#include <cstdint>

// Milliseconds since an arbitrary start, wrapping at 2^32.
uint32_t clockMillis();
// Set and advance the virtual clock; they change nothing while the real clock runs.
void clockSet(uint32_t millis);
void clockAdvance(uint32_t millis);
