// picture_scaler_test.cpp: 5:6:5 pictures converted and scaled into 32-bit pixels: exact
// colours, every output pixel inside the picture's rectangle written and nothing outside,
// whole scales as square blocks, the nearest pixel under each centre, and linear blends
// that agree across and down.
#include "platform/sdl/picture_scaler.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr uint32_t kUntouched = 0x5A5A5A5Au;

// An output of width x height pixels inside a larger buffer (a margin of untouched pixels
// on every side, rows further apart than the picture is wide).
struct Output {
    int width, height, margin = 3;
    int stride = width + 2 * margin;
    std::vector<uint32_t> buffer =
        std::vector<uint32_t>(static_cast<size_t>(stride) * (height + 2 * margin), kUntouched);
    uint8_t* origin() {
        return reinterpret_cast<uint8_t*>(buffer.data() + margin * stride + margin);
    }
    int pitch() const { return stride * 4; }
    uint32_t at(int x, int y) const { return buffer[(y + margin) * stride + x + margin]; }
    bool inside(size_t index) const {
        const int x = static_cast<int>(index % stride) - margin;
        const int y = static_cast<int>(index / stride) - margin;
        return x >= 0 && x < width && y >= 0 && y < height;
    }
};

Output scaled(const std::vector<uint16_t>& source, int sourceWidth, int sourceHeight, int width,
              int height, bool linear, const PixelLayout& layout = PixelLayout{},
              bool vectors = true) {
    Output out{width, height};
    PictureScaler scaler;
    scaler.vectors = vectors;
    prepareScaler(scaler, sourceWidth, sourceHeight, width, height, linear, layout);
    scalePicture(scaler, source.data(), sourceWidth, out.origin(), out.pitch());
    return out;
}

TEST(PixelLayout, FiveSixFiveBecomesEightBitsAChannelInTheFormatsLayout) {
    const PixelLayout rgb;                          // 0x00RRGGBB
    const PixelLayout abgr{0, 8, 16, 0xFF000000u};  // bytes R, G, B, A in memory
    struct Case {
        uint16_t pixel;
        uint32_t rgb, abgr;
    } cases[] = {
        {0x0000, 0x000000, 0xFF000000}, {0xFFFF, 0xFFFFFF, 0xFFFFFFFF},
        {0xF800, 0xFF0000, 0xFF0000FF}, {0x07E0, 0x00FF00, 0xFF00FF00},
        {0x001F, 0x0000FF, 0xFFFF0000}, {0x8410, 0x848284, 0xFF848284},  // halves
        {0x0821, 0x080408, 0xFF080408},  // the lowest step of each channel
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pixelFrom565(c.pixel, rgb), c.rgb) << std::hex << c.pixel;
        EXPECT_EQ(pixelFrom565(c.pixel, abgr), c.abgr) << std::hex << c.pixel;
    }
    PixelLayout layout;
    EXPECT_TRUE(pixelLayoutFromMasks(0xFF0000, 0xFF00, 0xFF, 0, &layout));
    EXPECT_EQ(layout, rgb);
    EXPECT_TRUE(pixelLayoutFromMasks(0xFF, 0xFF00, 0xFF0000, 0xFF000000u, &layout));
    EXPECT_EQ(layout, abgr);
    EXPECT_FALSE(pixelLayoutFromMasks(0xF800, 0x07E0, 0x001F, 0, &layout));      // 16-bit
    EXPECT_FALSE(pixelLayoutFromMasks(0x3FF00000, 0xFFC00, 0x3FF, 0, &layout));  // 10-bit
    EXPECT_FALSE(pixelLayoutFromMasks(0xFF0000, 0xFF0000, 0xFF, 0, &layout));
    EXPECT_FALSE(pixelLayoutFromMasks(0xFF0000, 0xFF00, 0xFF, 0xFF, &layout));
}

// Every scale, filtered or not, up or down: a picture of one colour gives exactly that
// colour on every pixel of the rectangle and leaves every pixel around it alone.
TEST(PictureScaler, OneColourFillsExactlyThePicturesRectangle) {
    struct Case {
        int sourceWidth, sourceHeight, width, height;
    } cases[] = {
        {640, 480, 640, 480},
        {640, 480, 1280, 960},
        {1024, 768, 1440, 1080},
        {1600, 1200, 1440, 1080},
        {640, 480, 300, 225},
        {320, 240, 1023, 767},
        {1, 1, 7, 5},
        {3, 2, 2, 1},
    };
    const PixelLayout abgr{0, 8, 16, 0xFF000000u};
    for (const uint16_t colour : {uint16_t{0xFFFF}, uint16_t{0x8410}, uint16_t{0x07FF}}) {
        for (const Case& c : cases) {
            const std::vector<uint16_t> source(static_cast<size_t>(c.sourceWidth) * c.sourceHeight,
                                               colour);
            for (const bool linear : {false, true}) {
                for (const PixelLayout& layout : {PixelLayout{}, abgr}) {
                    const Output out = scaled(source, c.sourceWidth, c.sourceHeight, c.width,
                                              c.height, linear, layout);
                    const uint32_t expected = pixelFrom565(colour, layout);
                    int wrong = 0;
                    for (size_t i = 0; i < out.buffer.size(); ++i)
                        wrong += out.buffer[i] != (out.inside(i) ? expected : kUntouched);
                    EXPECT_EQ(wrong, 0) << c.sourceWidth << "x" << c.sourceHeight << " to "
                                        << c.width << "x" << c.height << (linear ? " linear" : "")
                                        << std::hex << " colour " << colour;
                }
            }
        }
    }
}

