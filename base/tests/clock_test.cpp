// clock_test.cpp: the clock held for a frame, over a real source and the virtual clock.
#include "base/clock.h"

#include <gtest/gtest.h>

namespace {

uint32_t gSourceMillis;
uint32_t source() {
    return gSourceMillis;
}

TEST(ClockTest, AHeldClockKeepsItsReadingUntilTheNextHoldOrTheRelease) {
    clockUse(source);
    gSourceMillis = 100;
    EXPECT_EQ(clockHold(), 100u);
    gSourceMillis = 117;
    EXPECT_EQ(clockMillis(), 100u);
    EXPECT_EQ(clockHold(), 117u);
    gSourceMillis = 130;
    EXPECT_EQ(clockMillis(), 117u);
    clockRelease();
    EXPECT_EQ(clockMillis(), 130u);

    clockUse(nullptr);  // the virtual clock: held the same way
    clockSet(16);
    EXPECT_EQ(clockHold(), 16u);
    clockAdvance(16);
    EXPECT_EQ(clockMillis(), 16u);
    EXPECT_EQ(clockHold(), 32u);
    clockRelease();
    clockSet(0);
}

}  // namespace
