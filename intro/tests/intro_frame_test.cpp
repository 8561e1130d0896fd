// intro_frame_test.cpp: set-up on a board, intro frames, captures and the screen-size toggle.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include "console/console.h"
#include "intro/tests/intro_board.h"
#include "intro/tests/intro_fixture.h"
#include "platform/headless/png_writer.h"

namespace {

LRESULT key(unsigned vk) {
    return introWindowProc(nullptr, MSG_KEYDOWN, vk, 0);
}

TEST_F(IntroBoard, SetUpPlacesTheImagesAndTheSpotInFiveSlotsAtTheTopOfEveryUnit) {
    writeImages([](int i, int x, int y) { return (x + y + 40 * i) & 255; });
    for (int units : {2, 1}) {
        startBoard(units);
        ASSERT_EQ(introInit(), 1) << units;
        EXPECT_EQ(gIntroRunning, 1);
        EXPECT_EQ(gIntroSlotSize, 131072u);
        std::vector<RasCall> expected;
        for (int slot = 1; slot <= 5; ++slot) {
            const TextureDesc* desc = slot < 5 ? &gIntroTextures[slot - 1] : &gSpotTexture;
            for (int unit = 0; unit < units; ++unit) {
                expected.push_back(
                    {RasCall::UPLOAD, unit, rasTextureMemoryLimit(unit) - slot * 131072u, desc});
            }
        }
        ASSERT_EQ(ras_recorder::calls(RasCall::UPLOAD).size(), expected.size());
        for (size_t n = 0; n < expected.size(); ++n) {
            EXPECT_EQ(ras_recorder::calls(RasCall::UPLOAD)[n].unit, expected[n].unit) << n;
            EXPECT_EQ(ras_recorder::calls(RasCall::UPLOAD)[n].address, expected[n].address) << n;
            EXPECT_EQ(ras_recorder::calls(RasCall::UPLOAD)[n].desc, expected[n].desc) << n;
        }
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(gIntroTextures[i].texels, gIntroTexels + i * 65536);
            EXPECT_EQ(gIntroTextures[i].format, RAS_TEXFMT_ALPHA_INTENSITY_88);
        }
        // Row 3, column 5 of image 2: the file's grey, alpha replaced by 127.
        EXPECT_EQ(gIntroTexels[2 * 65536 + 3 * 256 + 5], 0x7F00 | (3 + 5 + 80));
        EXPECT_EQ(std::memcmp(gIntroTexels, gIntroPristine, 4 * 65536 * 2), 0);
        EXPECT_EQ(gConsole.columns, 40);
        EXPECT_EQ(gConsole.rows, 1);
        EXPECT_EQ(gConsole.color, 0xFF7F0000u);
        EXPECT_EQ(gNumPoints, 100);
        EXPECT_EQ(introRelease(), 1);
        EXPECT_EQ(gIntroTexels, nullptr);
        EXPECT_EQ(gIntroPristine, nullptr);
        EXPECT_EQ(gSpotTexture.texels, nullptr);
        for (const TextureDesc& image : gIntroTextures) EXPECT_EQ(image.texels, nullptr);
        ras_recorder::clear();
    }
}

TEST_F(IntroBoard, ABoardTooSmallForTheFiveSlotsGivesUpTheIntro) {
    writeFlatImages(127);
    startBoard(2, 512);  // 512 KiB: four slots of 128 KiB fit, the spot's does not
    EXPECT_EQ(introInit(), 0);
    EXPECT_EQ(gIntroRunning, 0);
    EXPECT_EQ(gIntroTexels, nullptr);
    EXPECT_EQ(gIntroPristine, nullptr);
    EXPECT_EQ(gSpotTexture.texels, nullptr);
    for (const TextureDesc& image : gIntroTextures) EXPECT_EQ(image.texels, nullptr);
}

