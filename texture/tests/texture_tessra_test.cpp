// texture_tessra_test.cpp: the texture cache and the scene's textures on the real
// rasteriser's texture memory, board size from TESSRA_TEXMEM_KB.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>

#include "base/settings.h"
#include "tessra/tessra.h"
#include "texture/scene_textures.h"
#include "texture/tests/tga_fixture.h"
#include "texture/texture_cache.h"
#include "texture/texture_load.h"

namespace {

class OnTheBoard : public testing::Test {
  protected:
    void start(const char* kilobytes, const char* units = "2") {
        setenv("TESSRA_TEXMEM_KB", kilobytes, 1);
        setenv("TESSRA_TMUS", units, 1);
        ASSERT_EQ(rasInit(), 1);
        ASSERT_EQ(rasSelectBoard(0), 1);
        gTextureCaches[0] = &unit0;
        gTextureCaches[1] = &unit1;
    }
    void TearDown() override {
        releaseSceneTextures();
        for (TextureImage& t : textures) freeTexels(t.desc);
        gTextureCaches[0] = gTextureCaches[1] = nullptr;
        rasShutdown();
        unsetenv("TESSRA_TEXMEM_KB");
        unsetenv("TESSRA_TMUS");
    }

    // A texture of side x side texels (5:6:5), with or without its mip chain.
    TextureImage& texture(int log2Side, bool mipmap) {
        TextureImage& t = textures.emplace_back();
        int smallest = mipmap ? 0 : log2Side;
        uint32_t bytes = rasMipChainSize(smallest, log2Side, 0, RAS_TEXFMT_RGB_565);
        t.desc = TextureDesc{smallest, log2Side, 0, RAS_TEXFMT_RGB_565, std::calloc(bytes, 1)};
        return t;
    }

    // Every resident texture of the cache is accepted by the board at its address.
    void expectAcceptedByTheBoard(const TextureCache& cache) {
        for (TextureImage* t = cache.head; t; t = t->residency[cache.unit].next) {
            uint32_t address = t->residency[cache.unit].address;
            EXPECT_EQ(rasUploadTexture(cache.unit, address, RAS_LEVELS_ALL, &t->desc), 1);
            EXPECT_EQ(rasBindTexture(cache.unit, address, RAS_LEVELS_ALL, &t->desc), 1);
            const TextureImage* next = t->residency[cache.unit].next;
            if (next) {
                EXPECT_LE(address + t->memorySize, next->residency[cache.unit].address);
            }
            EXPECT_FALSE(address < 0x200000 && address + t->memorySize > 0x200000);
        }
    }

    TextureCache unit0{0}, unit1{1};
    std::deque<TextureImage> textures;
};

TEST_F(OnTheBoard, SceneTexturesArePlacedOnBothUnits) {
    start("4096");
    std::strcpy(gTexturePath, "data\\tex.dat");
    std::strcpy(gBackgroundPath, "data\\bg.dat");
    gChromatic = 127;
    ASSERT_EQ(loadSceneTextures(), 1);
    // The largest texture of the program: 256 x 256 with all levels, 87381 texels.
    EXPECT_EQ(gBaseTexture.memorySize, 174762u);
    EXPECT_EQ(gBaseTexture.residency[0].address, 0u);
    EXPECT_EQ(gEnvMap.residency[0].address, 174762u);
    EXPECT_EQ(gBumpMaps[5].residency[0].resident + gBumpMaps[5].residency[1].resident, 0);
    expectAcceptedByTheBoard(unit0);
    expectAcceptedByTheBoard(unit1);

    // Bump map 5 is placed when first bound.
    EXPECT_EQ(unit1.bindTexture(gBumpMaps[5]), 1);
    EXPECT_EQ(unit1.bindTexture(gBumpMaps[5]), 0);
    expectAcceptedByTheBoard(unit1);
}

TEST_F(OnTheBoard, CyclingMoreTexturesThanFitKeepsEveryPlacementValid) {
    start("4096");
    // 30 textures of 174762 bytes; 24 fit in 4 MiB, 12 on each side of the 2 MiB line.
    for (int i = 0; i < 30; ++i) texture(8, true);
    for (int round = 0; round < 3; ++round) {
        for (TextureImage& t : textures) {
            unit0.bindTexture(t);
            ASSERT_EQ(t.residency[0].resident, 1);
        }
    }
    expectAcceptedByTheBoard(unit0);
}

TEST_F(OnTheBoard, TextureLargerThanTheMemoryIsRefused) {
    start("128");  // 131072 bytes, less than one 256 x 256 mip chain
    TextureImage& small = texture(7, true);
    TextureImage& big = texture(8, true);
    unit0.makeResident(small);
    LogRecorder log;
    EXPECT_EQ(unit0.bindTexture(big), 1);
    EXPECT_EQ(big.residency[0].resident, 0);
    EXPECT_EQ(small.residency[0].resident, 1);
    EXPECT_EQ(log.text(), "texture of 174762 bytes is larger than texture memory (131072 bytes)\n");
    // A 256 x 256 texture without its chain (131072 bytes) just fits, after evicting.
    TextureImage& level0 = texture(8, false);
    EXPECT_EQ(unit0.bindTexture(level0), 1);
    EXPECT_EQ(level0.residency[0].address, 0u);
    expectAcceptedByTheBoard(unit0);
}

// Several textures too large for the memory, bound in turn on both units every frame, are
// each reported once for the whole run; a record set up afresh is reported afresh.
TEST_F(OnTheBoard, EachTextureTooLargeIsReportedOnceForTheWholeRun) {
    start("64");
    EXPECT_EQ(textureMemoryBytes(0), 65536u);
    TextureImage& chain = texture(8, true);    // 174762 bytes
    TextureImage& level0 = texture(8, false);  // 131072 bytes
    TextureImage& fits = texture(6, true);
    LogRecorder log;
    for (int frame = 0; frame < 50; ++frame) {
        for (TextureCache* cache : {&unit0, &unit1}) {
            cache->bindTexture(chain);
            cache->bindTexture(fits);
            cache->bindTexture(level0);
        }
    }
    EXPECT_EQ(log.text(),
              "texture of 174762 bytes is larger than texture memory (65536 bytes)\n"
              "texture of 131072 bytes is larger than texture memory (65536 bytes)\n");
    EXPECT_EQ(fits.residency[0].resident + fits.residency[1].resident, 2);

    log.clear();
    const TextureDesc desc = level0.desc;
    level0.reset();
    level0.desc = desc;
    unit0.bindTexture(level0);
    unit0.bindTexture(level0);
    EXPECT_EQ(log.text(), "texture of 131072 bytes is larger than texture memory (65536 bytes)\n");
}

TEST_F(OnTheBoard, TheSceneNeedsRoomForItsLargestTexture) {
    start("4096");
    std::strcpy(gTexturePath, "data\\tex.dat");
    std::strcpy(gBackgroundPath, "data\\bg.dat");
    ASSERT_EQ(loadSceneTextures(), 1);
    EXPECT_EQ(sceneTextureBytesNeeded(), 174762u);  // the base texture and the bump maps
    EXPECT_EQ(textureMemoryBytes(1), 4096u * 1024u);
}

}  // namespace
