// console_alloc_test.cpp: printing and drawing the console allocates nothing.
#include <gtest/gtest.h>

#include "console/console.h"
#include "tessra/tessra.h"
#include "test_support/counting_alloc.h"

namespace {

TEST(ConsoleFrame, PrintingAndDrawingAllocateNothing) {
    unsetenv("ZQ_TESSRA_NO_FONT");
    ASSERT_EQ(consoleInit(0, 0, 1, 1, 512, 384, 80, 40, 0xFF00007F), 1);
    // One frame first: the font becomes resident and the rasteriser warms up.
    consolePrintf("fps %5.1f  polys %d\n", 59.94, 5000);
    consoleDraw();
    consoleClear();

    // The counter sees the allocations it is meant to catch.
    const long probe = gAllocations.load();
    int* volatile block = new int(1);
    delete block;
    EXPECT_GT(gAllocations.load(), probe);

    const long before = gAllocations.load();
    for (int frame = 0; frame < 3; ++frame) {
        consoleClear();
        consolePrintf("fps %5.1f  polys %d  mode %s\n", 59.94 + frame, 5000 + frame, "bump");
        consoleSetColor(0xFF007F00);
        consoleDraw();
    }
    EXPECT_EQ(gAllocations.load(), before);
}

}  // namespace
