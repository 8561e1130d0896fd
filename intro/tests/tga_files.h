// tga_files.h: intro image files written by the tests into a folder of their own.
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// Writes an uncompressed 24-bit TGA file of width x height pixels whose grey value at
// (x, y) (row 0 first in the file) is grey(x, y). 1 when written.
inline int writeGreyTga(const std::string& path, int width, int height,
                        const std::function<int(int, int)>& grey) {
    std::vector<uint8_t> bytes(18, 0);
    bytes[2] = 2;  // uncompressed true colour
    bytes[12] = static_cast<uint8_t>(width), bytes[13] = static_cast<uint8_t>(width >> 8);
    bytes[14] = static_cast<uint8_t>(height), bytes[15] = static_cast<uint8_t>(height >> 8);
    bytes[16] = 24;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const auto g = static_cast<uint8_t>(grey(x, y));
            bytes.insert(bytes.end(), {g, g, g});
        }
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    const size_t written = std::fwrite(bytes.data(), 1, bytes.size(), f);
    return std::fclose(f) == 0 && written == bytes.size();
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
