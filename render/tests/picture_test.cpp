// picture_test.cpp: the torus in every render mode on one and two units, compared with
// reference captures.
//
// Each picture is drawn through the shading and pass composition alone (no frame driver,
// no clock): the program's default scene with the generated data files, the torus turned
// by a fixed orientation, cleared to black, no dither. The middle 224 x 224 pixels of the
// 512 x 384 surface, which hold the whole torus, are compared exactly with a 24-bit TGA
// file in fixtures/ (bottom row first, 5:6:5 channels shifted up, as screen captures are
// written). Set ORVAN_UPDATE_FIXTURES=1 to write the references anew after a deliberate
// change, and look at them before committing them. A mismatch leaves the picture drawn
// as picture_actual_*.tga in the working directory.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/settings.h"
#include "render/passes.h"
#include "render/tests/scene_fixture.h"
#include "tessra/tessra.h"
#include "texture/scene_textures.h"
#include "texture/tga_writer.h"

namespace {

constexpr int kCropX = 144, kCropY = 80, kCropSize = 224;

// The crop as TGA bytes: header, then rows bottom first, blue, green, red.
std::vector<uint8_t> cropAsTga(const std::vector<uint16_t>& screen) {
    TgaImage crop{kCropSize, kCropSize, TgaKind::TRUE_24, false, {}, {}};
    for (int y = kCropY + kCropSize - 1; y >= kCropY; --y) {
        for (int x = kCropX; x < kCropX + kCropSize; ++x) {
            const uint16_t p = screen[y * kWidth + x];
            appendTgaPixel(crop.pixels, TgaKind::TRUE_24,
                           static_cast<uint8_t>(((p >> 11) & 0x1F) << 3),
                           static_cast<uint8_t>(((p >> 5) & 0x3F) << 2),
                           static_cast<uint8_t>((p & 0x1F) << 3));
        }
    }
    return encodeTga(crop);
}

std::vector<uint8_t> readFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    if (!in) return {};
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream out(name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
}

// The references live beside this file: under ORVAN_TEST_SOURCE_DIR when it is set, else
// where the compiler found this source.
std::string fixtureDirectory() {
    if (const char* source = std::getenv("ORVAN_TEST_SOURCE_DIR"))
        return std::string(source) + "/render/tests/fixtures/";
    const std::string self = __FILE__;
    return self.substr(0, self.find_last_of('/') + 1) + "fixtures/";
}

class Picture : public ::testing::TestWithParam<std::pair<int, int>> {
  protected:
    static void SetUpTestSuite() {
        openTestDisplay();
        static bool loaded = false;
        if (!loaded) {
            applyProgramStartSettings();
            applyAfterIntroSettings();
            loaded = loadSceneTextures() == 1;
        }
        texturesLoaded_ = loaded;
    }
    static bool texturesLoaded_;
};
bool Picture::texturesLoaded_ = false;

TEST_P(Picture, MatchesTheReferenceCapture) {
    ASSERT_TRUE(texturesLoaded_) << "the data files are missing: run the tests from the build "
                                    "directory after building the data target";
    const auto [units, mode] = GetParam();
    applyAfterIntroSettings();  // chromatic 127, excess 0, bump map 0 at depth 4, torus
    gSpecialBlend = 1;
    gNumTmusUsed = units;
    gRenderMode = mode;
    setUpView(-0.9f, 0.3f);
    rasClear(0, 0, 0xFFFF);
    composePasses();
    const std::vector<uint8_t> actual = cropAsTga(readBackBuffer());

    const std::string name =
        "torus_mode" + std::to_string(mode) + "_units" + std::to_string(units) + ".tga";
    const std::string reference = fixtureDirectory() + name;
    const char* update = std::getenv("ORVAN_UPDATE_FIXTURES");
    if (update && std::string(update) == "1") {
        writeFile(reference, actual);
        GTEST_SKIP() << "wrote " << reference;
    }

    const std::vector<uint8_t> expected = readFile(reference);
    ASSERT_EQ(expected.size(), actual.size()) << "no reference capture " << reference;
    int differing = 0, firstX = -1, firstY = -1;
    for (size_t k = 18; k < actual.size(); k += 3) {
        if (actual[k] != expected[k] || actual[k + 1] != expected[k + 1] ||
            actual[k + 2] != expected[k + 2]) {
            if (differing++ == 0) {
                const int pixel = static_cast<int>((k - 18) / 3);
                firstX = kCropX + pixel % kCropSize;
                firstY = kCropY + kCropSize - 1 - pixel / kCropSize;
            }
        }
    }
    if (differing) writeFile("picture_actual_" + name, actual);
    EXPECT_EQ(differing, 0) << "pixels differ from " << name << ", the first at (" << firstX << ", "
                            << firstY << ")";
    // The object is there at all: a good part of the crop is not black.
    int lit = 0;
    for (size_t k = 18; k < actual.size(); k += 3)
        lit += actual[k] | actual[k + 1] | actual[k + 2] ? 1 : 0;
    EXPECT_GT(lit, kCropSize * kCropSize / 5);
}

INSTANTIATE_TEST_SUITE_P(ModesAndUnits, Picture,
                         ::testing::Values(std::pair{1, 0}, std::pair{1, 1}, std::pair{1, 2},
                                           std::pair{1, 3}, std::pair{2, 0}, std::pair{2, 1},
                                           std::pair{2, 2}, std::pair{2, 3}),
                         [](const auto& info) {
                             return "units" + std::to_string(info.param.first) + "_mode" +
                                    std::to_string(info.param.second);
                         });

}  // namespace
