// capture.cpp: reading the back buffer and writing it as a 24-bit TGA file.
#include "capture/capture.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "base/clock.h"
#include "base/log.h"
#include "base/settings.h"
#include "base/staged_file.h"
#include "tessra/tessra.h"

CaptureRect gCaptureRect;
uint16_t* gCapturePixels;
uint8_t* gCaptureRGB;

namespace {

constexpr int kHeaderSize = 18;

StagedFile gFile;
char gWriteError[96];

// The last failure: what was reported (so that the same failure frame after frame is
// reported once) and what the screen shows, with the time it happened. The name is empty
// after a capture that succeeded.
struct Failure {
    char name[64];
    char reason[96];
    char notice[192];
    uint32_t millis;
};
Failure gFailure;

int failWith(const char* reason) {
    std::snprintf(gWriteError, sizeof gWriteError, "%s", reason);
    return 0;
}

void reportFailure(const char* name) {
    const char* reason = gWriteError;
    gFailure.millis = clockMillis();
    if (!std::strcmp(gFailure.name, name) && !std::strcmp(gFailure.reason, reason)) return;
    std::snprintf(gFailure.name, sizeof gFailure.name, "%s", name);
    std::snprintf(gFailure.reason, sizeof gFailure.reason, "%s", reason);
    std::snprintf(gFailure.notice, sizeof gFailure.notice, "cannot write capture %s: %s", name,
                  reason);
    std::fprintf(stderr, "orvan: %s\n", gFailure.notice);
    logPrintf("%s\n", gFailure.notice);
}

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
    if (gCaptureRGB) {
        std::free(gCapturePixels);
        gCapturePixels = static_cast<uint16_t*>(std::malloc(pixelCount() * 2));
    }
    if (gCaptureRGB && gCapturePixels) return 1;
    std::fprintf(stderr,
                 "orvan: the capture buffers of a %dx%d rectangle (%zu bytes) could not be had\n",
                 int(gCaptureRect.width), int(gCaptureRect.height), pixelCount() * 5);
    return 0;
}

void captureRelease() {
    std::free(gCaptureRGB);
    gCaptureRGB = nullptr;
    std::free(gCapturePixels);
    gCapturePixels = nullptr;
}

int captureFirstFreeNumber(const char* folder) {
    DIR* listing = opendir(folder);
    if (!listing) return 0;
    long highest = -1;
    while (const dirent* entry = readdir(listing)) {
        const char* name = entry->d_name;
        if (std::strncmp(name, "scrn", 4) != 0) continue;
        const char* p = name + 4;
        long number = 0;
        int digits = 0;
        for (; *p >= '0' && *p <= '9' && digits <= 9; ++p, ++digits)
            number = number * 10 + (*p - '0');
        if (digits == 0 || digits > 9 || std::strcmp(p, ".tga") != 0) continue;
        // Only files are earlier captures: anything else at the name (a link, a device) is
        // refused by the writer, which says so.
        struct stat info;
        if (fstatat(dirfd(listing), name, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(info.st_mode)) {
            continue;
        }
        highest = std::max(highest, number);
    }
    closedir(listing);
    return static_cast<int>(highest + 1);
}

void capturePrepareFolder(const char* folder) {
    stagedRemoveLeftovers(folder);
    gCaptureNumber = captureFirstFreeNumber(folder);
    if (gCaptureNumber > 0) {
        std::fprintf(stderr,
                     "orvan: captures are numbered from %d on, after the capture files already "
                     "in the folder\n",
                     gCaptureNumber);
    }
}

int captureWrite(const char* fileName) {
    if (!gCapturePixels || !gCaptureRGB) return failWith("no capture buffers");
    if (!stagedOpen(gFile, fileName)) return failWith(stagedErrorText(gFile.error));
    const int width = gCaptureRect.width, height = gCaptureRect.height;
    if (!rasReadPixels(RAS_BUFFER_BACK, gCaptureRect.x, gCaptureRect.y, width, height, 2 * width,
                       gCapturePixels)) {
        stagedAbandon(gFile);
        return failWith("the frame buffer could not be read");
    }
    uint8_t header[kHeaderSize];
    makeHeader(header);
    stagedWrite(gFile, header, kHeaderSize);
    flipRows();
    convertPixels();
    stagedWrite(gFile, gCaptureRGB, 3 * pixelCount());
    if (!stagedCommit(gFile)) return failWith(stagedErrorText(gFile.error));
    return 1;
}

const char* captureWriteError() {
    return gWriteError;
}

int captureFrame(const char* nameFormat) {
    gCapturesLeft -= 1;
    char name[64];
    std::snprintf(name, sizeof name, nameFormat, gCaptureNumber);
    if (!captureWrite(name)) {
        reportFailure(name);
        return 0;
    }
    gFailure.name[0] = '\0';
    gCaptureNumber += 1;
    return 1;
}

const char* captureNotice() {
    if (gFailure.name[0] == '\0') return nullptr;
    return clockMillis() - gFailure.millis < kCaptureNoticeMillis ? gFailure.notice : nullptr;
}
