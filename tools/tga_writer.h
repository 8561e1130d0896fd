// tga_writer.h: encodes pictures as the TGA files the program reads (no identification
// field, bottom-up rows), in each kind the reader takes, raw or run-length encoded.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/procedural.h"

enum class TgaKind {
    COLOR_MAPPED_8,  // palette of 256 24-bit entries, one index a pixel
    GREY_8,
    TRUE_16,  // 5 bits each of blue, green, red
    TRUE_24,
    TRUE_32,  // alpha 255
};

struct TgaImage {
    int width = 0, height = 0;
    TgaKind kind = TgaKind::TRUE_24;
    bool runLength = false;
    std::vector<uint8_t> pixels;   // width x height values of the kind's size, row 0 bottom
    std::vector<uint8_t> palette;  // 256 x (blue, green, red) for COLOR_MAPPED_8
};

// The picture's pixels in a true-colour or grey kind (grey takes the red channel).
TgaImage tgaFromPicture(const Picture& picture, TgaKind kind, bool runLength);
// A height map as 8-bit indices into palette, whose entry i must have red i so that the
// program's bump and intro maps (which read red) see the height.
TgaImage tgaFromHeights(const HeightMap& heights, const std::vector<Rgb>& palette, bool runLength);
// A height map as grey in any kind (r = g = b = height).
TgaImage tgaGreyFromHeights(const HeightMap& heights, TgaKind kind, bool runLength);

std::vector<uint8_t> encodeTga(const TgaImage& image);
// Writes the file; false (with a message on standard error) if it cannot be written.
bool writeTga(const std::string& path, const TgaImage& image);
