// intro.h: the intro, four embossed images engraved by an invisible pen, and its editor.
//
// Before the torus demonstration the program shows four 256 x 256 images tiled over the
// screen as a 2 x 2 grid, embossed by a light that circles the screen, while a pen moves
// along a handwritten path and engraves it into the images, then erases it again. A small
// point editor (key E) lets an author place and drag the path's control points and print
// them as source lines (key P) in the form of the built-in path (intro_path.cpp).
//
// Use: start-up installs introWindowProc with setAppWindowProc, sets clamp addressing on
// every unit and calls introInit. When it returns 1 the intro's steps dispatch messages and
// call introDrawFrame when none is waiting, as long as gIntroRunning stays 1; then
// introRelease, before the scene or, when gIntroDisplayLost ends the program, before the
// rest is given back (the rasteriser too). When introInit returns 0 nothing is left
// allocated and the demonstration starts without the intro.
//
// The intro does not use the texture caches: the images and the light spot sit in five
// fixed slots counted down from the top of each unit's texture memory, written directly.
// It reports nothing itself; the only text it writes is the editor's path listing,
// through the message log.
#pragma once

#include <cstdint>

#include "platform/window.h"
#include "tessra/tessra.h"

// Indices of a point's coordinates, as the editor's listing writes them: gPoints[i][X].
enum IntroAxis : int { X = 0, Y = 1 };

inline constexpr int kIntroMaxPoints = 999;  // points in use; entry 999 takes overflow
inline constexpr int kIntroImageTexels = 256 * 256;

extern TextureDesc gIntroTextures[4];  // the quarter images; texels point into gIntroTexels
extern uint16_t* gIntroTexels;         // 4 x 65536 alpha-intensity texels, engraved and uploaded
extern uint16_t* gIntroPristine;       // the images as loaded, never changed; used to erase
extern TextureDesc gSpotTexture;       // the light spot, with its own texel block
extern uint32_t gIntroSlotSize;        // bytes one image takes in texture memory

extern float gPoints[1000][2];  // path control points, screen pixels, y downward
extern int gNumPoints;          // 0..999
extern int gSelectedPoint;      // picked by the last left click, or -1
extern float gPenDistance;      // along the path, 40 units per segment
extern int gPenPass;            // 0..3: even passes engrave, odd ones erase
extern int gIntroRunning;
// Set, with gIntroRunning cleared, when the display did not open again after a switch of
// modes (key M): the program gives back what it holds and ends with kModeSwitchFailedStatus
// (device/device.h).
extern int gIntroDisplayLost;
extern int gIntroEditMode;
extern int gIntroMouseX, gIntroMouseY;

// ---- Set-up (intro_assets.cpp) --------------------------------------------------------

int introInit();  // 1, or 0 with nothing allocated
// The prompt line on the console: kIntroPromptColumns cells along the bottom of the
// intro's frame, dark blue. consoleInit's result.
constexpr int kIntroPromptColumns = 40;
int introConsoleInit();
int introRelease();  // frees the texel blocks; always 1
// Where the intro's picture (the 800 x 600 frame its path is drawn in) lies on the surface
// now open: scaled by (scaleX, scaleY), its upper-left corner at (left, top). The display
// modes of the table stretch it over the whole surface (1280 x 1024 too); any other size
// (--size, --native) scales it by the smaller of the two ratios, keeping its shape, and
// centres it on whole pixels, the rest of the surface black.
struct IntroFrame {
    float left, top, width, height;
    float scaleX, scaleY;
};
IntroFrame introFrame();

// The built-in path, scaled from its 800 x 600 frame to the intro's frame on the surface.
void introResetPath();
int introMakeSpotTexture(TextureDesc& spot);  // 1, or 0 when out of memory
// Copies the pristine images over the engraved ones and sends all four to their slots.
void introUploadImages();
// Start of slot k (1..5) in a unit's texture memory: images 0..3 in 1..4, the spot in 5.
uint32_t introSlotAddress(int unit, int slot);
// The bytes of texture memory a unit needs for the intro (textureMemoryBytes): the five
// slots at the top and, below them, the console's font for the prompt. introInit gives
// up on a board with less.
uint64_t introTextureBytesNeeded();

// The built-in path in its 800 x 600 frame, as the editor printed it (intro_path.cpp).
void introSetBuiltInPath();

// ---- Frames (intro_draw.cpp, intro_pen.cpp) -------------------------------------------

void introDrawFrame();
// Draws the path in the editor; otherwise moves the pen one step.
void introPathStep();
void introDrawSegment(const float* p0, const float* p1, const float* p2, const float* p3);
// Re-sends the rows of the picture box [x0, x1) x [y0, y1) to every image's slots.
void introUploadRows(int x0, int y0, int x1, int y1);
// One frame of the engraving pen: steps 5 pixels along the path, engraves or erases the
// texels under it and re-sends their rows.
void introMovePen();

// ---- Window procedure and editor (intro_editor.cpp) -----------------------------------

LRESULT introWindowProc(WindowHandle window, unsigned message, WPARAM wParam, LPARAM lParam);
