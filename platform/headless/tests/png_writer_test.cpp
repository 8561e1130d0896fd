// png_writer_test.cpp: PNG files of 5:6:5 frames decode to the frame, and writing one
// allocates nothing once a frame of its width has been written.
#include "platform/headless/png_writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/headless/tests/png_file.h"
#include "test_support/counting_alloc.h"

namespace {

std::string tempPath(const std::string& name) {
    return testing::TempDir() + "orvan_png_" + std::to_string(getpid()) + "_" + name;
}

// Pixels that differ from their neighbours in every channel, so that no filter or match
// hides a wrong byte; the first 65,536 are every 5:6:5 value in order.
std::vector<uint16_t> pattern(int width, int height) {
    std::vector<uint16_t> pixels(static_cast<size_t>(width) * height);
    for (size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = static_cast<uint16_t>(i < 65536 ? i : (i * 2654435761u) >> 16);
    }
    return pixels;
}

void expectDecodesTo(const std::string& path, const std::vector<uint16_t>& pixels, int width,
                     int height) {
    const PngPicture picture = readPng(path);
    ASSERT_EQ(picture.width, width) << path;
    ASSERT_EQ(picture.height, height);
    EXPECT_EQ(picture.rgb8, 1);
    for (size_t i = 0; i < pixels.size(); ++i) {
        const std::vector<uint8_t> want = widened565(pixels[i]);
        const std::vector<uint8_t> got(picture.rgb.begin() + 3 * i,
                                       picture.rgb.begin() + 3 * i + 3);
        ASSERT_EQ(got, want) << "pixel " << i % width << "," << i / width << " of " << path;
    }
}

TEST(PngWriter, FramesOfEverySizeDecodeToTheirPixels) {
    // Every 5:6:5 value; then wider and narrower frames, one pixel, an odd width.
    const struct {
        int width, height;
    } sizes[] = {{512, 128}, {1601, 3}, {1, 1}, {7, 5}, {1024, 768}};
    for (const auto& size : sizes) {
        const std::vector<uint16_t> pixels = pattern(size.width, size.height);
        const std::string path = tempPath("frame.png");
        ASSERT_EQ(writePng565(path.c_str(), pixels.data(), size.width, size.height), 1);
        expectDecodesTo(path, pixels, size.width, size.height);
        std::remove(path.c_str());
    }
}

TEST(PngWriter, AFailedFileLeavesNothingAndSaysWhy) {
    const std::vector<uint16_t> pixels = pattern(8, 8);
    EXPECT_EQ(writePng565(tempPath("no-such-folder/frame.png").c_str(), pixels.data(), 8, 8), 0);
    EXPECT_STREQ(pngWriteError(), "No such file or directory");
    EXPECT_EQ(writePng565("/dev/null", pixels.data(), 8, 8), 0);
    EXPECT_STREQ(pngWriteError(), "not a regular file");
    EXPECT_EQ(writePng565(tempPath("empty.png").c_str(), pixels.data(), 0, 8), 0);
    EXPECT_STREQ(pngWriteError(), "Invalid argument");
    struct stat info;
    EXPECT_NE(stat(tempPath("empty.png").c_str(), &info), 0);
}

TEST(PngWriter, WritingAFrameAgainAllocatesNothing) {
    const std::vector<uint16_t> pixels = pattern(1024, 768);
    const std::string path = tempPath("again.png");
    ASSERT_EQ(writePng565(path.c_str(), pixels.data(), 1024, 768), 1);
    const long before = gAllocations.load();
    ASSERT_EQ(writePng565(path.c_str(), pixels.data(), 1024, 768), 1);
    ASSERT_EQ(writePng565(path.c_str(), pixels.data(), 640, 480), 1);
    EXPECT_EQ(gAllocations.load(), before);
    std::remove(path.c_str());
}

}  // namespace
