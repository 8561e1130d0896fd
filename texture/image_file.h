// image_file.h: the image-file reader, one TGA file into 32-bit pixels.
//
// Every picture Orvan shows comes from a TGA image (named .dat) under data/. The reader
// accepts the subset those files use: image types 1/9 (8-bit colour-mapped, 24-bit
// palette), 3/11 (8-bit grey) and 2/10 (16, 24 and 32-bit true colour), raw or run-length
// encoded, with no identification field. The file is read front to back; pixels keep the
// file's order (row 0 is the first row stored, the bottom row of an ordinary TGA file),
// as the origin bit of the image descriptor is not applied.
//
// Use: ImageBuffer image; if (readImageFile("data\\tex.dat", image)) ... The buffer owns
// its pixels. The file is opened by openInputFile (base/input_file.h): never blocking,
// regular files only; paths may use '\' as a separator, read as '/'.
//
// It does not: print messages (callers name the file that failed, with the reason the
// reader gives), skip an identification field or a colour map in front of true-colour
// pixels, or take pictures above kMaxImagePixels pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

struct ImageBuffer {
    uint32_t width = 0;
    uint32_t height = 0;
    // width x height pixels, each the little-endian word of the bytes blue, green, red,
    // alpha: alpha in bits 24-31, red 16-23, green 8-15, blue 0-7.
    std::unique_ptr<uint32_t[]> pixels;
};

// 4096 x 4096: far above any picture the program uses (they are at most 256 x 256), low
// enough that a header claiming 65535 x 65535 cannot ask for gigabytes.
inline constexpr uint64_t kMaxImagePixels = uint64_t{1} << 24;

// 1 with the image filled, or 0 with the image unchanged: missing file, short header,
// palette or pixel data, a colour-mapped image without a 24-bit colour map, a palette
// index beyond the colour map, a depth other than 8, 16, 24 or 32, too many pixels, or no
// memory. On 0, reason (when given) says why: openInputFile's reason for a file that
// cannot be opened, "not a TGA file of the supported kinds" for one whose contents are
// refused, or the system's text for a read error or no memory.
int readImageFile(const char* path, ImageBuffer& image, std::string* reason = nullptr);

// The same, for the bytes of a whole file already in memory.
int readImageData(const void* data, size_t size, ImageBuffer& image);
