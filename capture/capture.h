// capture.h: screen capture to numbered, uncompressed 24-bit TGA files.
//
// captureSetup fixes the rectangle of the frame buffer to capture and allocates the two
// buffers once for it; captureWrite reads that rectangle from the back buffer and writes it
// as a TGA file (bottom row first, blue-green-red bytes, 5:6:5 channels shifted up with
// their low bits zero, so full white is F8 FC F8); captureRelease frees the buffers.
//
// Callers follow one protocol (captureFrame does it for them): decrease gCapturesLeft,
// build the name from gCaptureNumber, write, and advance gCaptureNumber only when the file
// was written, so that a failed capture's name is used again by the next one. Nothing here
// reports errors beyond the 1/0 results; a file that was created stays on disk, possibly
// empty or truncated.
#pragma once

#include <cstdint>

struct CaptureRect {
    int32_t x, y;
    uint16_t width, height;
};

extern CaptureRect gCaptureRect;
extern uint16_t* gCapturePixels;  // width x height 5:6:5 pixels, as read
extern uint8_t* gCaptureRGB;      // width x height x 3 bytes, as written

// Stores the rectangle (width and height as their low 16 bits) and replaces both buffers.
// Returns 1, or 0 when a buffer cannot be allocated.
int captureSetup(int x, int y, int width, int height);
void captureRelease();
// Returns 1 when the file was written completely, 0 otherwise.
int captureWrite(const char* fileName);
// One capture by the protocol above: nameFormat takes gCaptureNumber ("scrn%.4d.tga" for
// the demonstration, "scrn%d.tga" for the intro). Returns captureWrite's result.
int captureFrame(const char* nameFormat);
