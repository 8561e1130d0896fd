// console.h: the text console, the program's only on-screen text.
//
// A grid of character cells over a rectangle of the screen, filled by printf-style calls
// and drawn on request as one textured quad per character from the built-in font
// (console_font.h). There is one console, gConsole; start-up, the intro and the resolution
// toggle re-initialise it with their own rectangle, grid size and colour. Printing wraps at
// the last column and scrolls at the last row; text is stored upper-cased, and characters
// the font lacks are drawn as the letter A. An empty cell ends its row when drawing, so
// text should be written from column 0 without holes.
//
// Setting the environment variable "ZQ_TESSRA_NO_FONT" (to anything, even empty) before
// the first consoleInit switches the console off for the run: printing returns 0, drawing
// draws nothing. The console reports nothing; a disabled console silently ignores calls.
//
// logToScreen is the message log's screen sink; start-up installs it with
// logSetSink(LOG_SINK_SCREEN, logToScreen). It clears, prints, draws and presents a whole
// frame, so it is only safe between frames.
#pragma once

#include <cstdint>
#include <cstdio>

#include "texture/texture_cache.h"

struct GlyphCoord {
    uint8_t u;  // texture coordinates of the glyph's cell, in the rasteriser's units
    uint8_t v;
};

struct TextConsole {
    int enabled;
    float screenWidth, screenHeight;          // pixels
    float left, top;                          // fractions of the screen
    float cellWidth, cellHeight;              // fractions of the screen
    float leftPixels, topPixels;              // pixels
    float cellWidthPixels, cellHeightPixels;  // pixels
    int32_t columns, rows;
    uint8_t* grid;  // columns x rows character codes, row by row; 0 is an empty cell
    int32_t cursorRow, cursorColumn;
    uint32_t color;  // 0xAABBGGRR; only the colour bytes matter, alpha comes from the font
    GlyphCoord glyphTable[128];
    char formatBuffer[4096];
};

extern TextConsole gConsole;
extern TextureImage gFontTexture;

// Sets up the font, glyph table, grid (columns x rows, emptied) and geometry for the
// rectangle left, top, right, bottom (fractions of a screen of screenWidth x screenHeight
// pixels), and enables the console. Returns 1; with "ZQ_TESSRA_NO_FONT" set it returns 1
// and leaves the console disabled. Returns 0, with the console disabled and without a
// grid, when the grid has no cells or cannot be allocated.
int consoleInit(float left, float top, float right, float bottom, float screenWidth,
                float screenHeight, int columns, int rows, uint32_t color);
// Appends the formatted text at the cursor; returns the number of characters printed, 0
// when disabled. Text beyond 4095 characters is cut off.
int consolePrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void consoleClear();
void consoleSetColor(uint32_t color);
// Draws the grid on the back buffer with the font bound on unit 0; saves and restores the
// whole render state around it. Needs the device layer set up (state buffer, unit 0 cache).
void consoleDraw();
void consoleFree();
// Bytes the font takes in unit 0's texture memory, where the cache places it when it is
// first drawn.
uint32_t consoleFontBytes();
// Writes the grid as text, one line per row up to its first empty cell, without the
// empty rows at the end: what the console shows, for tests and tools.
void consoleWriteText(std::FILE* out);

// The message log's screen sink: clears the screen to dark brown, prints the text on the
// console in light blue, draws the console and presents the frame with swap interval 1.
void logToScreen(const char* text);
