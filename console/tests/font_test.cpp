// font_test.cpp: the layout of the built-in font bitmap.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "console/console_font.h"

namespace {

uint8_t texel(int x, int y) {
    return gFontTexels[y * kFontWidth + x];
}

// The cell of glyph i as a string of '#' and '.', row by row.
std::string cellArt(int i) {
    std::string art;
    const int left = kGlyphWidth * (i % kFontCellsPerRow);
    const int top = kGlyphHeight * (i / kFontCellsPerRow);
    for (int y = 0; y < kGlyphHeight; ++y)
        for (int x = 0; x < kGlyphWidth; ++x) art += texel(left + x, top + y) ? '#' : '.';
    return art;
}

TEST(Font, TexelsAreClearOrInk) {
    for (int k = 0; k < kFontWidth * kFontHeight; ++k) {
        ASSERT_TRUE(gFontTexels[k] == 0 || gFontTexels[k] == 255) << k;
    }
}

TEST(Font, OutsideTheCellsIsClear) {
    for (int y = 0; y < kFontHeight; ++y) {
        EXPECT_EQ(texel(126, y), 0);
        EXPECT_EQ(texel(127, y), 0);
    }
    for (int y = 60; y < kFontHeight; ++y)
        for (int x = 0; x < kFontWidth; ++x) EXPECT_EQ(texel(x, y), 0) << x << "," << y;
    // The last row of cells holds glyphs 56-58 only; the rest of it is clear.
    for (int y = 48; y < 60; ++y)
        for (int x = 3 * kGlyphWidth; x < kFontWidth; ++x) EXPECT_EQ(texel(x, y), 0);
}

TEST(Font, EveryGlyphButTheSpaceHasInkAndNoTwoAreAlike) {
    std::set<std::string> seen;
    for (int i = 0; i < kFontGlyphCount; ++i) {
        const std::string art = cellArt(i);
        const bool blank = art.find('#') == std::string::npos;
        EXPECT_EQ(blank, kFontString[i] == ' ') << kFontString[i];
        EXPECT_TRUE(seen.insert(art).second) << "glyph " << kFontString[i] << " repeats another";
    }
    EXPECT_EQ(kFontString[55], ' ');
    EXPECT_EQ(kFontString[58], '\\');
}

// Letters and digits stand 8 texels high below one clear row; only Q reaches lower.
TEST(Font, LettersAndDigitsStandOnTheLine) {
    for (int i = 0; i < 36; ++i) {
        const std::string art = cellArt(i);
        const auto rowInked = [&](int y) {
            return art.substr(y * kGlyphWidth, kGlyphWidth).find('#') != std::string::npos;
        };
        EXPECT_FALSE(rowInked(0)) << kFontString[i];
        EXPECT_TRUE(rowInked(1)) << kFontString[i];
        EXPECT_TRUE(rowInked(8)) << kFontString[i];
        EXPECT_EQ(rowInked(9), kFontString[i] == 'Q') << kFontString[i];
        EXPECT_FALSE(rowInked(10)) << kFontString[i];
        EXPECT_FALSE(rowInked(11)) << kFontString[i];
    }
}

}  // namespace