TEST(PictureScaler, WholeScalesRepeatEachPixelAsASquare) {
    const int sourceWidth = 13, sourceHeight = 7;
    std::vector<uint16_t> source(sourceWidth * sourceHeight);
    std::mt19937 random(15);
    for (uint16_t& pixel : source) pixel = static_cast<uint16_t>(random());
    for (const int scale : {1, 2, 3}) {
        for (const bool linear : {false, true}) {  // a whole scale is never filtered
            const Output out = scaled(source, sourceWidth, sourceHeight, sourceWidth * scale,
                                      sourceHeight * scale, linear);
            int wrong = 0;
            for (int y = 0; y < out.height; ++y) {
                for (int x = 0; x < out.width; ++x)
                    wrong += out.at(x, y) !=
                             pixelFrom565(source[(y / scale) * sourceWidth + x / scale], {});
            }
            EXPECT_EQ(wrong, 0) << scale << (linear ? " linear" : "");
        }
    }
}

TEST(PictureScaler, NearestTakesThePixelUnderEachCentre) {
    // 3 x 2 to 5 x 3: the centres of the output columns fall on source columns 0 0 1 2 2,
    // those of the rows on source rows 0 1 1.
    const std::vector<uint16_t> source = {0x0001, 0x0002, 0x0003, 0x0004, 0x0005, 0x0006};
    const Output out = scaled(source, 3, 2, 5, 3, false);
    const int columns[] = {0, 0, 1, 2, 2}, rows[] = {0, 1, 1};
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(out.at(x, y), pixelFrom565(source[rows[y] * 3 + columns[x]], {}))
                << x << "," << y;
    }
}

// A black-to-white edge filtered across and the same edge filtered down give the same
// ramp: it rises steadily from black to white, symmetric about the middle.
TEST(PictureScaler, LinearFilteringBlendsTheSameAcrossAndDown) {
    for (const int size : {5, 7, 12, 301}) {
        const std::vector<uint16_t> edge = {0x0000, 0xFFFF};
        const Output across = scaled(edge, 2, 1, size, 3, true);
        const Output down = scaled(edge, 1, 2, 3, size, true);
        for (int i = 0; i < size; ++i) {
            const uint32_t value = across.at(i, 1);
            // Grey: the three channels equal.
            EXPECT_EQ(value, (value & 0xFF) * 0x010101u) << size << ": " << i;
            EXPECT_EQ(down.at(1, i), value) << size << ": " << i;
            EXPECT_EQ(across.at(i, 0), value);
            if (i > 0) {
                EXPECT_GE(value, across.at(i - 1, 1)) << size << ": " << i;
            }
            const int mirrored = static_cast<int>(across.at(size - 1 - i, 1) & 0xFF);
            EXPECT_NEAR(static_cast<int>(value & 0xFF) + mirrored, 255, 1) << size << ": " << i;
        }
        EXPECT_EQ(across.at(0, 1), 0u);
        EXPECT_EQ(across.at(size - 1, 1), 0xFFFFFFu);
        if (size % 2) {
            EXPECT_NEAR(static_cast<int>(across.at(size / 2, 1) & 0xFF), 128, 1);
        }
    }
}

// The vector loops and the pixel-at-a-time ones give the same bytes: noise (every bit
// pattern) filtered, taken nearest and repeated whole, up and down, at widths that leave
// partial groups, in both byte orders; and shrinking so far that a group's pixels lie
// beyond its reach.
TEST(PictureScaler, VectorLoopsGiveThePortableBytes) {
    struct Case {
        int sourceWidth, sourceHeight, width, height;
    } cases[] = {{1024, 768, 1440, 1080}, {800, 600, 1443, 1079}, {33, 17, 47, 30},
                 {640, 480, 500, 401},    {301, 9, 37, 13},       {5, 5, 6, 3},
                 {37, 21, 37, 21},        {35, 20, 70, 40}};
    std::mt19937 random(7);
    for (const Case& c : cases) {
        std::vector<uint16_t> source(static_cast<size_t>(c.sourceWidth) * c.sourceHeight);
        for (uint16_t& p : source) p = static_cast<uint16_t>(random());
        for (const PixelLayout& layout : {PixelLayout{}, PixelLayout{0, 8, 16, 0xFF000000u}}) {
            for (const bool linear : {true, false}) {
                const Output vectors = scaled(source, c.sourceWidth, c.sourceHeight, c.width,
                                              c.height, linear, layout);
                const Output portable = scaled(source, c.sourceWidth, c.sourceHeight, c.width,
                                               c.height, linear, layout, false);
                EXPECT_EQ(vectors.buffer, portable.buffer)
                    << c.sourceWidth << "x" << c.sourceHeight << " -> " << c.width << "x"
                    << c.height << (linear ? " linear" : "");
            }
        }
    }
}

}  // namespace
