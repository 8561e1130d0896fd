// console_test.cpp: printing into the console grid and drawing it with the font.
#include "console/console.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/settings.h"
#include "console/console_font.h"
#include "device/tests/test_board.h"
#include "tessra/tessra.h"
#include "test_support/board.h"

#if defined(__SANITIZE_ADDRESS__)
// The grid-allocation test asks for an impossible block; let the sanitizer's allocator
// answer with null as the ordinary one does.
extern "C" const char* __asan_default_options() {
    return "allocator_may_return_null=1";
}
#endif

namespace {

constexpr uint32_t kDarkRed = 0xFF00007F;
constexpr uint32_t kWhite = 0xFFFFFFFF;

std::string rowText(int r) {
    std::string text;
    for (int j = 0; j < gConsole.columns; ++j) {
        const uint8_t ch = gConsole.grid[r * gConsole.columns + j];
        if (ch == 0) break;
        text += static_cast<char>(ch);
    }
    return text;
}

void initFullScreen() {
    unsetenv("ZQ_TESSRA_NO_FONT");
    ASSERT_EQ(consoleInit(0, 0, 1, 1, 640, 480, 80, 40, kDarkRed), 1);
}

// One display surface of 512 x 384 with the device set up, for the whole test program.
class Display : public ::testing::Environment {
  public:
    void SetUp() override { startTestBoard({RAS_RES_512x384, 512, 384}); }
    void TearDown() override {
        consoleFree();
        stopTestBoard();
        gFontTexture.reset();
    }
};
const auto* const kDisplay = ::testing::AddGlobalTestEnvironment(new Display);

// The whole surface (512 x 384 unless a test opened another size).
std::vector<uint16_t> readScreen(int buffer = RAS_BUFFER_BACK) {
    const int w = static_cast<int>(gSurfaceWidth), h = static_cast<int>(gSurfaceHeight);
    std::vector<uint16_t> pixels(static_cast<size_t>(w) * h);
    EXPECT_NE(rasReadPixels(buffer, 0, 0, w, h, w * 2, pixels.data()), 0);
    return pixels;
}

// Cells of exactly 9 x 12 pixels on the 512 x 384 surface (the fractions are exact in
// binary), so that every texel of a glyph lands on one pixel.
void initOneToOne(int columns, int rows, uint32_t color) {
    unsetenv("ZQ_TESSRA_NO_FONT");
    ASSERT_EQ(
        consoleInit(0, 0, 9.0f * columns / 512, 12.0f * rows / 384, 512, 384, columns, rows, color),
        1);
}

// The glyph's pixels on the screen, as '#' and '.', for a cell at (column, row).
std::string cellOnScreen(const std::vector<uint16_t>& screen, int column, int row) {
    std::string art;
    for (int y = 0; y < kGlyphHeight; ++y)
        for (int x = 0; x < kGlyphWidth; ++x)
            art += screen[(row * kGlyphHeight + y) * 512 + column * kGlyphWidth + x] ? '#' : '.';
    return art;
}

std::string glyphInFont(int i) {
    std::string art;
    const int left = kGlyphWidth * (i % kFontCellsPerRow);
    const int top = kGlyphHeight * (i / kFontCellsPerRow);
    for (int y = 0; y < kGlyphHeight; ++y)
        for (int x = 0; x < kGlyphWidth; ++x)
            art += gFontTexels[(top + y) * kFontWidth + left + x] ? '#' : '.';
    return art;
}

TEST(ConsolePrint, StoresUpperCaseAndReturnsTheLength) {
    initFullScreen();
    EXPECT_EQ(consolePrintf("abc %s", "xyz"), 7);
    EXPECT_EQ(rowText(0), "ABC XYZ");
    EXPECT_EQ(gConsole.cursorRow, 0);
    EXPECT_EQ(gConsole.cursorColumn, 7);
}

TEST(ConsolePrint, GlyphTableFollowsTheFontString) {
    initFullScreen();
    for (int i = 0; i < kFontGlyphCount; ++i) {
        const auto code = static_cast<unsigned char>(kFontString[i]);
        EXPECT_EQ(gConsole.glyphTable[code].u, (i % 14) * 18) << kFontString[i];
        EXPECT_EQ(gConsole.glyphTable[code].v, (i / 14) * 24) << kFontString[i];
    }
    // Characters the font lacks keep the cell of A.
    for (unsigned char code : {'%', '?', '\t', 'a', '@'}) {
        EXPECT_EQ(gConsole.glyphTable[code].u, 0) << code;
        EXPECT_EQ(gConsole.glyphTable[code].v, 0) << code;
    }
}

TEST(ConsolePrint, TheEightyFirstCharacterWraps) {
    initFullScreen();
    EXPECT_EQ(consolePrintf("%s", std::string(81, 'X').c_str()), 81);
    EXPECT_EQ(rowText(0), std::string(80, 'X'));
    EXPECT_EQ(rowText(1), "X");
    EXPECT_EQ(gConsole.cursorRow, 1);
    EXPECT_EQ(gConsole.cursorColumn, 1);
}

TEST(ConsolePrint, LineFeedAfterTheLastColumnStartsOneLine) {
    initFullScreen();
    consolePrintf("%s\nY", std::string(80, 'X').c_str());
    EXPECT_EQ(rowText(1), "Y");
    EXPECT_EQ(rowText(2), "");
}

TEST(ConsolePrint, CarriageReturnGoesBackToColumnZero) {
    initFullScreen();
    consolePrintf("AB\rC");
    EXPECT_EQ(rowText(0), "CB");
    EXPECT_EQ(gConsole.cursorColumn, 1);
}

TEST(ConsolePrint, FortyLinesScrollOnce) {
    initFullScreen();
    for (int line = 1; line <= 40; ++line) consolePrintf("line %d\n", line);
    EXPECT_EQ(rowText(0), "LINE 2");
    EXPECT_EQ(rowText(38), "LINE 40");
    for (int j = 0; j < 80; ++j) EXPECT_EQ(gConsole.grid[39 * 80 + j], 0);
    EXPECT_EQ(gConsole.cursorRow, 39);
    EXPECT_EQ(gConsole.cursorColumn, 0);
}

TEST(ConsolePrint, EmptyStringChangesNothing) {
    initFullScreen();
    consolePrintf("ab");
    EXPECT_EQ(consolePrintf("%s", ""), 0);
    EXPECT_EQ(rowText(0), "AB");
    EXPECT_EQ(gConsole.cursorColumn, 2);
}

TEST(ConsolePrint, LongMessageIsCutAtTheBuffer) {
    initFullScreen();
    const std::string text(5000, 'Z');
    EXPECT_EQ(consolePrintf("%s", text.c_str()), 4095);
    // 4095 = 51 rows of 80 and 15 more: the last of them ends row 39 at column 15.
    EXPECT_EQ(gConsole.cursorRow, 39);
    EXPECT_EQ(gConsole.cursorColumn, 15);
    EXPECT_EQ(rowText(39), std::string(15, 'Z'));
}

TEST(ConsolePrint, ClearEmptiesTheGrid) {
    initFullScreen();
    consolePrintf("one\ntwo");
    consoleClear();
    EXPECT_EQ(rowText(0), "");
    EXPECT_EQ(rowText(1), "");
    EXPECT_EQ(gConsole.cursorRow, 0);
    EXPECT_EQ(gConsole.cursorColumn, 0);
}

TEST(ConsolePrint, InitComputesTheGeometry) {
    unsetenv("ZQ_TESSRA_NO_FONT");
    ASSERT_EQ(consoleInit(0.1f, 0.94f, 0.5f, 0.98f, 640, 480, 40, 1, 0xFF7F0000), 1);
    EXPECT_FLOAT_EQ(gConsole.leftPixels, 64.0f);
    EXPECT_FLOAT_EQ(gConsole.topPixels, 451.2f);
    EXPECT_FLOAT_EQ(gConsole.cellWidthPixels, 6.4f);
    EXPECT_NEAR(gConsole.cellHeightPixels, 19.2f, 1e-4f);
    EXPECT_EQ(gConsole.color, 0xFF7F0000u);
    EXPECT_EQ(gFontTexture.desc.largestLevel, 7);
    EXPECT_EQ(gFontTexture.desc.smallestLevel, 7);
    EXPECT_EQ(gFontTexture.desc.aspect, 1);
    EXPECT_EQ(gFontTexture.desc.format, RAS_TEXFMT_ALPHA_8);
}

TEST(ConsolePrint, TheVariableSwitchesTheConsoleOff) {
    initFullScreen();
    consolePrintf("kept");
    setenv("ZQ_TESSRA_NO_FONT", "", 1);
    EXPECT_EQ(consoleInit(0, 0, 1, 1, 640, 480, 80, 40, kDarkRed), 1);
    EXPECT_EQ(consolePrintf("more"), 0);
    EXPECT_EQ(rowText(0), "KEPT");  // the grid keeps what it held

    rasClear(0, 0, 0xFFFF);
    consoleDraw();
    for (uint16_t p : readScreen()) ASSERT_EQ(p, 0);
    unsetenv("ZQ_TESSRA_NO_FONT");
}

TEST(ConsolePrint, NoPrintingAfterFree) {
    initFullScreen();
    consoleFree();
    EXPECT_EQ(consolePrintf("after"), 0);
    consoleDraw();  // nothing to draw, and no grid to read
}

TEST(ConsolePrint, GridThatCannotBeAllocatedLeavesTheConsoleOff) {
    unsetenv("ZQ_TESSRA_NO_FONT");
    // Grids whose cell count wraps round in 32 bits (65536 x 65537 = 2^32 + 65536) or
    // passes what an int indexes, where an allocation might even succeed.
    const int tooBig[][2] = {{INT_MAX, INT_MAX}, {65536, 65537}, {65536, 32768}, {2, INT_MAX}};
    for (const auto& grid : tooBig) {
        EXPECT_EQ(consoleInit(0, 0, 1, 1, 640, 480, grid[0], grid[1], kDarkRed), 0) << grid[0];
        EXPECT_EQ(gConsole.enabled, 0);
        EXPECT_EQ(gConsole.grid, nullptr);
        EXPECT_EQ(consolePrintf("x"), 0);
    }
    EXPECT_EQ(consoleInit(0, 0, 1, 1, 640, 480, 0, 40, kDarkRed), 0);
    EXPECT_EQ(consolePrintf("x"), 0);
    initFullScreen();
    EXPECT_EQ(consolePrintf("x"), 1);
}

TEST(ConsoleDraw, EveryGlyphLandsTexelForPixel) {
    initOneToOne(10, 6, kWhite);
    consolePrintf("%s", kFontString);
    rasClear(0, 0, 0xFFFF);
    consoleDraw();
    const std::vector<uint16_t> screen = readScreen();
    for (int i = 0; i < kFontGlyphCount; ++i) {
        EXPECT_EQ(cellOnScreen(screen, i % 10, i / 10), glyphInFont(i)) << kFontString[i];
    }
    // Nothing beyond the last character.
    EXPECT_EQ(cellOnScreen(screen, 9, 5), std::string(kGlyphWidth * kGlyphHeight, '.'));
}

// The whole screen: 80 x 40 cells. Cell (row, column) holds glyph ((row / 5) 16 +
// column / 5) mod 59. At 512 x 384 the cells are 6.4 x 9.6 pixels, smaller than the glyphs'
// 9 x 12 texels; their corners fall on five places within a pixel across and five down,
// and every glyph stands at each of the 25 combinations.
int smallCellGlyph(int row, int column) {
    return ((row / 5) * 16 + column / 5) % kFontGlyphCount;
}

// Which cell each pixel belongs to, on the edges the console accumulates.
struct ScreenCells {
    std::vector<int> cellOfColumn, cellOfRow;
    ScreenCells(int width, int height) : cellOfColumn(width, -1), cellOfRow(height, -1) {
        float x = 0.0f;
        for (int j = 0; j < 80; ++j, x += gConsole.cellWidthPixels)
            for (int p = 0; p < width; ++p)
                if (p + 0.5f >= x && p + 0.5f < x + gConsole.cellWidthPixels) cellOfColumn[p] = j;
        float y = 0.0f;
        for (int r = 0; r < 40; ++r, y += gConsole.cellHeightPixels)
            for (int p = 0; p < height; ++p)
                if (p + 0.5f >= y && p + 0.5f < y + gConsole.cellHeightPixels) cellOfRow[p] = r;
    }
};

struct ScreenSize {
    int width, height;
};

// The console stays 80 x 40 cells at every surface size: smaller than the glyphs (the
// smallest size, 320 x 240, and the table's smallest mode, 512 x 384), larger (1920 x 1080,
// 3840 x 2160) and of uneven pixel counts (1366 x 768).
class ConsoleSizes : public testing::TestWithParam<ScreenSize> {
  protected:
    void SetUp() override {
        const ScreenSize size = GetParam();
        const int code = size.width == 512 && size.height == 384
                             ? static_cast<int>(RAS_RES_512x384)
                             : rasResolutionOfSize(size.width, size.height);
        ASSERT_NO_FATAL_FAILURE(startTestBoard({code, size.width, size.height}));
        gFontTexture.reset();  // a new board's memory holds no font
    }
    // The other tests draw on the program's 512 x 384 surface.
    void TearDown() override {
        startTestBoard({RAS_RES_512x384, 512, 384});
        gFontTexture.reset();
    }
};

// No stroke of any glyph is lost, whatever the cells' size. Each texel of the cell is
// drawn alone (a font whose every glyph keeps only that texel, if it has it): every cell
// whose glyph has it shows ink. And the whole font draws exactly the ink of all its
// texels drawn alone: a pixel shows ink where any ink texel of its glyph would.
TEST_P(ConsoleSizes, EveryTexelOfEveryGlyphShows) {
    const int w = GetParam().width, h = GetParam().height;
    unsetenv("ZQ_TESSRA_NO_FONT");
    ASSERT_EQ(consoleInit(0, 0, 1, 1, static_cast<float>(w), static_cast<float>(h), 80, 40, kWhite),
              1);
    for (int r = 0; r < 40; ++r) {
        for (int j = 0; j < 80; ++j) {
            gConsole.grid[r * 80 + j] = static_cast<uint8_t>(kFontString[smallCellGlyph(r, j)]);
        }
    }
    const ScreenCells cells(w, h);
    std::vector<uint8_t> font(gFontTexels, gFontTexels + kFontWidth * kFontHeight);
    std::vector<uint8_t> alone(font.size());
    std::vector<uint16_t> union_(static_cast<size_t>(w) * h, 0);
    int drawn = 0;
    std::vector<std::string> wrong;  // the first few texels lost or drawn where they are not
    for (int ty = 0; ty < kGlyphHeight; ++ty) {
        for (int tx = 0; tx < kGlyphWidth; ++tx) {
            std::fill(alone.begin(), alone.end(), 0);
            bool any = false;
            for (int i = 0; i < kFontGlyphCount; ++i) {
                const int at = (kGlyphHeight * (i / kFontCellsPerRow) + ty) * kFontWidth +
                               kGlyphWidth * (i % kFontCellsPerRow) + tx;
                alone[at] = font[at];
                any = any || font[at];
            }
            if (!any) continue;
            gFontTexture.desc.texels = alone.data();
            gTextureCaches[0]->uploadTexture(gFontTexture);
            rasClear(0, 0, 0xFFFF);
            consoleDraw();
            const std::vector<uint16_t> screen = readScreen();
            std::vector<int> inked(80 * 40, 0);
            for (int py = 0; py < h; ++py) {
                for (int px = 0; px < w; ++px) {
                    const size_t at = static_cast<size_t>(py) * w + px;
                    if (!screen[at]) continue;
                    union_[at] = screen[at];
                    ASSERT_GE(cells.cellOfRow[py], 0);
                    ASSERT_GE(cells.cellOfColumn[px], 0);
                    inked[cells.cellOfRow[py] * 80 + cells.cellOfColumn[px]] = 1;
                }
            }
            for (int r = 0; r < 40; ++r) {
                for (int j = 0; j < 80; ++j) {
                    const int i = smallCellGlyph(r, j);
                    const int at = (kGlyphHeight * (i / kFontCellsPerRow) + ty) * kFontWidth +
                                   kGlyphWidth * (i % kFontCellsPerRow) + tx;
                    if (inked[r * 80 + j] != (font[at] ? 1 : 0) && wrong.size() < 10) {
                        wrong.push_back(std::string(1, kFontString[i]) + " texel (" +
                                        std::to_string(tx) + ", " + std::to_string(ty) +
                                        ") in cell (" + std::to_string(j) + ", " +
                                        std::to_string(r) + (font[at] ? "): lost" : "): stray"));
                    }
                }
            }
            ++drawn;
        }
    }
    EXPECT_GT(drawn, 60);
    EXPECT_TRUE(wrong.empty()) << testing::PrintToString(wrong);
    gFontTexture.desc.texels = const_cast<uint8_t*>(gFontTexels);
    gTextureCaches[0]->uploadTexture(gFontTexture);
    rasClear(0, 0, 0xFFFF);
    consoleDraw();
    EXPECT_TRUE(readScreen() == union_);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ConsoleSizes,
                         testing::Values(ScreenSize{320, 240}, ScreenSize{512, 384},
                                         ScreenSize{1366, 768}, ScreenSize{1920, 1080},
                                         ScreenSize{3840, 2160}),
                         [](const testing::TestParamInfo<ScreenSize>& info) {
                             return std::to_string(info.param.width) + "x" +
                                    std::to_string(info.param.height);
                         });

TEST(ConsoleDraw, InkTakesTheConsoleColour) {
    initOneToOne(10, 1, kDarkRed);
    consolePrintf("H");
    rasClear(0, 0, 0xFFFF);
    consoleDraw();
    const std::vector<uint16_t> screen = readScreen();
    // Texel (1, 1) of H is ink; red 127 of 255 is 15 of 31 in the 5-bit red channel.
    EXPECT_EQ(screen[1 * 512 + 1], 15 << 11);
    EXPECT_EQ(screen[0], 0);
}

TEST(ConsoleDraw, MissingCharactersAndHighCodesDrawAsA) {
    initOneToOne(10, 4, kWhite);
    consolePrintf("A\n%%\n\t\n\xC9");
    rasClear(0, 0, 0xFFFF);
    consoleDraw();
    const std::vector<uint16_t> screen = readScreen();
    const std::string a = glyphInFont(0);
    for (int row = 0; row < 4; ++row) EXPECT_EQ(cellOnScreen(screen, 0, row), a) << row;
}

TEST(ConsoleDraw, AnEmptyFirstCellEndsTheRow) {
    initOneToOne(10, 2, kWhite);
    consolePrintf("\nB");
    gConsole.grid[1] = 'X';  // row 0: empty, X, empty...
    gConsole.grid[2] = 'Y';
    rasClear(0, 0, 0xFFFF);
    consoleDraw();
    const std::vector<uint16_t> screen = readScreen();
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 512; ++x) ASSERT_EQ(screen[y * 512 + x], 0) << x << "," << y;
    EXPECT_EQ(cellOnScreen(screen, 0, 1), glyphInFont(1));
}

TEST(ConsoleDraw, LeavesTheRenderStateAsItFoundIt) {
    initFullScreen();
    consolePrintf("state");
    const std::vector<uint8_t> before = saveState();
    consoleDraw();
    EXPECT_EQ(saveState(), before);
}

TEST(LogToScreen, ShowsTheTextOnABrownScreen) {
    initOneToOne(10, 2, kDarkRed);
    logToScreen("50% I\n");
    EXPECT_EQ(rowText(0), "50% I");
    // The frame was presented: it is now the front buffer.
    const std::vector<uint16_t> screen = readScreen(RAS_BUFFER_FRONT);
    // 0x00002030: red 0x30, green 0x20, blue 0 -> 5:6:5 (6, 8, 0).
    const uint16_t brown = (6 << 11) | (8 << 5);
    EXPECT_EQ(screen[0], brown);
    EXPECT_EQ(screen[200 * 512 + 300], brown);
    // Ink of the 5 at texel (1, 1): 0x00F0C000 is green 0xC0, blue 0xF0, rounded to the
    // nearest 5:6:5 levels (0, 47, 29).
    EXPECT_EQ(screen[1 * 512 + 1], (47 << 5) | 29);
}

}  // namespace
