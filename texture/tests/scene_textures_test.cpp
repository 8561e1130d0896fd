// scene_textures_test.cpp: loading and placing the scene's textures, the sphere map.
#include "texture/scene_textures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/settings.h"
#include "test_support/ras_standin.h"
#include "texture/tests/tga_fixture.h"
#include "texture/texture_load.h"

namespace {

// Runs loadSceneTextures against two caches and checks the textures, the recorded uploads and the
// log text. The fixture sets the globals the loader reads (paths, chromatic weight, cache table)
// before each test, and useSmallData can move the process into a fresh folder of small pictures.
// TearDown releases the textures and returns to the first folder, so a test does not inherit
// either from the one before. The last two tests call spherizeTexture alone on a hand-made 4 x 4
// texture.
std::vector<TextureImage*> placedInOrder() {
    std::vector<TextureImage*> all = {&gBaseTexture, &gEnvMap, &gBackground};
    for (int n = 0; n < 5; ++n) all.push_back(&gBumpMaps[n]);
    return all;
}

class SceneTexturesTest : public testing::Test {
  protected:
    void SetUp() override {
        ras_standin::reset();
        gTextureCaches[0] = &unit0;
        gTextureCaches[1] = &unit1;
        std::strcpy(gTexturePath, "data\\tex.dat");
        std::strcpy(gBackgroundPath, "data\\bg.dat");
        gChromatic = 127;
        startDir = std::filesystem::current_path();
    }
    void TearDown() override {
        // Has to come before the cache table is cleared: releaseSceneTextures goes through
        // gTextureCaches and would release nothing if both entries were null. One cache left in
        // the table is enough to reach all nine textures.
        releaseSceneTextures();
        gTextureCaches[0] = gTextureCaches[1] = nullptr;
        std::filesystem::current_path(startDir);
    }

    // Runs in a folder of small data files of its own, without the ones named in `skip`.
    void useSmallData(const std::vector<std::string>& skip = {}, int bgWidth = 8) {
        // The background is opaque white, so in 4:4:4:4 every colour nibble is F and the alpha set
        // by the loader stands out. A bgWidth of 16 makes it 16 x 8, which loads but cannot become
        // a sphere map.
        std::vector<std::pair<std::string, Bytes>> files = {
            {"tex.dat", tgaFile32(8, 8, std::vector<uint32_t>(64, 0xFF336699))},
            {"bg.dat",
             tgaFile32(bgWidth, 8, std::vector<uint32_t>(size_t(bgWidth) * 8, 0xFFFFFFFF))},
        };
        // The unsigned product wraps: n = 1 gives 0xFE200000. The red byte grows by 0x10 with n,
        // and the loader replaces the alpha byte by 127.
        for (int n = 0; n < 6; ++n)
            files.push_back({"bump" + std::to_string(n) + ".dat",
                             tgaFile32(4, 4, std::vector<uint32_t>(16, 0xFF100000u * (n + 1)))});
        // A new folder for each call, so a file written for an earlier case cannot stand in for
        // one that is skipped now.
        std::string world = "world-" + std::to_string(worldNumber++);
        std::filesystem::create_directories(scratchDir() + "/" + world + "/data");
        for (auto& [name, bytes] : files) {
            bool skipped = false;
            for (auto& s : skip) skipped |= s == name;
            if (!skipped) writeScratchFile(world + "/data/" + name, bytes);
        }
        std::filesystem::current_path(scratchDir() + "/" + world);
    }

