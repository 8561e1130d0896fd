// texture_load_test.cpp: size checks, mip chains, texel conversion and setAlphaNibble.
#include "texture/texture_load.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support/ras_standin.h"
#include "texture/tests/tga_fixture.h"
#include "texture/texture_cache.h"

namespace {

// Loads a 32-bit image from pixels; returns the texel block (empty on failure).
struct Loaded {
    int ok;
    TextureDesc desc;
    std::vector<uint16_t> texels;
};

Loaded load(int w, int h, const std::vector<uint32_t>& pixels, int format, int alpha, int mipmap) {
    std::string path = writeScratchFile("load.tga", tgaFile32(w, h, pixels));
    Loaded out{0, TextureDesc{}, {}};
    out.ok = loadTexture(path.c_str(), out.desc, format, alpha, mipmap);
    if (out.ok) {
        auto* t = static_cast<uint16_t*>(out.desc.texels);
        out.texels.assign(t, t + textureTexelCount(out.desc));
        freeTexels(out.desc);
    }
    return out;
}

TEST(LoadTexture, FullChainOf256x256) {
    Loaded t = load(256, 256, std::vector<uint32_t>(65536, 0xFFFFFFFF), RAS_TEXFMT_RGB_565, -1, 1);
    ASSERT_EQ(t.ok, 1);
    EXPECT_EQ(t.desc.smallestLevel, 0);
    EXPECT_EQ(t.desc.largestLevel, 8);
    EXPECT_EQ(t.desc.aspect, 0);
    EXPECT_EQ(t.desc.format, RAS_TEXFMT_RGB_565);
    EXPECT_EQ(t.texels.size(), 87381u);
    EXPECT_EQ(t.texels.back(), 0xFFFF);  // the 1 x 1 level of white is white
}

TEST(LoadTexture, WideImageLevelsAndBoxes) {
    // 256 x 64: the left half (columns 0-127) has red 40, the right half red 200, with one
    // odd pixel in each half so that truncation shows: (40 * 8191 + 41) / 8192 = 40.
    std::vector<uint32_t> pixels(256 * 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 256; ++x) pixels[y * 256 + x] = x < 128 ? 0x7F280000 : 0x7FC80000;
    pixels[5 * 256 + 3] = 0x7F290000;
    Loaded t = load(256, 64, pixels, RAS_TEXFMT_ALPHA_INTENSITY_88, -1, 1);
    ASSERT_EQ(t.ok, 1);
    EXPECT_EQ(t.desc.smallestLevel, 0);
    EXPECT_EQ(t.desc.largestLevel, 8);
    EXPECT_EQ(t.desc.aspect, 2);
    // 256x64, 128x32, 64x16, 32x8, 16x4, 8x2, 4x1, 2x1, 1x1.
    const int sizes[][2] = {{256, 64}, {128, 32}, {64, 16}, {32, 8}, {16, 4},
                            {8, 2},    {4, 1},    {2, 1},   {1, 1}};
    size_t total = 0;
    for (auto& s : sizes) total += size_t(s[0]) * s[1];
    ASSERT_EQ(t.texels.size(), total);
    // The 2 x 1 level: boxes of 128 x 64 base pixels, left columns 0-127, right 128-255.
    ASSERT_EQ(t.texels[total - 3], 0x7F28);
    ASSERT_EQ(t.texels[total - 2], 0x7FC8);
    // The 1 x 1 level averages everything: (40 + 200) / 2.
    EXPECT_EQ(t.texels[total - 1], 0x7F78);
    // The 4 x 1 level: boxes of 64 x 64.
    EXPECT_EQ(std::vector<uint16_t>(t.texels.end() - 7, t.texels.end() - 3),
              (std::vector<uint16_t>{0x7F28, 0x7F28, 0x7FC8, 0x7FC8}));
}

TEST(LoadTexture, WithoutChainKeepsLevelZero) {
    Loaded t = load(256, 64, std::vector<uint32_t>(256 * 64), RAS_TEXFMT_RGB_565, -1, 0);
    ASSERT_EQ(t.ok, 1);
    EXPECT_EQ(t.desc.smallestLevel, 8);
    EXPECT_EQ(t.desc.largestLevel, 8);
    EXPECT_EQ(t.texels.size(), 256u * 64);
}

TEST(LoadTexture, TallImageHasNegativeAspectAndTruncatingAverages) {
    // 1 x 2 with red 1 and 2: the 1 x 1 level is (1 + 2) >> 1 = 1.
    Loaded t = load(1, 2, {0xFF010000, 0xFF020000}, RAS_TEXFMT_ALPHA_INTENSITY_88, -1, 1);
    ASSERT_EQ(t.ok, 1);
    EXPECT_EQ(t.desc.aspect, -1);
    EXPECT_EQ(t.desc.largestLevel, 1);
    EXPECT_EQ(t.texels, (std::vector<uint16_t>{0xFF01, 0xFF02, 0xFF01}));
}

TEST(LoadTexture, TexelConversions) {
    struct Case {
        uint32_t pixel;  // 0xAARRGGBB
        int format, alpha;
        uint16_t texel;
        int32_t formatRecorded;
    } cases[] = {
        {0x00C80A0A, RAS_TEXFMT_ALPHA_INTENSITY_88, 127, 0x7FC8, 13},
        {0xFFFFFFFF, RAS_TEXFMT_RGB_565, -1, 0xFFFF, 10},
        {0x00FFFFFF, RAS_TEXFMT_ARGB_4444, 128, 0x8FFF, 12},
        {0x3012AB56, RAS_TEXFMT_ARGB_4444, -1, 0x31A5, 12},  // file alpha kept
        {0xFF10FF08, RAS_TEXFMT_RGB_565, -1, 0x17E1, 10},
        {0xFF10FF08, 99, -1, 0x17E1, 10},  // unknown formats mean 5:6:5
        {0x12345678, RAS_TEXFMT_ALPHA_8, -1, 0x32AF, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.texel);
        Loaded t = load(1, 1, {c.pixel}, c.format, c.alpha, 1);
        ASSERT_EQ(t.ok, 1);
        EXPECT_EQ(t.desc.format, c.formatRecorded);
        EXPECT_EQ(t.texels, std::vector<uint16_t>{c.texel});
    }
}

TEST(LoadTexture, RefusesSidesThatAreNotPowersOfTwoUpTo256) {
    const int sizes[][2] = {{300, 256}, {512, 512}, {256, 3}, {0, 0}, {0, 4}};
    for (auto& s : sizes) {
        SCOPED_TRACE(std::to_string(s[0]) + "x" + std::to_string(s[1]));
        LogRecorder log;
        std::string path = writeScratchFile(
            "refused.tga", tgaFile32(s[0], s[1], std::vector<uint32_t>(size_t(s[0]) * s[1])));
        TextureDesc desc{1, 2, 3, 4, &log};
        std::string reason;
        EXPECT_EQ(loadTexture(path.c_str(), desc, RAS_TEXFMT_RGB_565, -1, 1, &reason), 0);
        const std::string size = std::to_string(s[0]) + "x" + std::to_string(s[1]);
        EXPECT_EQ(log.text(), "can't handle this texture (" + size + ")\n");
        EXPECT_EQ(reason, "size " + size + " not supported");
        EXPECT_EQ(desc.smallestLevel, 1);  // untouched
        EXPECT_EQ(desc.texels, &log);
    }
}

// The board holds sides at most 8:1 apart: 256x32 and 8x64 load, 256x16, 16x256 and 256x1
// are refused with that rule.
TEST(LoadTexture, RefusesSidesMoreThanEightTimesApart) {
    const int sizes[][3] = {{256, 32, 1}, {8, 64, 1},  {256, 16, 0},
                            {16, 256, 0}, {256, 1, 0}, {1, 16, 0}};
    for (auto& s : sizes) {
        const std::string size = std::to_string(s[0]) + "x" + std::to_string(s[1]);
        SCOPED_TRACE(size);
        LogRecorder log;
        std::string path = writeScratchFile(
            "ratio.tga", tgaFile32(s[0], s[1], std::vector<uint32_t>(size_t(s[0]) * s[1])));
        TextureDesc desc{1, 2, 3, 4, nullptr};
        std::string reason;
        EXPECT_EQ(loadTexture(path.c_str(), desc, RAS_TEXFMT_RGB_565, -1, 1, &reason), s[2]);
        if (s[2]) {
            freeTexels(desc);
            continue;
        }
        EXPECT_EQ(log.text(), "can't handle this texture (" + size + ")\n");
        EXPECT_EQ(
            reason,
            "size " + size + " not supported (the longer side may be at most 8 times the shorter)");
        EXPECT_EQ(desc.smallestLevel, 1);  // untouched
    }
}

TEST(LoadTexture, UnreadableFileFailsSilently) {
    LogRecorder log;
    TextureDesc desc{1, 2, 3, 4, nullptr};
    EXPECT_EQ(loadTexture((scratchDir() + "/missing.dat").c_str(), desc, 10, -1, 1), 0);
    EXPECT_EQ(log.text(), "");
    EXPECT_EQ(desc.largestLevel, 2);
}

TEST(SetAlphaNibble, RewritesAlphaOfEveryLevelAndSendsToEveryUnit) {
    ras_standin::reset();
    TextureCache unit0(0), unit1(1);
    gTextureCaches[0] = &unit0;
    gTextureCaches[1] = &unit1;

    std::string path =
        writeScratchFile("nibble.tga", tgaFile32(4, 2, std::vector<uint32_t>(8, 0x00C80A0A)));
    TextureImage t;
    ASSERT_EQ(loadTexture(path.c_str(), t.desc, RAS_TEXFMT_ALPHA_INTENSITY_88, 127, 1), 1);
    unit0.makeResident(t);  // resident on unit 0 only
    ras_recorder::calls().clear();

    setAlphaNibble(t, 128);
    auto* texels = static_cast<uint16_t*>(t.desc.texels);
    ASSERT_EQ(textureTexelCount(t.desc), 8u + 2 + 1);
    for (int i = 0; i < 11; ++i) EXPECT_EQ(texels[i], 0x8FC8) << i;

    // Unit 0 sends again in place; unit 1 places and sends it.
    auto& calls = ras_recorder::calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].kind, RasCall::UPLOAD);
    EXPECT_EQ(calls[0].unit, 0);
    EXPECT_EQ(calls[0].address, t.residency[0].address);
    EXPECT_EQ(calls[1].kind, RasCall::UPLOAD);
    EXPECT_EQ(calls[1].unit, 1);
    EXPECT_EQ(t.residency[1].resident, 1);

    // Only bits 4-7 of the value count; the low twelve bits of a texel never change.
    setAlphaNibble(t, 0x3A);
    EXPECT_EQ(texels[10], 0x3FC8);

    unit0.releaseTexture(t);
    unit1.releaseTexture(t);
    gTextureCaches[0] = gTextureCaches[1] = nullptr;
}

}  // namespace
