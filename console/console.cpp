// console.cpp: the text console: grid, printing, scrolling and drawing with the font.
#include "console/console.h"

#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/console_font.h"
#include "device/device.h"
#include "device/screen_vertex.h"
#include "tessra/tessra.h"

TextConsole gConsole;
TextureImage gFontTexture;

namespace {

// A glyph cell of 9 x 12 texels spans 18 x 24 units: across the 128-texel width, 256 units
// make one texel two units.
constexpr int kCellUnitsU = 18;
constexpr int kCellUnitsV = 24;
constexpr int kFontLevel = 7;   // one level, 128 texels along the longer side
constexpr int kFontAspect = 1;  // twice as wide as high
// A cell drawn smaller than its texels: how far the samples of neighbouring pixels may
// come short of a texel apart, in texels (a margin against rounding), and the most
// samples a pixel takes along one axis (enough for cells down to a seventh of the font's).
constexpr float kSampleMargin = 1.0f / 16.0f;
constexpr int kMaxSamples = 8;

// Point samples that a pixel takes along one axis of a cell of `pixels` for `texels`, and
// the step between them in texture units (two to a texel). Where pixels are a texel
// apart or closer, one sample, the pixel's centre. Farther apart, a stroke of one texel
// could fall between two neighbouring pixels' centres and vanish; so each pixel takes
// `count` samples around its centre, spread so that no two neighbouring samples, within
// the pixel or across to the next one, lie more than a texel apart. Every texel then
// holds a sample of some pixel, and a pixel shows ink where any of its samples does.
struct AxisSamples {
    int count;
    float step;
    // Sample k's distance from the pixel's centre, in texture units.
    float offset(int k) const {
        return (static_cast<float>(k) - 0.5f * static_cast<float>(count - 1)) * step;
    }
};
AxisSamples axisSamples(int texels, float pixels) {
    const float apart = static_cast<float>(texels) / pixels;  // texels between pixel centres
    if (!(apart > 1.0f)) return {1, 0.0f};
    const float spread = apart - 1.0f + kSampleMargin;
    int count = static_cast<int>(std::ceil(apart + kSampleMargin));
    if (count > kMaxSamples) count = kMaxSamples;
    return {count, 2.0f * spread / static_cast<float>(count - 1)};
}

void describeFont() {
    TextureDesc& desc = gFontTexture.desc;
    desc.smallestLevel = kFontLevel;
    desc.largestLevel = kFontLevel;
    desc.aspect = kFontAspect;
    desc.format = RAS_TEXFMT_ALPHA_8;
    // The rasteriser only reads the texels; the record never frees them.
    desc.texels = const_cast<uint8_t*>(gFontTexels);
}

void fillGlyphTable() {
    for (int i = 0; i < kFontGlyphCount; ++i) {
        const auto code = static_cast<unsigned char>(kFontString[i]);
        if (code == 0 || code > 127) continue;
        gConsole.glyphTable[code].u = static_cast<uint8_t>((i % kFontCellsPerRow) * kCellUnitsU);
        gConsole.glyphTable[code].v = static_cast<uint8_t>((i / kFontCellsPerRow) * kCellUnitsV);
    }
}

void scroll() {
    TextConsole& c = gConsole;
    const size_t rowBytes = static_cast<size_t>(c.columns);
    std::memmove(c.grid, c.grid + rowBytes, rowBytes * (c.rows - 1));
    std::memset(c.grid + rowBytes * (c.rows - 1), 0, rowBytes);
}

// Moves the cursor down after the row has been advanced, scrolling at the bottom.
void keepCursorOnGrid() {
    TextConsole& c = gConsole;
    if (c.cursorRow >= c.rows) {
        c.cursorRow = c.rows - 1;
        scroll();
    }
}

void putCharacter(unsigned char ch) {
    TextConsole& c = gConsole;
    if (ch == '\n') {
        c.cursorRow += 1;
        c.cursorColumn = 0;
        keepCursorOnGrid();
    } else if (ch == '\r') {
        c.cursorColumn = 0;
        keepCursorOnGrid();
    } else {
        if (c.cursorColumn >= c.columns) {
            c.cursorColumn = 0;
            c.cursorRow += 1;
            keepCursorOnGrid();
        }
        c.grid[c.cursorRow * c.columns + c.cursorColumn] = ch;
        c.cursorColumn += 1;
    }
}

void setDrawingState() {
    const TextConsole& c = gConsole;
    rasSetColorStage(RAS_CC_TEXTURE, RAS_CC_CONSTANT, RAS_CC_ADD_NOTHING);
    rasSetAlphaStage(RAS_AC_TEXTURE);
    rasSetTextureStage(0, RAS_TS_TEXEL);
    rasSetBlend(RAS_BLEND_SRC_ALPHA, RAS_BLEND_ONE_MINUS_SRC_ALPHA, RAS_BLEND_ONE, RAS_BLEND_ZERO);
    rasSetAlphaTest(RAS_CMP_ALWAYS);
    rasSetAlphaReference(1);
    rasSetTextureFilter(0, RAS_FILTER_POINT, RAS_FILTER_POINT);
    rasSetMipMapMode(0, RAS_MIPMAP_OFF);
    rasSetDepthTest(RAS_CMP_ALWAYS);
    rasSetCulling(RAS_CULL_NONE);
    rasSetOrigin(RAS_ORIGIN_UPPER_LEFT);
    rasSetClipRect(0, 0, static_cast<int>(c.screenWidth), static_cast<int>(c.screenHeight));
    rasSetConstantColor(c.color);
    rasSetFog(RAS_FOG_OFF);
    // The quads carry no unit-1 coordinates.
    rasDeclareVertexField(RAS_FIELD_ST1, kScreenVertexSt1Offset, 0);
}

// Draws every cell once, its texture coordinates moved by (ds, dt) units.
void drawCells(float ds, float dt) {
    const TextConsole& c = gConsole;
    ScreenVertex quad[4] = {};
    for (ScreenVertex& v : quad) v.q = 1.0f;
    float y = c.topPixels;
    for (int r = 0; r < c.rows; ++r) {
        const uint8_t* row = c.grid + r * c.columns;
        float x = c.leftPixels;
        for (int j = 0; j < c.columns && row[j] != 0; ++j) {
            // Codes 128-255 have no glyph; like the other characters the font lacks they
            // are drawn with entry 0, the cell of the letter A.
            const GlyphCoord glyph = c.glyphTable[row[j] < 128 ? row[j] : 0];
            const float u = glyph.u + ds, v = glyph.v + dt;
            quad[0].x = x;
            quad[0].y = y;
            quad[0].s0 = u;
            quad[0].t0 = v;
            quad[1].x = x + c.cellWidthPixels;
            quad[1].y = y;
            quad[1].s0 = u + kCellUnitsU;
            quad[1].t0 = v;
            quad[2].x = x;
            quad[2].y = y + c.cellHeightPixels;
            quad[2].s0 = u;
            quad[2].t0 = v + kCellUnitsV;
            quad[3].x = x + c.cellWidthPixels;
            quad[3].y = y + c.cellHeightPixels;
            quad[3].s0 = u + kCellUnitsU;
            quad[3].t0 = v + kCellUnitsV;
            rasDrawVertexBlock(RAS_TRIANGLE_STRIP, 4, quad, sizeof(ScreenVertex));
            x += c.cellWidthPixels;
        }
        y += c.cellHeightPixels;
    }
}

}  // namespace

