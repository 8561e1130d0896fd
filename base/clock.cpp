// clock.cpp: the millisecond clock: the back end's real one, or the virtual clock.
#include "base/clock.h"

namespace {

ClockSource gClockSource;  // null: the virtual clock
uint32_t gVirtualMillis;

}  // namespace

uint32_t clockMillis() {
    return gClockSource ? gClockSource() : gVirtualMillis;
}

void clockSet(uint32_t millis) {
    gVirtualMillis = millis;
}

void clockAdvance(uint32_t millis) {
    gVirtualMillis += millis;
}

void clockUse(ClockSource source) {
    gClockSource = source;
}
