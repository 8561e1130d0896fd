// intro_assets_test.cpp: the light spot, the built-in path and its scaling, failed set-ups.
#include <algorithm>

#include "console/console.h"
#include "intro/tests/intro_fixture.h"
#include "intro/tests/tga_files.h"

namespace {

// Spot texel at offset (dx, dy) from the centre; rows run dy = -128..127.
uint16_t spotTexel(const TextureDesc& spot, int dx, int dy) {
    // Offset (0, 0) is texel 128 * 256 + 128 = 32896, and (127, 127) is the last, 65535. Nothing
    // checks the range, so both offsets must stay within -128..127.
    return static_cast<const uint16_t*>(spot.texels)[(dy + 128) * 256 + dx + 128];
}

TEST(Spot, IsAnOpaqueDiscFallingFrom255AtTheCentreToZeroAtTheRim) {
    TextureDesc spot{};
    ASSERT_EQ(introMakeSpotTexture(spot), 1);
    EXPECT_EQ(spot.smallestLevel, 8);
    EXPECT_EQ(spot.largestLevel, 8);
    EXPECT_EQ(spot.aspect, 0);
    EXPECT_EQ(spot.format, RAS_TEXFMT_ALPHA_INTENSITY_88);
    struct Case {
        int dx, dy, intensity;
    };
    // The expected values fit 256 - 2 * distance held to 0..255: 64 texels out gives 128, one
    // texel gives 254, and the centre's 256 is cut to 255. The corners lie beyond the rim, so they
    // are 0 as well.
    for (const Case& c :
         {Case{0, 0, 255}, Case{0, 64, 128}, Case{64, 0, 128}, Case{0, -128, 0}, Case{-128, 0, 0},
          Case{-128, -128, 0}, Case{127, 127, 0}, Case{1, 0, 254}}) {
        EXPECT_EQ(spotTexel(spot, c.dx, c.dy) & 0xFF, c.intensity) << c.dx << ", " << c.dy;
    }
    // Alpha is the high byte and must be full even in the black corners outside the disc.
    for (int i = 0; i < 65536; ++i) {
        ASSERT_EQ(static_cast<const uint16_t*>(spot.texels)[i] >> 8, 0xFF) << i;
    }
    // The descriptor is local to this test, so introRelease cannot reach its block and the test
    // frees it.
    std::free(spot.texels);
}

class BuiltInPath : public ::testing::Test {
  protected:
    // Runs before each test, so a surface size changed by one test does not reach the next. At 800
    // x 600 the path has scale 1, which gives the whole-pixel coordinates used as reference.
    void SetUp() override {
        gCurrentResolutionCode = RAS_RES_800x600;
        gSurfaceWidth = 800.0f;
        gSurfaceHeight = 600.0f;
    }
};

TEST_F(BuiltInPath, IsTwentyFourJoinedSegmentsAndOneSeparateStrokeWithinItsFrame) {
    introResetPath();
    ASSERT_EQ(gNumPoints, 100);
    // Segment k owns points 4k to 4k + 3, so its end and the next start are two entries that must
    // be equal. 24 segments have 23 joints, the last one between points 91 and 92.
    for (int k = 0; k < 23; ++k) {
        EXPECT_EQ(gPoints[4 * k + 3][X], gPoints[4 * k + 4][X]) << "joint after segment " << k;
        EXPECT_EQ(gPoints[4 * k + 3][Y], gPoints[4 * k + 4][Y]) << "joint after segment " << k;
    }
    // A difference in one coordinate is enough to make the last four points a stroke of their own.
    EXPECT_TRUE(gPoints[95][X] != gPoints[96][X] || gPoints[95][Y] != gPoints[96][Y]);
    float left = 1e9f, right = -1e9f, top = 1e9f, bottom = -1e9f;
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(gPoints[i][X], static_cast<int>(gPoints[i][X])) << "whole pixels, point " << i;
        left = std::min(left, gPoints[i][X]), right = std::max(right, gPoints[i][X]);
        top = std::min(top, gPoints[i][Y]), bottom = std::max(bottom, gPoints[i][Y]);
    }
    // The limits cover the handles as well as the ends. A cubic Bezier curve stays inside the hull
    // of its four points, so the drawn curve keeps within the same frame.
    EXPECT_GE(left, 53.0f);
    EXPECT_LE(right, 772.0f);
    EXPECT_GE(top, 94.0f);
    EXPECT_LE(bottom, 452.0f);
    // Ascenders reach the top of the frame; the letters stand on a baseline near 430.
    EXPECT_EQ(top, 94.0f);
    int onBaseline = 0;
    // Stops at point 95 to leave out the separate stroke; each comparison adds 0 or 1.
    for (int i = 0; i < 96; ++i) onBaseline += gPoints[i][Y] >= 424.0f && gPoints[i][Y] <= 436.0f;
    EXPECT_GE(onBaseline, 10);
}

TEST_F(BuiltInPath, IsScaledToTheSurfaceAndLeavesLaterPointsAlone) {
    introResetPath();
    float reference[100][2];
    // 200 floats are 100 points of two coordinates. The copy has to be taken before the next reset
    // overwrites the array.
    std::copy(&gPoints[0][0], &gPoints[0][0] + 200, &reference[0][0]);
    // A marker in the first entry after the path, to show that a reset writes no further than
    // point 99.
    gPoints[100][X] = 12.0f;
    gPoints[100][Y] = 34.0f;
    gSurfaceWidth = 640.0f;
    gSurfaceHeight = 480.0f;
    // A wrong count, so that the 100 expected below can only come from the reset.
    gNumPoints = 7;
    introResetPath();
    EXPECT_EQ(gNumPoints, 100);
    for (int i = 0; i < 100; ++i) {
        EXPECT_NEAR(gPoints[i][X], 0.8 * reference[i][X], 1e-3) << i;
        EXPECT_NEAR(gPoints[i][Y], 0.8 * reference[i][Y], 1e-3) << i;
    }
    EXPECT_EQ(gPoints[100][X], 12.0f);
    EXPECT_EQ(gPoints[100][Y], 34.0f);
}

