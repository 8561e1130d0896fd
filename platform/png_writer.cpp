// png_writer.cpp: uncompressed PNG files of 5:6:5 frames.
#include "platform/png_writer.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Turns a 5:6:5 frame into a complete PNG in memory, then writes it to disk in one go. Pixels
// become filtered RGB scanlines, the scanlines are wrapped in a zlib stream, and putChunk frames
// that stream and the header with lengths and checksums. The checksums read this shared table, so
// it must be filled before the first chunk is built. A separate helper creates folder paths.
uint32_t crcTable[256];

void initCrcTable() {
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        crcTable[n] = c;
    }
}

// Returns the running register without the final inversion, which putChunk applies.
uint32_t crc32(const uint8_t* data, size_t length, uint32_t crc = 0xFFFFFFFFu) {
    for (size_t i = 0; i < length; ++i) crc = crcTable[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}

void putBig32(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v >> 24));
    out.push_back(static_cast<uint8_t>(v >> 16));
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

void putChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
    putBig32(out, static_cast<uint32_t>(data.size()));
    // Taken after the length field, because a PNG chunk's CRC covers its type and data but not its
    // length.
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    putBig32(out, crc32(out.data() + start, out.size() - start) ^ 0xFFFFFFFFu);
}

}  // namespace

int writePng565(const char* path, const uint16_t* pixels, int width, int height) {
    if (width <= 0 || height <= 0 || !pixels) return 0;
    // Entry 1 is nonzero once the table is built, so it marks that; entry 0 is zero either way.
    if (crcTable[1] == 0) initCrcTable();

    // Raw scanlines: filter type 0, then red, green, blue per pixel.
    std::vector<uint8_t> raw;
    raw.reserve(static_cast<size_t>(height) * (1 + 3 * static_cast<size_t>(width)));
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);
        for (int x = 0; x < width; ++x) {
            const uint16_t p = pixels[static_cast<size_t>(y) * width + x];
            const unsigned r = p >> 11, g = (p >> 5) & 0x3F, b = p & 0x1F;
            // Red 16 gives 128 | 4 = 132.
            raw.push_back(static_cast<uint8_t>((r << 3) | (r >> 2)));
            raw.push_back(static_cast<uint8_t>((g << 2) | (g >> 4)));
            raw.push_back(static_cast<uint8_t>((b << 3) | (b >> 2)));
        }
    }

    // A zlib stream of stored blocks (at most 65535 bytes each) and its Adler-32.
    std::vector<uint8_t> zlib = {0x78, 0x01};
    for (size_t at = 0; at < raw.size();) {
        const size_t n = std::min<size_t>(65535, raw.size() - at);
        // The final-block flag, set on the last block only. A 640x480 frame has 922080 raw bytes:
        // 14 full blocks, then one of 4590.
        zlib.push_back(at + n == raw.size() ? 1 : 0);
        zlib.push_back(static_cast<uint8_t>(n));
        zlib.push_back(static_cast<uint8_t>(n >> 8));
        // A stored block repeats its length as a ones' complement, both low byte first.
        zlib.push_back(static_cast<uint8_t>(~n));
        zlib.push_back(static_cast<uint8_t>(~n >> 8));
        zlib.insert(zlib.end(), raw.begin() + at, raw.begin() + at + n);
        at += n;
    }
    uint32_t a = 1, b = 0;
    for (uint8_t byte : raw) {
        // Reducing at every byte keeps both sums below 65521, so they fit the two 16-bit halves.
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    putBig32(zlib, (b << 16) | a);

    std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    putBig32(header, static_cast<uint32_t>(width));
    putBig32(header, static_cast<uint32_t>(height));
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, filter 0, no interlace
    putChunk(file, "IHDR", header);
    putChunk(file, "IDAT", zlib);
    putChunk(file, "IEND", {});

    std::FILE* out = std::fopen(path, "wb");
    if (!out) return 0;
    const bool written = std::fwrite(file.data(), 1, file.size(), out) == file.size();
    // fclose comes first so that the file is closed even after a short write, and because buffered
    // data may fail only there.
    return (std::fclose(out) == 0 && written) ? 1 : 0;
}

int makeDirectories(const char* path) {
    std::string partial;
    for (const char* p = path;; ++p) {
        // Each prefix ending before a slash is created in turn: a/b/c makes a, a/b, then a/b/c.
        if ((*p == '/' || *p == '\0') && !partial.empty() && partial != "/") {
            if (mkdir(partial.c_str(), 0777) != 0 && errno != EEXIST) return 0;
        }
        if (*p == '\0') break;
        partial += *p;
    }
    struct stat info;
    // EEXIST is also reported for a plain file of that name, so the result is checked to be a
    // directory.
    return stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}