// The five slots at the top and the prompt's font, which unit 0's cache places at the
// bottom, must not meet: 649 KiB is the least that holds them apart.
TEST_F(IntroBoard, TheLeastTextureMemoryHoldsTheSlotsAndTheFontApart) {
    writeFlatImages(127);
    EXPECT_EQ(introTextureBytesNeeded(), 5u * 131072u + 2u + 8192u);
    for (int units : {2, 1}) {
        startBoard(units, 648);
        EXPECT_EQ(introInit(), 0) << units;
        EXPECT_EQ(gIntroTexels, nullptr);
        startBoard(units, 649);
        ASSERT_EQ(introInit(), 1) << units;
        consolePrintf("PRESS SPACE");
        introDrawFrame();
        ASSERT_EQ(gFontTexture.residency[0].resident, 1);
        EXPECT_LE(gFontTexture.residency[0].address + consoleFontBytes(), introSlotAddress(0, 5));
        introRelease();
    }
}

// Flat images have no relief: every image shows 127/255 of the tint, which at clock 0 is
// green and blue full, red 0. The screen edge is black; the spot, centred at (700, 300)
// at clock 0, doubles the frame.
TEST_F(IntroBoard, FlatImagesShowTheTintedMiddleGreyFadedAtTheBorderAndLitUnderTheSpot) {
    writeFlatImages(127);
    for (int units : {2, 1}) {
        startBoard(units);
        ASSERT_EQ(introInit(), 1);
        introDrawFrame();
        const std::vector<uint16_t> frame = presented();
        SCOPED_TRACE(::testing::Message() << units << " units");
        for (const auto& p : {std::pair{200, 150}, std::pair{300, 450}, std::pair{450, 520}}) {
            EXPECT_EQ(red(frame, p.first, p.second), 0);
            EXPECT_NEAR(green(frame, p.first, p.second), 31, 1) << p.first << ", " << p.second;
            EXPECT_NEAR(blue(frame, p.first, p.second), 15, 1) << p.first << ", " << p.second;
        }
        EXPECT_EQ(frame[300 * 800 + 0], 0);         // left edge
        EXPECT_EQ(frame[0 * 800 + 300], 0);         // top edge
        EXPECT_EQ(frame[300 * 800 + 799], 0);       // right edge, beside the spot
        EXPECT_NEAR(green(frame, 20, 300), 16, 1);  // halfway into the left strip
        EXPECT_NEAR(green(frame, 700, 300), 62, 1);
        EXPECT_NEAR(blue(frame, 700, 300), 31, 1);
        introRelease();
    }
}

// A step from 100 to 160 in every image shows as a dark line where the copy shifted
// toward the light (2 texels in s at clock 0) is brighter: 127 + 100 - 160 with two
// units, half as deep with one.
TEST_F(IntroBoard, OneUnitShowsTheSameReliefAsTwoAtHalfTheContrast) {
    writeImages([](int, int x, int) { return x < 128 ? 100 : 160; });
    int depth[3] = {};
    for (int units : {2, 1}) {
        startBoard(units);
        ASSERT_EQ(introInit(), 1);
        introDrawFrame();
        const std::vector<uint16_t> frame = presented();
        int darkest = 63;
        for (int x = 150; x < 250; ++x) darkest = std::min(darkest, green(frame, x, 150));
        depth[units] = green(frame, 300, 150) - darkest;
        EXPECT_NEAR(green(frame, 300, 150), 31, 1);  // flat there
        introRelease();
    }
    EXPECT_NEAR(depth[2], 31 - 16, 1);  // 127 - 60 = 67: green 16 of 63
    // 127/255 (100 + 255 - 160) = 97, green 24; the frame buffer rounds the first pass to
    // 5:6:5 before the second is added, which may cost a level or two.
    EXPECT_NEAR(depth[1], 31 - 24, 2);
}

// The pen's dents reach texture memory: after some frames the path's start shows a
// groove; once a whole pass has erased it, it is gone again.
TEST_F(IntroBoard, TheGrooveShowsWhereThePenWentAndVanishesAfterTheErasingPass) {
    writeFlatImages(127);
    ASSERT_EQ(introInit(), 1);
    for (int frame = 0; frame < 20; ++frame) introMovePen();  // what 20 frames do to the picture
    auto grooveDepth = [&] {
        const std::vector<uint16_t> frame = presented();
        int deepest = 0;
        // Around the path's first point (192, 409), the end of the O.
        for (int y = 395; y < 425; ++y) {
            for (int x = 175; x < 210; ++x)
                deepest = std::max(deepest, std::abs(green(frame, x, y) - 31));
        }
        return deepest;
    };
    introDrawFrame();
    EXPECT_GE(grooveDepth(), 4);
    EXPECT_FALSE(ras_recorder::calls(RasCall::UPLOAD_ROWS).empty());
    while (gPenPass != 2) introMovePen();
    introDrawFrame();
    EXPECT_LE(grooveDepth(), 1);
}

