// tga_pictures.cpp: pictures and height maps to TGA pixels, and the files written.
#include "tools/tga_pictures.h"

#include <cmath>
#include <cstdio>

namespace {

uint8_t toByte(float v) {
    // Clamping comes first because the narrowing cast would wrap: 1.01 would round to 258 and
    // become 2. Halves round up, so 0.5 gives 128.
    return uint8_t(std::lround(clamp01(v) * 255.0f));
}

}  // namespace

// The palette stays empty here, so kind must not be the colour-mapped one.
TgaImage tgaFromPicture(const Picture& picture, TgaKind kind, bool runLength) {
    TgaImage image{picture.width, picture.height, kind, runLength, {}, {}};
    for (const Rgb& c : picture.pixels) {
        uint8_t r = toByte(c.r);
        appendTgaPixel(image.pixels, kind, r, toByte(c.g), toByte(c.b));
    }
    return image;
}

TgaImage tgaFromHeights(const HeightMap& heights, const std::vector<Rgb>& palette, bool runLength) {
    TgaImage image{heights.width, heights.height, TgaKind::COLOR_MAPPED_8, runLength, {}, {}};
    for (float h : heights.values) image.pixels.push_back(toByte(h));
    // Entries 0 to 255 are read, so palette must hold at least 256.
    for (int i = 0; i < 256; ++i) {
        Rgb c = palette[size_t(i)];
        // Red is the index itself, not the palette's own red, and is stored last. Height 0.5
        // becomes index 128, which looks up red 128.
        image.palette.insert(image.palette.end(), {toByte(c.b), toByte(c.g), uint8_t(i)});
    }
    return image;
}

TgaImage tgaGreyFromHeights(const HeightMap& heights, TgaKind kind, bool runLength) {
    TgaImage image{heights.width, heights.height, kind, runLength, {}, {}};
    for (float h : heights.values) {
        uint8_t v = toByte(h);
        appendTgaPixel(image.pixels, kind, v, v, v);
    }
    return image;
}

bool writeTga(const std::string& path, const TgaImage& image) {
    const bool ok = writeTgaFile(path, image);
    if (!ok) std::fprintf(stderr, "orvan_assets: can't write %s\n", path.c_str());
    return ok;
}
