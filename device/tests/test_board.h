// test_board.h: the real board started as the program starts it, for the tests of the
// layers above the device layer (console, render, intro).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "base/settings.h"
#include "device/device.h"
#include "tessra/tessra.h"

// The surface to open and the board's make-up.
struct TestBoard {
    int resolution;
    int width, height;  // the resolution's size
    int units = 2;      // texture units
    int textureKb = 0;  // texture memory per unit; 0 for the board's own
};

// Starts the board afresh (whatever ran before is shut down) without dither, with the
// board's units and texture memory; opens the surface into gSurface, its size in
// gSurfaceWidth and gSurfaceHeight; sets the device up and applies the render defaults.
// A step that fails fails the test and returns at once.
inline void startTestBoard(const TestBoard& board) {
    deviceShutdown();
    setenv("TESSRA_DITHER", "0", 1);
    setenv("TESSRA_TMUS", std::to_string(board.units).c_str(), 1);
    if (board.textureKb) {
        setenv("TESSRA_TEXMEM_KB", std::to_string(board.textureKb).c_str(), 1);
    } else {
        unsetenv("TESSRA_TEXMEM_KB");
    }
    ASSERT_EQ(deviceInit(), 1);
    gSurface = openSurface(nullptr, board.resolution, RAS_REFRESH_NONE);
    ASSERT_NE(gSurface, 0u);
    gSurfaceWidth = static_cast<float>(board.width);
    gSurfaceHeight = static_cast<float>(board.height);
    ASSERT_EQ(deviceSetup(), 1);
    applyRenderDefaults();
}

// Shuts the device down (which closes the surface) and leaves the units and the texture
// memory to the environment again.
inline void stopTestBoard() {
    deviceShutdown();
    unsetenv("TESSRA_TMUS");
    unsetenv("TESSRA_TEXMEM_KB");
}
