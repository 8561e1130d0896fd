// capture.cpp: reading the back buffer and writing it as a 24-bit TGA file.
#include "capture/capture.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "base/settings.h"
#include "tessra/tessra.h"

CaptureRect gCaptureRect;
uint16_t* gCapturePixels;
uint8_t* gCaptureRGB;

namespace {

constexpr int kHeaderSize = 18;

size_t pixelCount() {
    return static_cast<size_t>(gCaptureRect.width) * static_cast<size_t>(gCaptureRect.height);
}

// Uncompressed true colour, no colour map, origin 0, 24 bits, descriptor 0: no alpha bits
// and the first stored row is the bottom row. Multi-byte fields are little-endian.
void makeHeader(uint8_t header[kHeaderSize]) {
    for (int i = 0; i < kHeaderSize; ++i) header[i] = 0;
    header[2] = 2;
    header[12] = static_cast<uint8_t>(gCaptureRect.width & 0xFF);
    header[13] = static_cast<uint8_t>(gCaptureRect.width >> 8);
    header[14] = static_cast<uint8_t>(gCaptureRect.height & 0xFF);
    header[15] = static_cast<uint8_t>(gCaptureRect.height >> 8);
    header[16] = 24;
}

// The frame buffer reads top row first; the file wants the bottom row first.
void flipRows() {
    const int width = gCaptureRect.width, height = gCaptureRect.height;
    for (int j = 0; j < height / 2; ++j) {
        uint16_t* top = gCapturePixels + static_cast<size_t>(j) * width;
        uint16_t* bottom = gCapturePixels + static_cast<size_t>(height - 1 - j) * width;
        for (int i = 0; i < width; ++i) std::swap(top[i], bottom[i]);
    }
}

// 5:6:5 to blue, green, red bytes; each channel shifted into the top of its byte.
void convertPixels() {
    const size_t count = pixelCount();
    for (size_t k = 0; k < count; ++k) {
        const uint16_t p = gCapturePixels[k];
        gCaptureRGB[3 * k + 0] = static_cast<uint8_t>((p & 0x1F) << 3);
        gCaptureRGB[3 * k + 1] = static_cast<uint8_t>(((p >> 5) & 0x3F) << 2);
        gCaptureRGB[3 * k + 2] = static_cast<uint8_t>(((p >> 11) & 0x1F) << 3);
    }
}

}  // namespace

int captureSetup(int x, int y, int width, int height) {
    gCaptureRect.x = x;
    gCaptureRect.y = y;
    gCaptureRect.width = static_cast<uint16_t>(width);
    gCaptureRect.height = static_cast<uint16_t>(height);
    std::free(gCaptureRGB);
    gCaptureRGB = static_cast<uint8_t*>(std::malloc(pixelCount() * 3));
    if (!gCaptureRGB) return 0;
    std::free(gCapturePixels);
    gCapturePixels = static_cast<uint16_t*>(std::malloc(pixelCount() * 2));
    return gCapturePixels ? 1 : 0;
}

void captureRelease() {
    std::free(gCaptureRGB);
    gCaptureRGB = nullptr;
    std::free(gCapturePixels);
    gCapturePixels = nullptr;
}

int captureWrite(const char* fileName) {
    if (!gCapturePixels || !gCaptureRGB) return 0;
    std::FILE* file = std::fopen(fileName, "wb");
    if (!file) return 0;
    const int width = gCaptureRect.width, height = gCaptureRect.height;
    if (!rasReadPixels(RAS_BUFFER_BACK, gCaptureRect.x, gCaptureRect.y, width, height, 2 * width,
                       gCapturePixels)) {
        std::fclose(file);
        return 0;
    }
    uint8_t header[kHeaderSize];
    makeHeader(header);
    if (std::fwrite(header, kHeaderSize, 1, file) != 1) {
        std::fclose(file);
        return 0;
    }
    flipRows();
    convertPixels();
    const size_t count = pixelCount();
    const size_t written = std::fwrite(gCaptureRGB, 3, count, file);
    // A full disk may only show when the buffered bytes are flushed on closing.
    const int closed = std::fclose(file) == 0;
    return written == count && closed ? 1 : 0;
}

int captureFrame(const char* nameFormat) {
    gCapturesLeft -= 1;
    char name[64];
    std::snprintf(name, sizeof name, nameFormat, gCaptureNumber);
    if (!captureWrite(name)) return 0;
    gCaptureNumber += 1;
    return 1;
}
