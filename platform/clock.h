// clock.h: the program's millisecond clock.
//
// Monotonic real time under the SDL back end; a virtual clock under the headless back
// end, which advances by 16 ms at each presented frame so that runs are reproducible.
#pragma once

#include <cstdint>

// Milliseconds since an arbitrary start, wrapping at 2^32.
uint32_t clockMillis();
