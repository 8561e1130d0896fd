// orvan_assets.cpp: writes Orvan's fourteen data files, or small seed files of every kind
// the image reader takes (for the fuzzer).
//
// usage: orvan_assets DATA_DIR       tex.dat, bg.dat, bump0-5.dat, intro0-3.dat
//        orvan_assets --seeds DIR    one small file of each kind
//
// Between them the data files use every kind of the reader's subset, so the program's
// own start-up exercises all of it.
#include <cstdio>
#include <filesystem>
#include <string>

#include "tools/assets.h"
#include "tools/tga_pictures.h"

namespace {

// Palette for a colour-mapped height map: entry i has red i (the height the program
// reads) and the given tint in green and blue, so the file also looks like something.
std::vector<Rgb> heightPalette(Rgb low, Rgb high) {
    std::vector<Rgb> palette;
    for (int i = 0; i < 256; ++i) palette.push_back(mix(low, high, float(i) / 255.0f));
    return palette;
}

// One quarter of the intro's 512 x 512 picture: image 0 bottom left, 1 bottom right,
// 2 top left, 3 top right; row 0 is the bottom row of each.
HeightMap introQuarter(HeightMap& picture, int n) {
    HeightMap quarter(256, 256);
    int ox = (n & 1) * 256, oy = (n >> 1) * 256;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) quarter.at(x, y) = picture.at(ox + x, oy + y);
    return quarter;
}

bool writeDataFiles(const std::filesystem::path& dir) {
    auto path = [&](const char* name) { return (dir / name).string(); };
    bool ok = true;
    ok &= writeTga(path("tex.dat"), tgaFromPicture(makeBaseTexture(), TgaKind::TRUE_24, false));
    ok &= writeTga(path("bg.dat"), tgaFromPicture(makeBackground(), TgaKind::TRUE_32, true));

    ok &= writeTga(path("bump0.dat"), tgaGreyFromHeights(makeBricks(), TgaKind::TRUE_16, false));
    ok &=
        writeTga(path("bump1.dat"), tgaGreyFromHeights(makeRivetedPlates(), TgaKind::GREY_8, true));
    ok &= writeTga(
        path("bump2.dat"),
        tgaFromHeights(makeWaves(), heightPalette({0, 0.2f, 0.45f}, {0, 0.85f, 0.95f}), false));
    ok &= writeTga(
        path("bump3.dat"),
        tgaFromHeights(makeHexScales(), heightPalette({0, 0.25f, 0.1f}, {0, 0.9f, 0.4f}), true));
    ok &= writeTga(path("bump4.dat"), tgaGreyFromHeights(makeRidges(), TgaKind::GREY_8, false));
    ok &= writeTga(path("bump5.dat"), tgaGreyFromHeights(makeLettering(), TgaKind::TRUE_16, true));

    HeightMap relief = makeIntroRelief();
    const struct {
        TgaKind kind;
        bool runLength;
    } introKinds[4] = {{TgaKind::TRUE_24, true},
                       {TgaKind::TRUE_32, false},
                       {TgaKind::GREY_8, false},
                       {TgaKind::TRUE_32, true}};
    for (int n = 0; n < 4; ++n) {
        std::string name = "intro" + std::to_string(n) + ".dat";
        ok &= writeTga(path(name.c_str()),
                       tgaGreyFromHeights(introQuarter(relief, n), introKinds[n].kind,
                                          introKinds[n].runLength));
    }
    return ok;
}

// 8 x 4 pictures with runs and changes, in each of the ten kinds.
bool writeSeeds(const std::filesystem::path& dir) {
    Picture picture(8, 4);
    HeightMap heights(8, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) {
            float v = x < 4 ? 0.5f : float(x * y) / 21.0f;
            picture.at(x, y) = {v, 1 - v, float(y) / 3};
            heights.at(x, y) = v;
        }
    const TgaKind kinds[] = {TgaKind::GREY_8, TgaKind::TRUE_16, TgaKind::TRUE_24, TgaKind::TRUE_32};
    bool ok = true;
    for (bool runLength : {false, true}) {
        std::string suffix = runLength ? "-rle.tga" : "-raw.tga";
        for (TgaKind kind : kinds) {
            std::string name = "seed" + std::to_string(int(kind)) + suffix;
            ok &= writeTga((dir / name).string(), tgaFromPicture(picture, kind, runLength));
        }
        ok &= writeTga((dir / ("seed-mapped" + suffix)).string(),
                       tgaFromHeights(heights, heightPalette({0, 0, 0}, {0, 1, 1}), runLength));
    }
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    bool seeds = argc == 3 && std::string(argv[1]) == "--seeds";
    if (argc != 2 && !seeds) {
        std::fprintf(stderr, "usage: orvan_assets DATA_DIR | orvan_assets --seeds DIR\n");
        return 2;
    }
    std::filesystem::path dir = argv[argc - 1];
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    if (error) {
        std::fprintf(stderr, "orvan_assets: can't make %s: %s\n", dir.c_str(),
                     error.message().c_str());
        return 1;
    }
    return (seeds ? writeSeeds(dir) : writeDataFiles(dir)) ? 0 : 1;
}
