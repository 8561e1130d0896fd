// alloc_failure_test.cpp: memory that cannot be had makes start-up and opening a surface
// fail through the API (0), never by an exception out of the library; the board then
// works as before once memory is there again.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "tessra/tessra.h"

namespace {

// Allocations by operator new until the one that fails: -1 never fails.
long gFailAfter = -1;

}  // namespace

// The replacements below hand out malloc's blocks and give them back with free, which is
// right; g++ cannot see that across the replacement and warns of a mismatch.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    if (gFailAfter >= 0 && gFailAfter-- == 0) throw std::bad_alloc();
    if (void* block = std::malloc(size ? size : 1)) return block;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
void operator delete(void* block) noexcept {
    std::free(block);
}
void operator delete[](void* block) noexcept {
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    std::free(block);
}
#pragma GCC diagnostic pop

namespace {

struct Vertex {
    float x, y;
};

// Start-up and a surface, with the nth allocation of the library refused: every step
// either works or says it failed; what did start draws.
TEST(AllocationFailure, EveryAllocationOfStartUpFailsThroughTheApi) {
    int failed = 0;
    for (long n = 0;; n++) {
        gFailAfter = n;
        const bool up = rasInit() == 1 && rasSelectBoard(0) == 1;
        const RasSurface surface =
            up ? rasOpenSurface(nullptr, RAS_RES_640x480, RAS_REFRESH_60, RAS_COLORFMT_ABGR,
                                RAS_ORIGIN_UPPER_LEFT, 3, 1)
               : 0;
        const bool reached = gFailAfter >= 0;  // the refusal never came: all allocations swept
        gFailAfter = -1;
        if (!surface) {
            failed++;
            rasShutdown();
            // Memory back: the board starts and opens as ever.
            ASSERT_EQ(rasInit(), 1) << n;
            ASSERT_NE(rasOpenSurface(nullptr, RAS_RES_640x480, RAS_REFRESH_60, RAS_COLORFMT_ABGR,
                                     RAS_ORIGIN_UPPER_LEFT, 3, 1),
                      0u)
                << n;
        }
        // Whatever opened draws: a clear, then one triangle, read back.
        rasSetCoordinateSpace(RAS_COORDS_WINDOW);
        rasSetClipRect(0, 0, 640, 480);
        rasDeclareVertexField(RAS_FIELD_XY, 0, 1);
        rasClear(0x000000FF, 0, 0xFFFF);
        const Vertex a{10, 10}, b{100, 10}, c{10, 100};
        rasSetConstantColor(0xFF00FF00);
        rasSetColorStage(RAS_CC_CONSTANT, RAS_CC_ONE, RAS_CC_ADD_NOTHING);
        rasDrawTriangle(&a, &b, &c);
        uint16_t pixels[2] = {};
        ASSERT_EQ(rasReadPixels(RAS_BUFFER_BACK, 20, 20, 2, 1, 4, pixels), 1) << n;
        EXPECT_EQ(pixels[0], 0x07E0) << n;
        ASSERT_EQ(rasReadPixels(RAS_BUFFER_BACK, 600, 400, 1, 1, 2, pixels), 1) << n;
        EXPECT_EQ(pixels[0], 0xF800) << n;
        rasShutdown();
        if (reached) break;
        ASSERT_LT(n, 10000) << "start-up allocates without end";
    }
    EXPECT_GT(failed, 0);  // some allocation was refused and reported
}

}  // namespace
