// tga_writer.cpp: TGA headers, pixel packing and the run-length packet encoder.
#include "texture/tga_writer.h"

#include <cstdio>
#include <cstring>

namespace {

int bytesPerPixel(TgaKind kind) {
    switch (kind) {
        case TgaKind::COLOR_MAPPED_8:
        case TgaKind::GREY_8:
            return 1;
        case TgaKind::TRUE_16:
            return 2;
        case TgaKind::TRUE_24:
            return 3;
        default:
            return 4;
    }
}

void putWord(std::vector<uint8_t>& out, int v) {
    out.push_back(uint8_t(v & 0xFF));
    out.push_back(uint8_t(v >> 8 & 0xFF));
}

// Runs of two or more equal pixels become run packets; everything else gathers into raw
// packets of at most 128 pixels. The reader would let packets run across rows, but TGA
// 2.0 and most viewers want each row encoded on its own, so the files keep to that.
void encodeRunLength(std::vector<uint8_t>& out, const uint8_t* pixels, size_t count, int bpp) {
    auto same = [&](size_t a, size_t b) {
        return std::memcmp(pixels + a * bpp, pixels + b * bpp, size_t(bpp)) == 0;
    };
    size_t i = 0;
    while (i < count) {
        size_t run = 1;
        while (i + run < count && run < 128 && same(i, i + run)) ++run;
        if (run >= 2) {
            out.push_back(uint8_t(0x80 | (run - 1)));
            out.insert(out.end(), pixels + i * bpp, pixels + (i + 1) * bpp);
            i += run;
            continue;
        }
        size_t raw = 1;
        while (i + raw < count && raw < 128 && !(i + raw + 1 < count && same(i + raw, i + raw + 1)))
            ++raw;
        out.push_back(uint8_t(raw - 1));
        out.insert(out.end(), pixels + i * bpp, pixels + (i + raw) * bpp);
        i += raw;
    }
}

}  // namespace

void appendTgaPixel(std::vector<uint8_t>& pixels, TgaKind kind, uint8_t r, uint8_t g, uint8_t b) {
    switch (kind) {
        case TgaKind::COLOR_MAPPED_8:
        case TgaKind::GREY_8:
            pixels.push_back(r);
            break;
        case TgaKind::TRUE_16:
            putWord(pixels, (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
            break;
        case TgaKind::TRUE_24:
            pixels.insert(pixels.end(), {b, g, r});
            break;
        case TgaKind::TRUE_32:
            pixels.insert(pixels.end(), {b, g, r, 255});
            break;
    }
}

std::vector<uint8_t> encodeTga(const TgaImage& image) {
    bool mapped = image.kind == TgaKind::COLOR_MAPPED_8;
    int type = mapped ? 1 : image.kind == TgaKind::GREY_8 ? 3 : 2;
    if (image.runLength) type |= 8;
    int depth = 8 * bytesPerPixel(image.kind);

    std::vector<uint8_t> out;
    out.push_back(0);               // no identification field
    out.push_back(mapped ? 1 : 0);  // colour-map type
    out.push_back(uint8_t(type));
    putWord(out, 0);                 // first colour-map entry
    putWord(out, mapped ? 256 : 0);  // colour-map length
    out.push_back(mapped ? 24 : 0);  // colour-map entry size
    putWord(out, 0);                 // x origin
    putWord(out, 0);                 // y origin
    putWord(out, image.width);
    putWord(out, image.height);
    out.push_back(uint8_t(depth));
    out.push_back(image.kind == TgaKind::TRUE_32 ? 8 : 0);  // alpha bits; origin bottom left
    if (mapped) out.insert(out.end(), image.palette.begin(), image.palette.end());
    if (image.runLength) {
        size_t rowBytes = size_t(image.width) * bytesPerPixel(image.kind);
        for (int y = 0; y < image.height; ++y)
            encodeRunLength(out, image.pixels.data() + y * rowBytes, size_t(image.width),
                            bytesPerPixel(image.kind));
    } else
        out.insert(out.end(), image.pixels.begin(), image.pixels.end());
    return out;
}

bool writeTgaFile(const std::string& path, const TgaImage& image) {
    std::vector<uint8_t> bytes = encodeTga(image);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    bool ok = file && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    if (file && std::fclose(file) != 0) ok = false;
    return ok;
}