TEST_F(IntroBoard, TheEditorShowsThePathAndTheCursorAndLeavesThePenAlone) {
    writeFlatImages(127);
    ASSERT_EQ(introInit(), 1);
    gIntroEditMode = 1;
    gIntroMouseX = 600;
    gIntroMouseY = 100;
    introDrawFrame();
    const std::vector<uint16_t> edited = presented();
    EXPECT_EQ(gPenDistance, 0.0f);
    EXPECT_TRUE(ras_recorder::calls(RasCall::UPLOAD_ROWS).empty());
    EXPECT_EQ(std::memcmp(gIntroTexels, gIntroPristine, 4 * 65536 * 2), 0);
    // Each control point is marked by a red X; point 96, the swash's start, sits at (101, 447).
    int reds = 0;
    for (int y = 444; y <= 450; ++y) {
        for (int x = 98; x <= 104; ++x) reds += edited[y * 800 + x] == 0xF800;
    }
    EXPECT_GE(reds, 5);

    // The spinning cursor is drawn at the pointer, after the capture and the prompt.
    gIntroMouseX = 300;
    gIntroMouseY = 250;
    introDrawFrame();
    const std::vector<uint16_t> moved = presented();
    int changed = 0;
    for (int y = 90; y <= 110; ++y) {
        for (int x = 590; x <= 610; ++x) changed += edited[y * 800 + x] != moved[y * 800 + x];
    }
    EXPECT_GT(changed, 10);
}

TEST_F(IntroBoard, ACapturedIntroFrameHoldsTheSceneWithoutThePrompt) {
    writeFlatImages(127);
    ASSERT_EQ(introInit(), 1);
    ASSERT_EQ(captureSetup(0, 0, 800, 600), 1);
    gCapturesRequested = 2;
    gCapturesLeft = 1;
    gCaptureNumber = 7;
    introDrawFrame();
    EXPECT_EQ(gCapturesLeft, 0);
    EXPECT_EQ(gCaptureNumber, 8);
    std::ifstream file("scrn7.tga", std::ios::binary);
    ASSERT_TRUE(file.good());
    const std::vector<uint8_t> tga((std::istreambuf_iterator<char>(file)), {});
    ASSERT_EQ(tga.size(), 18u + 800 * 600 * 3);
    const std::vector<uint16_t> frame = presented();
    int promptDifferences = 0, otherDifferences = 0;
    for (int y = 0; y < 600; ++y) {
        for (int x = 0; x < 800; ++x) {
            const uint8_t* bgr = &tga[18 + ((599 - y) * 800 + x) * 3];  // bottom row first
            const uint16_t p = frame[y * 800 + x];
            const bool same = bgr[0] == ((p & 31) << 3) && bgr[1] == (((p >> 5) & 63) << 2) &&
                              bgr[2] == ((p >> 11) << 3);
            const bool prompt = x >= 80 && x < 400 && y >= 564 && y < 588;
            (prompt ? promptDifferences : otherDifferences) += !same;
        }
    }
    EXPECT_GT(promptDifferences, 50);
    EXPECT_EQ(otherDifferences, 0);
    introDrawFrame();  // nothing armed: no further file
    EXPECT_FALSE(std::ifstream("scrn8.tga").good());
}