uint32_t consoleFontBytes() {
    return rasMipChainSize(kFontLevel, kFontLevel, kFontAspect, RAS_TEXFMT_ALPHA_8);
}

int consoleInit(float left, float top, float right, float bottom, float screenWidth,
                float screenHeight, int columns, int rows, uint32_t color) {
    TextConsole& c = gConsole;
    c.screenWidth = screenWidth;
    c.screenHeight = screenHeight;
    c.enabled = 0;
    describeFont();
    if (std::getenv("ZQ_TESSRA_NO_FONT")) return 1;

    fillGlyphTable();
    std::free(c.grid);
    c.grid = nullptr;
    c.columns = 0;
    c.rows = 0;
    c.cursorRow = c.cursorColumn = 0;
    // A grid of no cells would divide the rectangle by zero; one that cannot be allocated
    // leaves nothing to print into. Either way the console stays off rather than crash.
    // The cells are counted in 64 bits (a 32-bit size_t would wrap round for a huge grid
    // and leave a few bytes for it) and kept within what an int indexes.
    if (columns < 1 || rows < 1) return 0;
    const uint64_t cells = static_cast<uint64_t>(columns) * static_cast<uint64_t>(rows);
    if (cells > static_cast<uint64_t>(INT_MAX)) return 0;
    c.grid = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(cells), 1));
    if (!c.grid) return 0;

    c.columns = columns;
    c.rows = rows;
    c.color = color;
    c.left = left;
    c.top = top;
    c.cellWidth = (right - left) / static_cast<float>(columns);
    c.cellHeight = (bottom - top) / static_cast<float>(rows);
    c.leftPixels = screenWidth * left;
    c.topPixels = screenHeight * top;
    c.cellWidthPixels = c.cellWidth * screenWidth;
    c.cellHeightPixels = c.cellHeight * screenHeight;
    c.enabled = 1;
    return 1;
}

