// tga_files.h: intro image files written by the tests into a folder of their own.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "texture/tga_writer.h"

// Writes an uncompressed 24-bit TGA file of width x height pixels whose grey value at
// (x, y) (row 0 first in the file) is grey(x, y). 1 when written.
inline int writeGreyTga(const std::string& path, int width, int height,
                        const std::function<int(int, int)>& grey) {
    TgaImage image{width, height, TgaKind::TRUE_24, false, {}, {}};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const auto g = static_cast<uint8_t>(grey(x, y));
            appendTgaPixel(image.pixels, TgaKind::TRUE_24, g, g, g);
        }
    }
    return writeTgaFile(path, image);
}

// A temporary folder with a data/ folder inside, made the working directory while the
// object lives.
class DataFolder {
  public:
    DataFolder() : previous_(std::filesystem::current_path()) {
        char pattern[] = "/tmp/intro_testXXXXXX";
        if (!mkdtemp(pattern)) return;
        dir_ = pattern;
        std::filesystem::create_directory(dir_ / "data");
        std::filesystem::current_path(dir_);
    }
    ~DataFolder() {
        std::filesystem::current_path(previous_);
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
    }
    bool ok() const { return !dir_.empty(); }
    const std::filesystem::path& path() const { return dir_; }
    const std::filesystem::path& previous() const { return previous_; }

  private:
    std::filesystem::path previous_;
    std::filesystem::path dir_;
};
