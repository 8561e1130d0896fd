// png_writer.h: presented frames as PNG files (platform-internal; headless shots).
//
// Writes 16-bit 5:6:5 pixels as a compressed 8-bit RGB PNG through libpng, each channel
// widened by repeating its top bits (31 becomes 255, so white stays white). The file is
// staged (staged_file.h): it appears under its name only when complete. Writing a frame
// allocates nothing once a frame of that width has been written.
#pragma once

#include <cstdint>

// 1 when the file was written completely; 0 when not, with no file left under the name.
int writePng565(const char* path, const uint16_t* pixels, int width, int height);
// Why the last writePng565 returned 0, in words.
const char* pngWriteError();
