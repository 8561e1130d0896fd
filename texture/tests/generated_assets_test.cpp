// generated_assets_test.cpp: the data files the build generates load as the program
// loads them, and between them use every kind of file the reader takes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <utility>

#include "texture/image_file.h"
#include "texture/texture_load.h"

namespace {

// Checks the twelve generated pictures from three sides. dataFiles lists each path with the
// format, alpha and mipmap arguments for loadTexture; the first test loads them all that way, the
// second reads only their raw headers, and the third decodes the bump maps with readImageFile. The
// paths are relative, so the tests must run from the folder that holds data/.
struct DataFile {
    std::string path;  // as the program names it
    int format;
    int alpha;
    int mipmap;
};

std::vector<DataFile> dataFiles() {
    std::vector<DataFile> files = {{"data\\tex.dat", RAS_TEXFMT_RGB_565, -1, 1},
                                   {"data\\bg.dat", RAS_TEXFMT_ARGB_4444, 128, 0}};
    for (int n = 0; n < 6; ++n)
        files.push_back(
            {"data\\bump" + std::to_string(n) + ".dat", RAS_TEXFMT_ALPHA_INTENSITY_88, 127, 1});
    for (int n = 0; n < 4; ++n)
        files.push_back(
            {"data\\intro" + std::to_string(n) + ".dat", RAS_TEXFMT_ALPHA_INTENSITY_88, 127, 0});
    return files;
}

TEST(GeneratedAssets, EveryFileLoadsAs256By256) {
    for (const DataFile& file : dataFiles()) {
        SCOPED_TRACE(file.path);
        TextureDesc desc{};
        ASSERT_EQ(loadTexture(file.path.c_str(), desc, file.format, file.alpha, file.mipmap), 1);
        EXPECT_EQ(desc.largestLevel, 8);
        EXPECT_EQ(desc.aspect, 0);
        freeTexels(desc);
    }
}

TEST(GeneratedAssets, UseEveryKindOfTheReadersSubset) {
    std::set<std::pair<int, int>> kinds;  // (image type, depth)
    for (const DataFile& file : dataFiles()) {
        std::string path = file.path;
        // std::fopen takes the path as it stands, while the reader turns '\' into '/' itself, so
        // it is done here by hand.
        std::replace(path.begin(), path.end(), '\\', '/');
        std::FILE* f = std::fopen(path.c_str(), "rb");
        ASSERT_NE(f, nullptr) << path;
        unsigned char header[18];
        ASSERT_EQ(std::fread(header, 1, 18, f), 18u);
        std::fclose(f);
        EXPECT_EQ(header[0], 0) << path;  // no identification field
        kinds.insert({header[2], header[16]});
    }
    // Equality works both ways: a kind that no file uses fails, and so does a file of a kind
    // outside these ten.
    std::set<std::pair<int, int>> all = {{1, 8},   {9, 8},  {3, 8},   {11, 8}, {2, 16},
                                         {10, 16}, {2, 24}, {10, 24}, {2, 32}, {10, 32}};
    EXPECT_EQ(kinds, all);
}

TEST(GeneratedAssets, HeightMapsHaveReliefAndDiffer) {
    std::vector<std::vector<uint32_t>> maps;
    for (int n = 0; n < 6; ++n) {
        ImageBuffer image;
        std::string path = "data\\bump" + std::to_string(n) + ".dat";
        ASSERT_EQ(readImageFile(path.c_str(), image), 1);
        // 65536 is 256 x 256, the size the first test checks; the loop relies on it.
        std::vector<uint32_t> red(65536);
        for (size_t i = 0; i < red.size(); ++i) red[i] = image.pixels[i] >> 16 & 0xFF;
        auto [lo, hi] = std::minmax_element(red.begin(), red.end());
        EXPECT_GE(*hi - *lo, 128u) << path;
        // Each map meets the ones before it, which makes 15 pairs for six maps.
        for (const auto& other : maps) EXPECT_NE(other, red) << path;
        maps.push_back(std::move(red));
    }
}

}  // namespace
