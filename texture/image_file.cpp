// image_file.cpp: the TGA reader: header, colour map, raw or run-length pixel data.
#include "texture/image_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "base/input_file.h"

namespace {

// Where the bytes come from: an open file or a block in memory, read front to back.
struct ByteSource {
    std::FILE* file = nullptr;
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t pos = 0;

    // Returns how many of the n bytes arrived.
    size_t read(void* out, size_t n) {
        if (file) return std::fread(out, 1, n, file);
        size_t avail = std::min(n, size - pos);
        if (avail) std::memcpy(out, data + pos, avail);
        pos += avail;
        return avail;
    }
    bool readAll(void* out, size_t n) { return read(out, n) == n; }
};

struct Header {
    uint8_t colorMapType;
    uint8_t imageType;
    uint16_t colorMapLength;
    uint8_t colorMapEntryBits;
    uint16_t width;
    uint16_t height;
    uint8_t depth;
};

constexpr size_t kHeaderBytes = 18;
constexpr const char* kNotSupportedImage = "not a TGA file of the supported kinds";
constexpr const char* kNoMemory = "not enough memory";
constexpr uint8_t kRunLengthBit = 8;     // image type bit 3
constexpr size_t kPaletteEntries = 256;  // an 8-bit index reaches no further

uint16_t readWord(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}

Header parseHeader(const uint8_t* h) {
    return Header{h[1], h[2], readWord(h + 5), h[7], readWord(h + 12), readWord(h + 14), h[16]};
}

uint32_t packPixel(uint32_t b, uint32_t g, uint32_t r, uint32_t a) {
    return a << 24 | r << 16 | g << 8 | b;
}

// Palette entries are blue, green, red. Entries past the 256th can never be indexed by an
// 8-bit pixel; they are read and dropped so that the pixel data that follows stays in
// step. Returns the number of entries kept, or -1 when the colour map is short.
int readPalette(ByteSource& src, uint16_t length, uint32_t* palette) {
    uint8_t entry[3];
    for (size_t i = 0; i < length; ++i) {
        if (!src.readAll(entry, 3)) return -1;
        if (i < kPaletteEntries) palette[i] = packPixel(entry[0], entry[1], entry[2], 255);
    }
    return int(std::min<size_t>(length, kPaletteEntries));
}

// Run-length packets: header h covers (h & 0x7F) + 1 pixels, one value repeated (bit 7
// set) or that many values. Packets may run across rows. A packet that runs past the
// last pixel is cut there: what lies beyond the image is never written or read.
bool readRunLength(ByteSource& src, uint8_t* raw, size_t count, size_t bytesPerPixel) {
    size_t done = 0;
    while (done < count) {
        uint8_t h;
        if (!src.readAll(&h, 1)) return false;
        size_t take = std::min<size_t>((h & 0x7F) + 1, count - done);
        uint8_t* out = raw + done * bytesPerPixel;
        if (h & 0x80) {
            uint8_t value[4];
            if (!src.readAll(value, bytesPerPixel)) return false;
            for (size_t i = 0; i < take; ++i)
                std::memcpy(out + i * bytesPerPixel, value, bytesPerPixel);
        } else if (!src.readAll(out, take * bytesPerPixel)) {
            return false;
        }
        done += take;
    }
    return true;
}

// Raw file pixels into 32-bit pixels. Fails only for an index beyond the colour map.
bool convertPixels(const uint8_t* raw, size_t count, int depth, const uint32_t* palette,
                   int paletteSize, uint32_t* out) {
    switch (depth) {
        case 8:
            if (palette) {
                for (size_t i = 0; i < count; ++i) {
                    if (raw[i] >= paletteSize) return false;
                    out[i] = palette[raw[i]];
                }
            } else {
                for (size_t i = 0; i < count; ++i) out[i] = packPixel(raw[i], raw[i], raw[i], 255);
            }
            return true;
        case 16:
            // 5 bits each of blue, green, red; times 8 gives 0..248. Bit 15 is ignored.
            for (size_t i = 0; i < count; ++i) {
                uint32_t w = readWord(raw + 2 * i);
                out[i] = packPixel((w & 31) * 8, (w >> 5 & 31) * 8, (w >> 10 & 31) * 8, 255);
            }
            return true;
        case 24:
            for (size_t i = 0; i < count; ++i) {
                const uint8_t* p = raw + 3 * i;
                out[i] = packPixel(p[0], p[1], p[2], 255);
            }
            return true;
        default:  // 32
            for (size_t i = 0; i < count; ++i) {
                const uint8_t* p = raw + 4 * i;
                out[i] = packPixel(p[0], p[1], p[2], p[3]);
            }
            return true;
    }
}

// Fills the image and returns nullptr, or returns why not (the image stays unchanged).
const char* readImage(ByteSource& src, ImageBuffer& image) {
    uint8_t headerBytes[kHeaderBytes];
    if (!src.readAll(headerBytes, kHeaderBytes)) return kNotSupportedImage;
    Header header = parseHeader(headerBytes);

    // The depth is tested before anything is read; the outcome equals a test after.
    int depth = header.depth;
    if (depth != 8 && depth != 16 && depth != 24 && depth != 32) return kNotSupportedImage;
    uint64_t count = uint64_t{header.width} * header.height;
    if (count > kMaxImagePixels) return kNotSupportedImage;

    std::unique_ptr<uint32_t[]> pixels(new (std::nothrow) uint32_t[count]);
    if (!pixels) return kNoMemory;

    uint32_t palette[kPaletteEntries];
    int paletteSize = 0;
    bool colorMapped = depth == 8 && (header.imageType & 3) == 1;
    if (colorMapped) {
        if (header.colorMapType == 0 || header.colorMapEntryBits != 24) return kNotSupportedImage;
        paletteSize = readPalette(src, header.colorMapLength, palette);
        if (paletteSize < 0) return kNotSupportedImage;
    }

    size_t bytesPerPixel = size_t(depth) / 8;
    std::unique_ptr<uint8_t[]> raw(new (std::nothrow) uint8_t[count * bytesPerPixel]);
    if (!raw) return kNoMemory;
    bool complete = header.imageType & kRunLengthBit
                        ? readRunLength(src, raw.get(), count, bytesPerPixel)
                        : src.readAll(raw.get(), count * bytesPerPixel);
    if (!complete) return kNotSupportedImage;
    if (!convertPixels(raw.get(), count, depth, colorMapped ? palette : nullptr, paletteSize,
                       pixels.get()))
        return kNotSupportedImage;

    image.width = header.width;
    image.height = header.height;
    image.pixels = std::move(pixels);
    return nullptr;
}

}  // namespace

int readImageFile(const char* path, ImageBuffer& image, std::string* reason) {
    std::string failure;
    std::FILE* file = openInputFile(path, failure);
    if (file) {
        ByteSource src;
        src.file = file;
        const char* why = readImage(src, image);
        // A short read that is an input error, not the end of the file, says so.
        if (why) failure = std::ferror(file) ? std::strerror(EIO) : why;
        std::fclose(file);
        if (!why) return 1;
    }
    if (reason) *reason = failure;
    return 0;
}

int readImageData(const void* data, size_t size, ImageBuffer& image) {
    ByteSource src;
    src.data = static_cast<const uint8_t*>(data);
    src.size = data ? size : 0;
    return readImage(src, image) ? 0 : 1;
}
