// png_writer.h: presented frames as PNG files (platform-internal; headless shots).
//
// Writes 16-bit 5:6:5 pixels as an 8-bit RGB PNG, each channel widened by repeating its
// top bits (31 becomes 255, so white stays white). The image data is stored without
// compression, which needs no library and keeps writing a frame quick.
#pragma once

#include <cstdint>

// 1 when the file was written completely.
int writePng565(const char* path, const uint16_t* pixels, int width, int height);
// Creates the folder and its missing parents; 1 when it exists afterwards.
int makeDirectories(const char* path);
