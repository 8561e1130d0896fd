// intro_board.h: a rasteriser board with an 800 x 600 surface, set up as start-up does
// before the intro, and intro files of the test's own.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/settings.h"
#include "capture/capture.h"
#include "console/console.h"
#include "device/tests/test_board.h"
#include "intro/intro.h"
#include "intro/tests/tga_files.h"
#include "test_support/ras_recorder.h"

class IntroBoard : public ::testing::Test {
  protected:
    void SetUp() override { startBoard(2); }
    void TearDown() override {
        introRelease();
        captureRelease();
        stopTestBoard();
        gIntroEditMode = 0;
        gCapturesLeft = gCapturesRequested = gCaptureNumber = 0;
    }

    // Starts the board again with the given units (and texture memory, when not 0), at
    // 800 x 600 or at a size of its own (as --size opens it).
    void startBoard(int units, int textureKb = 0, int width = 800, int height = 600) {
        const int code = width == 800 && height == 600 ? static_cast<int>(RAS_RES_800x600)
                                                       : rasResolutionOfSize(width, height);
        ASSERT_NO_FATAL_FAILURE(startTestBoard({code, width, height, units, textureKb}));
        gResolutionCode = gCurrentResolutionCode = code;
        gScreenWidth = width;
        gScreenHeight = height;
        gAltResolutionCode = RAS_RES_640x480;
        gAltWidth = 640;
        gAltHeight = 480;
        gRefreshCode = RAS_REFRESH_NONE;
        for (int unit = 0; unit < units; ++unit) rasSetTextureWrap(unit, RAS_CLAMP, RAS_CLAMP);
        gNumTmusUsed = units;
        gIntroEditMode = 0;
        gIntroMouseX = gIntroMouseY = 0;
        // A new board's memory holds no font: the console must place it again.
        gFontTexture.reset();
        clockSet(0);
        ras_recorder::watchBoard();
        ras_recorder::clear();
    }

    // Writes the four intro files into the test's folder, image i with grey(i, x, y).
    void writeImages(const std::function<int(int, int, int)>& grey) {
        ASSERT_TRUE(folder_.ok());
        for (int i = 0; i < 4; ++i) {
            const std::string name = "data/intro" + std::to_string(i) + ".dat";
            ASSERT_TRUE(writeGreyTga(name, 256, 256, [&](int x, int y) { return grey(i, x, y); }));
        }
    }
    void writeFlatImages(int grey) {
        writeImages([grey](int, int, int) { return grey; });
    }

    // The frame just presented, 5:6:5 pixels of the surface (800 x 600 but where a test
    // chose another size).
    std::vector<uint16_t> presented() {
        const int w = static_cast<int>(gSurfaceWidth), h = static_cast<int>(gSurfaceHeight);
        std::vector<uint16_t> pixels(static_cast<size_t>(w) * h);
        EXPECT_NE(rasReadPixels(RAS_BUFFER_FRONT, 0, 0, w, h, w * 2, pixels.data()), 0);
        return pixels;
    }
    static int green(const std::vector<uint16_t>& frame, int x, int y) {
        return (frame[y * 800 + x] >> 5) & 63;
    }
    static int blue(const std::vector<uint16_t>& frame, int x, int y) {
        return frame[y * 800 + x] & 31;
    }
    static int red(const std::vector<uint16_t>& frame, int x, int y) {
        return frame[y * 800 + x] >> 11;
    }

    DataFolder folder_;
};