    TextureCache unit0{0}, unit1{1};
    std::filesystem::path startDir;
    // Static because each test gets its own fixture object, while the folder numbers must go on
    // across tests.
    static inline int worldNumber = 0;
};

TEST_F(SceneTexturesTest, LoadsTheGeneratedFilesAndPlacesThemOnEveryUnit) {
    // The working directory is the run directory, where the build generated data/.
    ASSERT_EQ(loadSceneTextures(), 1);

    EXPECT_EQ(gBaseTexture.desc.format, RAS_TEXFMT_RGB_565);
    EXPECT_EQ(gBaseTexture.desc.smallestLevel, 0);
    EXPECT_EQ(gEnvMap.desc.format, RAS_TEXFMT_ARGB_4444);
    EXPECT_EQ(gEnvMap.desc.smallestLevel, gEnvMap.desc.largestLevel);
    EXPECT_EQ(gBackground.desc.format, RAS_TEXFMT_RGB_565);
    EXPECT_EQ(gBackground.desc.smallestLevel, gBackground.desc.largestLevel);
    for (TextureImage& bump : gBumpMaps) {
        EXPECT_EQ(bump.desc.format, RAS_TEXFMT_ALPHA_INTENSITY_88);
        EXPECT_EQ(bump.desc.smallestLevel, 0);
        EXPECT_EQ(static_cast<uint16_t*>(bump.desc.texels)[0] >> 8, 127);
    }
    // Alpha 255 - 127 = 128 keeps the nibble 8 inside the disc; the corner lies outside.
    auto* env = static_cast<uint16_t*>(gEnvMap.desc.texels);
    EXPECT_EQ(env[0], 0);
    EXPECT_EQ(env[128 * 256 + 128] >> 12, 8);

    // Unit 0's eight, then unit 1's eight, in the same order; bump map 5 waits.
    std::vector<TextureImage*> order = placedInOrder();
    auto& calls = ras_recorder::calls();
    ASSERT_EQ(calls.size(), 16u);
    for (size_t i = 0; i < 16; ++i) {
        EXPECT_EQ(calls[i].kind, RasCall::UPLOAD);
        EXPECT_EQ(calls[i].unit, int(i / 8));
        EXPECT_EQ(calls[i].desc, &order[i % 8]->desc);
    }
    EXPECT_EQ(gBumpMaps[5].residency[0].resident, 0);
    EXPECT_EQ(gBumpMaps[5].residency[1].resident, 0);
}

TEST_F(SceneTexturesTest, OneUnitPlacesOnUnitZeroOnly) {
    // Stands for a device with one texture unit; the loader skips null entries.
    gTextureCaches[1] = nullptr;
    useSmallData();
    ASSERT_EQ(loadSceneTextures(), 1);
    ASSERT_EQ(ras_recorder::calls().size(), 8u);
    for (const RasCall& call : ras_recorder::calls()) EXPECT_EQ(call.unit, 0);
    EXPECT_EQ(unit1.head, nullptr);
}

TEST_F(SceneTexturesTest, EnvironmentAlphaFollowsTheChromaticWeight) {
    useSmallData();
    gChromatic = 200.9f;  // truncated to 200: alpha 55, nibble 3
    ASSERT_EQ(loadSceneTextures(), 1);
    auto* env = static_cast<uint16_t*>(gEnvMap.desc.texels);
    // The centre of 8 x 8, where d = 0 and the texel maps to itself: white, with 55 >> 4 = 3 as
    // alpha nibble.
    EXPECT_EQ(env[4 * 8 + 4], 0x3FFF);
}

TEST_F(SceneTexturesTest, MissingBumpMapStopsLoadingAndPlacesNothing) {
    useSmallData({"bump3.dat"});
    LogRecorder log;
    EXPECT_EQ(loadSceneTextures(), 0);
    EXPECT_EQ(log.text(), "failed to load data\\bump3.dat\n");
    // Loading stops at the first failure and keeps what it has; placing starts only after the
    // sixth bump map, so no upload is recorded.
    for (int n = 0; n < 3; ++n) EXPECT_NE(gBumpMaps[n].desc.texels, nullptr) << n;
    for (int n = 3; n < 6; ++n) EXPECT_EQ(gBumpMaps[n].desc.texels, nullptr) << n;
    EXPECT_TRUE(ras_recorder::calls().empty());
    EXPECT_EQ(unit0.head, nullptr);
}

TEST_F(SceneTexturesTest, FailuresNameWhatFailed) {
    struct Case {
        std::vector<std::string> skip;
        int bgWidth;
        const char* message;
    } cases[] = {
        {{"tex.dat"}, 8, "failed to load data\\tex.dat\n"},
        // The environment map comes first from the background file.
        {{"bg.dat"}, 8, "failed to load data\\bg.dat\n"},
        {{}, 16, "failed to spherize envmap\n"},
        {{"bump0.dat"}, 8, "failed to load data\\bump0.dat\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        useSmallData(c.skip, c.bgWidth);
        LogRecorder log;
        EXPECT_EQ(loadSceneTextures(), 0);
        EXPECT_EQ(log.text(), c.message);
        // Later cases load into the same global textures, so what this case left loaded is
        // released first.
        releaseSceneTextures();
    }
}

TEST_F(SceneTexturesTest, RefusedSizeIsReportedBeforeTheFile) {
    useSmallData();
    std::string path = writeScratchFile("odd.tga", tgaFile32(3, 4, std::vector<uint32_t>(12)));
    // The expected log text holds the whole path, so it must fit in gTexturePath, where a longer
    // one would be cut.
    std::snprintf(gTexturePath, sizeof gTexturePath, "%s", path.c_str());
    LogRecorder log;
    EXPECT_EQ(loadSceneTextures(), 0);
    EXPECT_EQ(log.text(), "can't handle this texture (3x4)\nfailed to load " + path + "\n");
}

// Level 0 of a 4 x 4 texture whose texel (row, column) holds 0x100 * row + column + 1.
TextureImage fourByFour() {
    TextureImage t;
    auto* texels = static_cast<uint16_t*>(std::malloc(16 * sizeof(uint16_t)));
    // The + 1 keeps texel (0, 0) from being 0, the value spherizeTexture writes outside the disc.
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) texels[row * 4 + col] = uint16_t(0x100 * row + col + 1);
    // Both level fields are 2, so the side is 1 << 2 = 4 and there is no mip chain.
    t.desc = TextureDesc{2, 2, 0, RAS_TEXFMT_ARGB_4444, texels};
    return t;
}

uint16_t at(int row, int col) {
    return uint16_t(0x100 * row + col + 1);
}

TEST(SpherizeTexture, FourByFour) {
    TextureImage t = fourByFour();
    ASSERT_EQ(spherizeTexture(t), 1);
    // Output texel (i, j) stands for (i - 2, j - 2); outside the disc of radius 2 it is 0.
    // Worked by hand: e.g. (0, 2) is (-2, 0) at d = r, s = 1, source row 2, column 0;
    // (1, 1) is (-1, -1), s = 0.707, source (trunc 1.29, trunc 1.29) = (1, 1).
    const uint16_t expected[16] = {
        0,        0,        at(0, 2), 0,         // row 0, y = -2
        0,        at(1, 1), at(1, 2), at(1, 2),  // row 1, y = -1
        at(2, 0), at(2, 1), at(2, 2), at(2, 2),  // row 2, y = 0
        0,        at(2, 1), at(2, 2), at(2, 2),  // row 3, y = 1
    };
    auto* texels = static_cast<uint16_t*>(t.desc.texels);
    // Texel 7, row 1, column 3, is (1, -1): s = 0.707 gives row trunc 1.29 = 1 and column trunc
    // 2.71 = 2, hence at(1, 2), the same as its left neighbour.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(texels[i], expected[i]) << "texel " << i;
    freeTexels(t.desc);
}

TEST(SpherizeTexture, RefusesNonSquareAndLeavesTexelsAlone) {
    TextureImage t = fourByFour();
    t.desc.aspect = 1;  // 4 x 2
    EXPECT_EQ(spherizeTexture(t), 0);
    auto* texels = static_cast<uint16_t*>(t.desc.texels);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(texels[i], at(i / 4, i % 4));
    freeTexels(t.desc);

    TextureImage empty;
    // Refused before the copy, which would read through the null texels.
    EXPECT_EQ(spherizeTexture(empty), 0);
}

}  // namespace
