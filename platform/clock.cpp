// clock.cpp: the millisecond clock of the running back end.
#include "platform/clock.h"

#include "platform/backend.h"

uint32_t clockMillis() {
    return gBackend->clockMillis();
}