int consolePrintf(const char* format, ...) {
    TextConsole& c = gConsole;
    if (!c.enabled) return 0;
    va_list args;
    va_start(args, format);
    const int formatted = std::vsnprintf(c.formatBuffer, sizeof c.formatBuffer, format, args);
    va_end(args);
    if (formatted <= 0) return 0;
    // A longer message is cut at what the buffer holds.
    const int length = formatted < static_cast<int>(sizeof c.formatBuffer)
                           ? formatted
                           : static_cast<int>(sizeof c.formatBuffer) - 1;
    for (int i = 0; i < length; ++i) {
        unsigned char ch = static_cast<unsigned char>(c.formatBuffer[i]);
        if (ch >= 'a' && ch <= 'z') ch = static_cast<unsigned char>(ch - 'a' + 'A');
        putCharacter(ch);
    }
    return length;
}

void consoleClear() {
    TextConsole& c = gConsole;
    if (c.grid) std::memset(c.grid, 0, static_cast<size_t>(c.columns) * c.rows);
    c.cursorRow = c.cursorColumn = 0;
}

void consoleSetColor(uint32_t color) {
    gConsole.color = color;
}

void consoleDraw() {
    const TextConsole& c = gConsole;
    if (!c.enabled) return;
    saveRenderState();
    setDrawingState();
    gTextureCaches[0]->bindTexture(gFontTexture);
    // A cell at least as large as its texels is drawn once, one sample a pixel. A smaller
    // one is drawn once for each of the samples of axisSamples; the passes after the first
    // add ink only (the font's alpha is 0 or 255), so a pixel shows ink where any of its
    // samples does.
    const AxisSamples across = axisSamples(kGlyphWidth, c.cellWidthPixels);
    const AxisSamples down = axisSamples(kGlyphHeight, c.cellHeightPixels);
    for (int i = 0; i < down.count; ++i) {
        for (int j = 0; j < across.count; ++j) {
            if (i + j == 1) rasSetAlphaTest(RAS_CMP_GEQUAL);  // alpha 1 and above: ink
            drawCells(across.offset(j), down.offset(i));
        }
    }
    restoreRenderState();
}

void consoleFree() {
    std::free(gConsole.grid);
    gConsole.grid = nullptr;
    gConsole.columns = 0;
    gConsole.rows = 0;
    gConsole.cursorRow = gConsole.cursorColumn = 0;
    // Nothing may print into a freed console until the next consoleInit.
    gConsole.enabled = 0;
}

void consoleWriteText(std::FILE* out) {
    if (!gConsole.grid) return;
    int lastRow = gConsole.rows - 1;
    while (lastRow >= 0 && gConsole.grid[lastRow * gConsole.columns] == 0) --lastRow;
    for (int r = 0; r <= lastRow; ++r) {
        const uint8_t* row = gConsole.grid + r * gConsole.columns;
        for (int j = 0; j < gConsole.columns && row[j] != 0; ++j) std::fputc(row[j], out);
        std::fputc('\n', out);
    }
}
