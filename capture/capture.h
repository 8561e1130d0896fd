// capture.h: screen capture to numbered, uncompressed 24-bit TGA files.
//
// captureSetup fixes the rectangle of the frame buffer to capture and allocates the two
// buffers once for it; captureWrite reads that rectangle from the back buffer and writes it
// as a TGA file (bottom row first, blue-green-red bytes, 5:6:5 channels shifted up with
// their low bits zero, so full white is F8 FC F8); captureRelease frees the buffers.
//
// Callers follow one protocol (captureFrame does it for them): decrease gCapturesLeft,
// build the name from gCaptureNumber, write, and advance gCaptureNumber only when the file
// was written, so that a failed capture's name is used again by the next one.
//
// A capture file is written under a temporary name in its folder and renamed when complete
// (base/staged_file.h): a full disk, an error or a signal never leaves a partial file
// under a capture's name, and a failed capture leaves no file at all. captureFrame says
// which file failed and why, once, on standard error and in the message log, and keeps
// the text for the screen for a few seconds (captureNotice).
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
// Readies a run's captures in `folder` (the working folder, "."): removes the partial files
// that ended processes left there (base/staged_file.h), and sets gCaptureNumber past the
// highest number of the capture files already there (regular files "scrnN.tga" and
// "scrnNNNN.tga"), so
// that no earlier capture is replaced; that is said once on standard error.
void capturePrepareFolder(const char* folder);
// The number after the highest of folder's capture files; 0 when it holds none. Names
// whose number has more than nine digits are left out (no run counts that far).
int captureFirstFreeNumber(const char* folder);
// Returns 1 when the file was written completely, 0 otherwise (and no file is left under
// the name; captureWriteError says why).
int captureWrite(const char* fileName);
// Why the last captureWrite returned 0: the system's error text, or what else failed.
const char* captureWriteError();
// One capture by the protocol above: nameFormat takes gCaptureNumber ("scrn%.4d.tga" for
// the demonstration, "scrn%d.tga" for the intro). Returns captureWrite's result. A failure
// is reported unless the previous capture failed with the same name and reason.
int captureFrame(const char* nameFormat);
// "cannot write capture NAME: REASON" for the screen while the last capture failed less
// than kCaptureNoticeMillis ago by the program's clock (base/clock.h); null otherwise.
constexpr uint32_t kCaptureNoticeMillis = 5000;
const char* captureNotice();
