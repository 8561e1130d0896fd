// console_font.h: the console's built-in bitmap font.
//
// A 128 x 64 texture of 8-bit alpha texels (0 clear, 255 ink), constant data of the
// program, holding 59 glyph cells of 9 x 12 texels, 14 to a row, in the order of
// kFontString from the top-left: glyph i occupies texel columns 9 (i mod 14) .. +8 and rows
// 12 (i div 14) .. +11. Columns 126-127 and rows 60-63 belong to no cell and are clear.
// Only the texels live here; the console builds its glyph table and texture record.
#pragma once

#include <cstdint>

inline constexpr int kFontWidth = 128;
inline constexpr int kFontHeight = 64;
inline constexpr int kGlyphWidth = 9;
inline constexpr int kGlyphHeight = 12;
inline constexpr int kFontCellsPerRow = 14;
inline constexpr int kFontGlyphCount = 59;

// The characters of the font, in cell order (the space is at index 55, the backslash last).
inline constexpr char kFontString[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.,;:*-+/_()<>|[]{}! =#\\";
static_assert(sizeof kFontString - 1 == kFontGlyphCount);

// kFontWidth x kFontHeight texels, rows top first.
extern const uint8_t* const gFontTexels;
