// image_dump.cpp: writes what readImageFile makes of a file to standard output (width,
// height, then the pixels, all little-endian 32-bit words), for comparison with another
// decoder.
#include <cstdio>

#include "texture/image_file.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: image_dump FILE\n");
        return 2;
    }
    ImageBuffer image;
    if (!readImageFile(argv[1], image)) {
        std::fprintf(stderr, "image_dump: can't read %s\n", argv[1]);
        return 1;
    }
    uint32_t size[2] = {image.width, image.height};
    std::fwrite(size, sizeof size[0], 2, stdout);
    std::fwrite(image.pixels.get(), sizeof(uint32_t), size_t(image.width) * image.height, stdout);
    return 0;
}