TEST_F(IntroBoard, TheScreenSizeToggleSetsTheIntroUpAgainAtTheOtherSize) {
    writeFlatImages(127);
    ASSERT_EQ(introInit(), 1);
    const float x0 = gPoints[0][X], y0 = gPoints[0][Y];
    for (int i = 0; i < 40; ++i) introMovePen();
    ras_recorder::clear();
    gCapturesRequested = 1;
    ASSERT_EQ(captureSetup(0, 0, 800, 600), 1);
    EXPECT_EQ(key('M'), 0);
    EXPECT_EQ(gCaptureRect.width, 640);  // captures follow the screen
    EXPECT_EQ(gCaptureRect.height, 480);
    EXPECT_EQ(gCurrentResolutionCode, RAS_RES_640x480);
    EXPECT_EQ(gSurfaceWidth, 640.0f);
    EXPECT_EQ(gSurfaceHeight, 480.0f);
    EXPECT_EQ(gPenDistance, 0.0f);
    EXPECT_EQ(gPenPass, 0);
    EXPECT_NEAR(gPoints[0][X], 0.8f * x0, 1e-3);
    EXPECT_NEAR(gPoints[0][Y], 0.8f * y0, 1e-3);
    EXPECT_EQ(gConsole.screenWidth, 640.0f);
    EXPECT_EQ(gConsole.columns, 40);
    EXPECT_EQ(std::memcmp(gIntroTexels, gIntroPristine, 4 * 65536 * 2), 0);  // engraving gone
    EXPECT_EQ(ras_recorder::calls(RasCall::UPLOAD).size(),
              10u);  // four images and the spot on both units
    uint16_t pixel;
    EXPECT_NE(rasReadPixels(RAS_BUFFER_BACK, 639, 479, 1, 1, 2, &pixel), 0);
    EXPECT_EQ(rasReadPixels(RAS_BUFFER_BACK, 799, 599, 1, 1, 2, &pixel), 0);
    gCapturesLeft = 1;
    introDrawFrame();  // the frame follows the new size
    EXPECT_EQ(gCaptureNumber, 1);
    EXPECT_EQ(std::filesystem::file_size("scrn0.tga"), 18u + 640 * 480 * 3);
    const std::vector<uint16_t> small = presented();
    EXPECT_EQ(small[240 * 640 + 0], 0);  // the left fade at the new size
    EXPECT_NEAR((small[100 * 640 + 200] >> 5) & 63, 31, 1);

    key('M');
    EXPECT_EQ(gCurrentResolutionCode, RAS_RES_800x600);
    EXPECT_EQ(gSurfaceWidth, 800.0f);
    EXPECT_EQ(gPoints[0][X], x0);
    EXPECT_EQ(gPoints[0][Y], y0);
}

// At a size of its own the picture fills the intro's frame, the 800 x 600 frame scaled by
// the smaller ratio and centred, and the surface beside it stays black; the whole
// engraved word shows along the path, inside the frame: at 16:9 (bars left and right),
// at a 4:3 size of its own (none) and upright (bars above and below).
TEST_F(IntroBoard, AtASizeOfItsOwnThePictureAndTheEngravingFitTheSurface) {
    writeFlatImages(127);
    const struct {
        int width, height;
        int left, top, right, bottom;  // the frame
    } sizes[] = {{1920, 1080, 240, 0, 1680, 1080},
                 {1440, 1080, 0, 0, 1440, 1080},
                 {720, 1280, 0, 370, 720, 910}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(::testing::Message() << size.width << "x" << size.height);
        startBoard(2, 0, size.width, size.height);
        ASSERT_EQ(introInit(), 1);
        const int w = size.width, h = size.height;
        clockSet(0);
        introDrawFrame();
        const std::vector<uint16_t> clean = presented();
        while (gPenPass == 0) introMovePen();  // the whole word engraved
        clockSet(0);
        introDrawFrame();
        const std::vector<uint16_t> engraved = presented();

        // Where the groove may show: within the pen's radius and the emboss shift (10
        // texels) of the path, plus a pixel.
        const float texel =
            std::max(float(size.right - size.left), float(size.bottom - size.top)) / 512.0f;
        const int reach = static_cast<int>(std::ceil(10.0f * texel)) + 1;
        std::vector<uint8_t> nearPath(static_cast<size_t>(w) * h, 0);
        int pathLeft = w, pathRight = 0, pathTop = h, pathBottom = 0;
        for (double d = 0.0; d < 1000.0; d += 0.25) {
            const PathPoint p = penPoint(d);
            const int px = static_cast<int>(p.x), py = static_cast<int>(p.y);
            pathLeft = std::min(pathLeft, px), pathRight = std::max(pathRight, px);
            pathTop = std::min(pathTop, py), pathBottom = std::max(pathBottom, py);
            for (int y = std::max(py - reach, 0); y <= std::min(py + reach, h - 1); ++y)
                for (int x = std::max(px - reach, 0); x <= std::min(px + reach, w - 1); ++x)
                    nearPath[static_cast<size_t>(y) * w + x] = 1;
        }
        int grooveLeft = w, grooveRight = 0, grooveTop = h, grooveBottom = 0, stray = 0, lit = 0;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const size_t at = static_cast<size_t>(y) * w + x;
                const bool inFrame =
                    x >= size.left && x < size.right && y >= size.top && y < size.bottom;
                if (!inFrame) {
                    ASSERT_EQ(clean[at], 0) << x << ", " << y;
                    ASSERT_EQ(engraved[at], 0) << x << ", " << y;
                    continue;
                }
                lit += clean[at] != 0;
                if (clean[at] == engraved[at]) continue;
                stray += !nearPath[at];
                grooveLeft = std::min(grooveLeft, x), grooveRight = std::max(grooveRight, x);
                grooveTop = std::min(grooveTop, y), grooveBottom = std::max(grooveBottom, y);
            }
        }
        EXPECT_GT(lit, (size.right - size.left) * (size.bottom - size.top) * 9 / 10);
        EXPECT_EQ(stray, 0);
        // The groove spans the path's extent.
        EXPECT_NEAR(grooveLeft, pathLeft, reach);
        EXPECT_NEAR(grooveRight, pathRight, reach);
        EXPECT_NEAR(grooveTop, pathTop, reach);
        EXPECT_NEAR(grooveBottom, pathBottom, reach);
        introRelease();
    }
}

