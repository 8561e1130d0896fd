// tga_fixture.h: small TGA files built byte by byte for the texture tests, a scratch
// folder to write them into, and a recorder for the message log.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

struct TgaHeader {
    uint8_t colorMapType = 0;
    uint8_t imageType = 2;
    uint16_t colorMapFirst = 0;
    uint16_t colorMapLength = 0;
    uint8_t colorMapBits = 0;
    uint16_t xOrigin = 0;
    uint16_t yOrigin = 0;
    uint16_t width = 1;
    uint16_t height = 1;
    uint8_t depth = 24;
    uint8_t descriptor = 0;
};

using Bytes = std::vector<uint8_t>;

Bytes tgaFile(const TgaHeader& header, std::initializer_list<Bytes> parts = {});
// A w x h 32-bit raw file whose pixel i is pixels[i] (0xAARRGGBB).
Bytes tgaFile32(int w, int h, const std::vector<uint32_t>& pixels);

// A folder of its own under the system's temporary folder, made once per process and
// removed at exit.
const std::string& scratchDir();
// Writes bytes to scratchDir()/name and returns the full path.
std::string writeScratchFile(const std::string& name, const Bytes& bytes);

// Open file descriptors of this process (to show that failures close their file).
int openFileCount();

// Collects what the message log sends to standard output while it lives; the log's
// standard-output sink is replaced, so nothing reaches the terminal or "error.txt".
class LogRecorder {
  public:
    LogRecorder();
    ~LogRecorder();
    const std::string& text() const;
    void clear();
};
