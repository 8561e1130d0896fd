// tga_writer.h: encodes pictures as the TGA files the image-file reader takes (no
// identification field, bottom-up rows), in each kind it reads, raw or run-length
// encoded. The asset generator writes the data files with it, and tests their own
// pictures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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

// Appends one pixel of the kind from 8-bit channels (grey and colour-mapped take red).
void appendTgaPixel(std::vector<uint8_t>& pixels, TgaKind kind, uint8_t r, uint8_t g, uint8_t b);

std::vector<uint8_t> encodeTga(const TgaImage& image);
// Writes the file; false if it cannot be written.
bool writeTgaFile(const std::string& path, const TgaImage& image);