// The table's modes stretch the path's 800 x 600 frame over the surface (1280 x 1024 too);
// any other size scales it by the smaller ratio, keeping its shape, and centres it on whole
// pixels: wide, 4:3 of its own, upright and the smallest size.
TEST_F(BuiltInPath, AtASizeOfItsOwnIsScaledByTheSmallerRatioAndCentred) {
    introResetPath();
    float reference[100][2];
    std::copy(&gPoints[0][0], &gPoints[0][0] + 200, &reference[0][0]);
    // Code 0 asks for a lookup by size. For 1366 x 768 the ratios are 1.7075 and 1.28; the smaller
    // makes the frame 1024 wide, leaving (1366 - 1024) / 2 = 171 on the left. For 720 x 1280 the
    // scale is 0.9, the frame 540 high and the top (1280 - 540) / 2 = 370.
    const struct {
        int code, width, height;
        float scaleX, scaleY, left, top;
    } cases[] = {
        {RAS_RES_1280x1024, 1280, 1024, 1.6f, 1024.0f / 600.0f, 0.0f, 0.0f},
        {0, 1920, 1080, 1.8f, 1.8f, 240.0f, 0.0f},
        {0, 3840, 2160, 3.6f, 3.6f, 480.0f, 0.0f},
        {0, 1366, 768, 1.28f, 1.28f, 171.0f, 0.0f},
        {0, 1440, 1080, 1.8f, 1.8f, 0.0f, 0.0f},
        {0, 720, 1280, 0.9f, 0.9f, 0.0f, 370.0f},
        {0, 320, 240, 0.4f, 0.4f, 0.0f, 0.0f},
    };
    for (const auto& c : cases) {
        gSurfaceWidth = static_cast<float>(c.width);
        gSurfaceHeight = static_cast<float>(c.height);
        // Set before the reset, along with the surface size, because stretching or centring
        // depends on whether the size is one of the table's modes.
        gCurrentResolutionCode = c.code ? c.code : rasResolutionOfSize(c.width, c.height);
        introResetPath();
        for (int i = 0; i < 100; ++i) {
            EXPECT_NEAR(gPoints[i][X], c.left + c.scaleX * reference[i][X], 2e-3)
                << c.width << " " << i;
            EXPECT_NEAR(gPoints[i][Y], c.top + c.scaleY * reference[i][Y], 2e-3)
                << c.height << " " << i;
            EXPECT_TRUE(gPoints[i][X] >= 0 && gPoints[i][X] < gSurfaceWidth) << c.width << " " << i;
            EXPECT_TRUE(gPoints[i][Y] >= 0 && gPoints[i][Y] < gSurfaceHeight)
                << c.height << " " << i;
        }
    }
}

// introInit against intro files written into a folder of the test's own; no board is
// needed because every case fails before anything is sent to texture memory.
class FailingIntroFiles : public ::testing::Test {
  protected:
    // Starts from four good images, so each test spoils just one. The running flag is raised here
    // so that finding it 0 later proves that the failed set-up cleared it.
    void SetUp() override {
        ASSERT_TRUE(folder_.ok());
        for (int i = 0; i < 4; ++i) writeImage(i, 256);
        gIntroRunning = 1;
    }
    void writeImage(int i, int size) {
        const std::string name = "data/intro" + std::to_string(i) + ".dat";
        ASSERT_TRUE(writeGreyTga(name, size, size, [](int x, int y) { return (x ^ y) & 255; }));
    }
    void expectNothingHeld() {
        EXPECT_EQ(gIntroRunning, 0);
        EXPECT_EQ(gIntroTexels, nullptr);
        EXPECT_EQ(gIntroPristine, nullptr);
        EXPECT_EQ(gSpotTexture.texels, nullptr);
        for (const TextureDesc& image : gIntroTextures) EXPECT_EQ(image.texels, nullptr);
    }
    DataFolder folder_;
};

TEST_F(FailingIntroFiles, AMissingFileFailsAndFreesTheImagesAlreadyLoaded) {
    // Image 2 goes missing so that images 0 and 1 can already be in memory when the failure comes.
    std::filesystem::remove("data/intro2.dat");
    EXPECT_EQ(introInit(), 0);
    expectNothingHeld();
}

TEST_F(FailingIntroFiles, AnImageThatIsNot256By256Fails) {
    // Replaces the good file with a well-formed image, so its size is the only thing wrong.
    writeImage(1, 128);
    EXPECT_EQ(introInit(), 0);
    expectNothingHeld();
}

TEST_F(FailingIntroFiles, AnUnreadableFileFails) {
    FILE* f = std::fopen("data/intro3.dat", "wb");
    ASSERT_NE(f, nullptr);
    // These 12 bytes are shorter than the 18-byte header of a TGA file.
    std::fputs("not an image", f);
    std::fclose(f);
    EXPECT_EQ(introInit(), 0);
    expectNothingHeld();
}

}  // namespace
