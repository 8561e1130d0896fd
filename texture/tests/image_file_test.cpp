// image_file_test.cpp: the TGA reader: pixel kinds, run-length packets, failures.
#include "texture/image_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "texture/tests/tga_fixture.h"

namespace {

// Feeds the TGA reader files built in memory and compares the pixel words it returns. decode sends
// the same bytes through readImageData and readImageFile and expects equal results, so the tests
// built on it cover both entries. kKinds and kFailures are tables walked by one test each: the
// first pairs a file with its expected pixels, the second holds files that must be refused without
// touching the caller's buffer. The remaining tests cover paths, packet edges and size limits.
std::vector<uint32_t> pixelsOf(const ImageBuffer& image) {
    return std::vector<uint32_t>(image.pixels.get(),
                                 image.pixels.get() + size_t(image.width) * image.height);
}

// Decodes from memory and, to cover the file path too, from a file with the same bytes.
std::vector<uint32_t> decode(const Bytes& file, uint32_t* width = nullptr,
                             uint32_t* height = nullptr) {
    // A refused read leaves its buffer at 0 x 0 with null pixels, which pixelsOf turns into an
    // empty vector, so a failure shows up as failed checks and not as a crash.
    ImageBuffer fromMemory, fromFile;
    EXPECT_EQ(readImageData(file.data(), file.size(), fromMemory), 1);
    EXPECT_EQ(readImageFile(writeScratchFile("decode.tga", file).c_str(), fromFile), 1);
    EXPECT_EQ(fromFile.width, fromMemory.width);
    EXPECT_EQ(fromFile.height, fromMemory.height);
    if (width) *width = fromMemory.width;
    if (height) *height = fromMemory.height;
    EXPECT_EQ(pixelsOf(fromFile), pixelsOf(fromMemory));
    return pixelsOf(fromMemory);
}

// Entry 0 decodes to 0xFF302010: the stored order is blue, green, red, and the alpha, absent from
// the file, becomes 0xFF.
const Bytes kPalette = {
    // blue, green, red for entries 0, 1, 2
    0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0xFF, 0x00, 0x80,
};

struct PixelKind {
    const char* name;
    TgaHeader header;
    Bytes palette;
    Bytes data;
    std::vector<uint32_t> expected;
};

TgaHeader header(uint8_t type, uint8_t depth, uint16_t w, uint16_t h, uint8_t mapType = 0,
                 uint16_t mapLength = 0, uint8_t mapBits = 0) {
    TgaHeader hd;
    hd.imageType = type;
    hd.depth = depth;
    hd.width = w;
    hd.height = h;
    hd.colorMapType = mapType;
    hd.colorMapLength = mapLength;
    hd.colorMapBits = mapBits;
    return hd;
}

// In the run-length rows a packet byte with bit 7 set repeats one value and a clear bit announces
// literal values; the low seven bits plus 1 give the count. So {0x81, 2, 0x00, 1} is index 2
// twice, then index 1 once. In "16 raw" the bytes 0x00, 0x7C form 0x7C00, red 31, and 31 x 8 =
// 0xF8 gives 0xFFF80000.
const PixelKind kKinds[] = {
    {"mapped raw",
     header(1, 8, 3, 1, 1, 3, 24),
     kPalette,
     {2, 0, 1},
     {0xFF8000FF, 0xFF302010, 0xFF605040}},
    {"mapped rle",
     header(9, 8, 3, 1, 1, 3, 24),
     kPalette,
     {0x81, 2, 0x00, 1},
     {0xFF8000FF, 0xFF8000FF, 0xFF605040}},
    {"grey raw", header(3, 8, 2, 1), {}, {0x00, 0xC8}, {0xFF000000, 0xFFC8C8C8}},
    {"grey rle", header(11, 8, 3, 1), {}, {0x82, 0x7F}, {0xFF7F7F7F, 0xFF7F7F7F, 0xFF7F7F7F}},
    // Depth 8 with type 2: the low two bits are not 1, so grey, palette or not.
    {"grey by type 2", header(2, 8, 1, 1), {}, {0x33}, {0xFF333333}},
    // 16 bits: blue 0-4, green 5-9, red 10-14, each times 8; bit 15 changes nothing.
    {"16 raw",
     header(2, 16, 4, 1),
     {},
     {0xFF, 0x7F, 0xFF, 0xFF, 0x1F, 0x00, 0x00, 0x7C},
     {0xFFF8F8F8, 0xFFF8F8F8, 0xFF0000F8, 0xFFF80000}},
    {"16 rle", header(10, 16, 3, 1), {}, {0x82, 0xE0, 0x03}, {0xFF00F800, 0xFF00F800, 0xFF00F800}},
    {"24 raw", header(2, 24, 2, 1), {}, {1, 2, 3, 4, 5, 6}, {0xFF030201, 0xFF060504}},
    {"24 rle",
     header(10, 24, 3, 1),
     {},
     {0x00, 1, 2, 3, 0x81, 9, 8, 7},
     {0xFF030201, 0xFF070809, 0xFF070809}},
    // 32 bits keep their alpha.
    {"32 raw", header(2, 32, 2, 1), {}, {1, 2, 3, 0x00, 4, 5, 6, 0x80}, {0x00030201, 0x80060504}},
    {"32 rle", header(10, 32, 2, 1), {}, {0x81, 1, 2, 3, 0x40}, {0x40030201, 0x40030201}},
};

TEST(ReadImageFile, DecodesEveryPixelKind) {
    for (const PixelKind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        EXPECT_EQ(decode(tgaFile(kind.header, {kind.palette, kind.data})), kind.expected);
    }
}

TEST(ReadImageFile, IgnoresColorMapStartOriginsAndDescriptor) {
    TgaHeader plain = header(1, 8, 3, 1, 1, 3, 24);
    TgaHeader odd = plain;
    // If it were applied, indices 0 to 2 would fall outside a map whose first entry is number 7.
    odd.colorMapFirst = 7;
    odd.xOrigin = 100;
    odd.yOrigin = 200;
    odd.descriptor = 0x28;  // top-left origin, 8 alpha bits: neither is applied
    Bytes data = {2, 1, 0};
    EXPECT_EQ(decode(tgaFile(odd, {kPalette, data})), decode(tgaFile(plain, {kPalette, data})));
}

TEST(ReadImageFile, KeepsFileRowOrder) {
    uint32_t w = 0, h = 0;
    // Four different greys, so that swapped rows or columns would change the result.
    std::vector<uint32_t> pixels = decode(tgaFile(header(3, 8, 2, 2), {Bytes{1, 2, 3, 4}}), &w, &h);
    EXPECT_EQ(w, 2u);
    EXPECT_EQ(h, 2u);
    EXPECT_EQ(pixels, (std::vector<uint32_t>{0xFF010101, 0xFF020202, 0xFF030303, 0xFF040404}));
}

TEST(ReadImageFile, RunPacketLengths) {
    // 0x80 covers one pixel, 0xFF covers 128; the three packets cross the rows of a
    // 50 x 3 image (150 pixels = 1 + 128 + 21).
    Bytes data = {0x80, 9, 0xFF, 5, 0x80 | 20, 7};
    std::vector<uint32_t> pixels = decode(tgaFile(header(11, 8, 50, 3), {data}));
    ASSERT_EQ(pixels.size(), 150u);
    EXPECT_EQ(pixels[0], 0xFF090909u);
    for (size_t i = 1; i <= 128; ++i) ASSERT_EQ(pixels[i], 0xFF050505u) << i;
    // 0x80 | 20 stands for 20 + 1 = 21 pixels, indices 129 to 149.
    for (size_t i = 129; i < 150; ++i) ASSERT_EQ(pixels[i], 0xFF070707u) << i;
}

TEST(ReadImageFile, RawPacketCrossesRows) {
    // A 2 x 2 image as one raw packet of 3 values and a run of 1.
    Bytes data = {0x02, 1, 2, 3, 0x80, 4};
    EXPECT_EQ(decode(tgaFile(header(11, 8, 2, 2), {data})),
              (std::vector<uint32_t>{0xFF010101, 0xFF020202, 0xFF030303, 0xFF040404}));
}

TEST(ReadImageFile, PacketPastLastPixelIsCut) {
    // A run of 128 and a raw packet of 5 over a 2 x 2 image: both stop at pixel 4 and
    // nothing beyond the image is written (the sanitizer build watches the buffer).
    std::vector<uint32_t> four(4, 0xFF060606);
    EXPECT_EQ(decode(tgaFile(header(11, 8, 2, 2), {Bytes{0xFF, 6}})), four);
    // The packet announces 5 pixels, 15 bytes, but only 12 follow. The count has to be cut to the
    // 4 pixels left before the values are read, or the file would be refused as short.
    EXPECT_EQ(
        decode(tgaFile(header(10, 24, 2, 2), {Bytes{0x04, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}})),
        (std::vector<uint32_t>{0xFF030201, 0xFF060504, 0xFF090807, 0xFF0C0B0A}));
}

TEST(ReadImageFile, EmptyImageSucceeds) {
    uint32_t w = 1, h = 1;
    EXPECT_TRUE(decode(tgaFile(header(2, 24, 0, 5)), &w, &h).empty());
    EXPECT_EQ(w, 0u);
    EXPECT_EQ(h, 5u);
}

TEST(ReadImageFile, ColorMapAbove256EntriesKeepsPixelDataInStep) {
    // 300 entries: entry i is (i, i, i) for the first 256; the excess is read and dropped.
    Bytes palette;
    // The map takes 900 bytes. Were only the first 768 read, the next bytes would be taken as
    // pixel indices: 0xEE is entry 238, so both pixels would come out as 0xFFEEEEEE.
    for (int i = 0; i < 300; ++i) palette.insert(palette.end(), 3, uint8_t(i < 256 ? i : 0xEE));
    std::vector<uint32_t> pixels =
        decode(tgaFile(header(1, 8, 2, 1, 1, 300, 24), {palette, Bytes{255, 17}}));
    EXPECT_EQ(pixels, (std::vector<uint32_t>{0xFFFFFFFF, 0xFF111111}));
}

TEST(ReadImageFile, BackslashesInPathsAreSeparators) {
    std::string path = writeScratchFile("sub/pic.dat", tgaFile(header(3, 8, 1, 1), {Bytes{7}}));
    std::string windowsPath = scratchDir() + "\\sub\\pic.dat";
    ImageBuffer image;
    ASSERT_EQ(readImageFile(windowsPath.c_str(), image), 1);
    EXPECT_EQ(image.pixels[0], 0xFF070707u);
}

struct Failure {
    const char* name;
    Bytes file;
};

// drop must not exceed the size. A header alone is 18 bytes, so dropping 1 leaves 17.
Bytes truncated(const Bytes& bytes, size_t drop) {
    return Bytes(bytes.begin(), bytes.end() - long(drop));
}

// Several files miss by very little: the raw 2 x 2 image at 24 bits needs 12 bytes and gets 11;
// packet 0x82 fills 3 of 4 pixels; 0x83 covers all 4 but its value has 2 of 3 bytes; index 3 is
// the first beyond a map of 3 entries. 4097 x 4096 is 4096 pixels over kMaxImagePixels.
const Failure kFailures[] = {
    {"empty file", {}},
    {"short header", truncated(tgaFile(header(2, 24, 1, 1)), 1)},
    {"short palette", tgaFile(header(1, 8, 1, 1, 1, 3, 24), {Bytes{1, 2, 3, 4, 5}})},
    {"mapped without colour map", tgaFile(header(1, 8, 1, 1, 0, 3, 24), {kPalette, Bytes{0}})},
    {"mapped with 16-bit entries", tgaFile(header(1, 8, 1, 1, 1, 3, 16), {kPalette, Bytes{0}})},
    {"index beyond colour map", tgaFile(header(1, 8, 2, 1, 1, 3, 24), {kPalette, Bytes{0, 3}})},
    {"short raw pixels", tgaFile(header(2, 24, 2, 2), {Bytes(11, 0)})},
    {"rle ends before last pixel", tgaFile(header(10, 24, 2, 2), {Bytes{0x82, 1, 2, 3}})},
    {"rle ends inside run value", tgaFile(header(10, 24, 2, 2), {Bytes{0x83, 1, 2}})},
    {"rle ends inside raw packet", tgaFile(header(11, 8, 4, 1), {Bytes{0x03, 1, 2, 3}})},
    {"depth 15", tgaFile(header(2, 15, 1, 1), {Bytes(4, 0)})},
    {"depth 0", tgaFile(header(2, 0, 1, 1), {Bytes(4, 0)})},
    {"depth 64", tgaFile(header(2, 64, 1, 1), {Bytes(8, 0)})},
    // 65535 x 65535 x 4 bytes would be 16 GiB: refused before anything is allocated.
    {"65535 x 65535", tgaFile(header(10, 32, 65535, 65535), {Bytes{0xFF, 1, 2, 3, 4}})},
    {"4097 x 4096", tgaFile(header(11, 8, 4097, 4096), {Bytes{0xFF, 1}})},
};

TEST(ReadImageFile, FailuresLeaveTheImageUnchangedAndCloseTheFile) {
    for (const Failure& failure : kFailures) {
        SCOPED_TRACE(failure.name);
        ImageBuffer image;
        // A recognisable buffer of 3 x 4 pixels. Comparing the pointer afterwards also catches a
        // buffer replaced by one of equal contents.
        image.width = 3;
        image.height = 4;
        image.pixels.reset(new uint32_t[12]());
        const uint32_t* before = image.pixels.get();

        EXPECT_EQ(readImageData(failure.file.data(), failure.file.size(), image), 0);
        // Counted before writeScratchFile, so both the helper and the reader must have closed
        // their files by the second count.
        int filesOpen = openFileCount();
        std::string path = writeScratchFile("fail.tga", failure.file);
        std::string reason;
        EXPECT_EQ(readImageFile(path.c_str(), image, &reason), 0);
        // Even the empty file gives this reason, as it opens normally and only its contents are
        // refused.
        EXPECT_EQ(reason, "not a TGA file of the supported kinds");
        EXPECT_EQ(openFileCount(), filesOpen);

        EXPECT_EQ(image.width, 3u);
        EXPECT_EQ(image.height, 4u);
        EXPECT_EQ(image.pixels.get(), before);
    }
}

TEST(ReadImageFile, FilesThatCannotBeOpenedFailWithTheReason) {
    // The first reason is the system's text. /dev/zero has no end, so it must be refused before
    // the reader tries to read it whole.
    const struct {
        std::string path;
        const char* reason;
    } cases[] = {
        {scratchDir() + "/no-such-file.dat", "No such file or directory"},
        {scratchDir(), "a directory, not a regular file"},
        {"/dev/zero", "a device, not a regular file"},
    };
    for (const auto& c : cases) {
        ImageBuffer image;
        std::string reason;
        EXPECT_EQ(readImageFile(c.path.c_str(), image, &reason), 0) << c.path;
        EXPECT_EQ(reason, c.reason);
        EXPECT_EQ(image.pixels, nullptr);
    }
}

TEST(ReadImageFile, LargestAcceptedSizeDecodes) {
    // 4096 x 4096 is the largest picture taken: one run-length stream of 128-pixel runs.
    Bytes data;
    // 131072 runs of 2 bytes: 256 KiB of input for 64 MiB of pixels. The last run has i = 131071,
    // whose low byte 0xFF makes the last pixel white.
    for (int i = 0; i < 4096 * 4096 / 128; ++i) {
        data.push_back(0xFF);
        data.push_back(uint8_t(i));
    }
    ImageBuffer image;
    // The temporary file bytes live until the call has returned; the 18 added is the header.
    ASSERT_EQ(
        readImageData(tgaFile(header(11, 8, 4096, 4096), {data}).data(), data.size() + 18, image),
        1);
    EXPECT_EQ(image.pixels[4096 * 4096 - 1], 0xFFFFFFFFu);
}

}  // namespace
