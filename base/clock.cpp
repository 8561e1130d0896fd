// clock.cpp: the millisecond clock: the back end's real one, or the virtual clock.
#include "base/clock.h"

namespace {

ClockSource gClockSource;  // null: the virtual clock
uint32_t gVirtualMillis;
bool gHeld;
uint32_t gHeldMillis;

uint32_t readClock() {
    return gClockSource ? gClockSource() : gVirtualMillis;
}

}  // namespace

uint32_t clockMillis() {
    return gHeld ? gHeldMillis : readClock();
}

uint32_t clockHold() {
    gHeld = false;
    gHeldMillis = readClock();
    gHeld = true;
    return gHeldMillis;
}

void clockRelease() {
    gHeld = false;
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