// The program then gives everything back, the rasteriser too, and ends with 0xDEADBEEF
// (startup_test.cpp and intro_e2e_test.cpp run it).
TEST_F(IntroBoard, LosingTheDisplayOnTheToggleEndsTheIntroWithTheDisplayMarkedLost) {
    writeFlatImages(127);
    ASSERT_EQ(introInit(), 1);
    gAltResolutionCode = 99;  // no such mode: both attempts to open it fail
    EXPECT_EQ(key('M'), 0);
    EXPECT_EQ(gIntroRunning, 0);
    EXPECT_EQ(gIntroDisplayLost, 1);
    EXPECT_EQ(gSurface, 0u);
}

// A frame of the generated intro pictures while the pen engraves the word, written as
// intro_engraving.png into the folder named by ORVAN_INTRO_SHOT_DIR for a person to look at.
TEST_F(IntroBoard, AFrameOfTheGeneratedPicturesMidEngraving) {
    const std::filesystem::path data = std::filesystem::path(folder_.previous()) / "data";
    if (!std::filesystem::exists(data / "intro0.dat")) GTEST_SKIP() << "no generated data";
    for (int i = 0; i < 4; ++i) {
        const std::string name = "intro" + std::to_string(i) + ".dat";
        std::filesystem::copy_file(data / name, std::filesystem::path("data") / name);
    }
    ASSERT_EQ(introInit(), 1);
    // 500 frames of 16 ms: the pen's work of the first 498 without drawing, then two frames.
    for (int frame = 0; frame < 498; ++frame) introMovePen();
    clockSet(3000 + 498 * 16);
    introDrawFrame();
    clockAdvance(16);
    introDrawFrame();
    EXPECT_EQ(gPenPass, 0);
    EXPECT_GT(gPenDistance, 500.0f);  // past the middle of the word
    const std::vector<uint16_t> frame = presented();
    if (const char* dir = std::getenv("ORVAN_INTRO_SHOT_DIR")) {
        const std::string path = std::string(dir) + "/intro_engraving.png";
        EXPECT_EQ(writePng565(path.c_str(), frame.data(), 800, 600), 1);
        // And the editor's view of the path, with the cursor beside the O.
        key('E');
        gIntroMouseX = 300;
        gIntroMouseY = 200;
        introDrawFrame();
        const std::string editor = std::string(dir) + "/intro_editor.png";
        EXPECT_EQ(writePng565(editor.c_str(), presented().data(), 800, 600), 1);
    }
}

}  // namespace
