// device.h: the display-device layer over the rasteriser.
//
// Starts the rasteriser on board 0, counts the texture units, decides how many colour
// buffers to ask for, opens the display surface (at a given resolution or the best one
// that opens), declares the vertex layout of ScreenVertex, creates one TextureCache per
// texture unit, keeps the buffer for saving and restoring the render state, applies the
// render-state defaults and shuts everything down again.
#pragma once

#include <cstdint>

#include "tessra/tessra.h"

// Texture units the rasteriser reports for board 0, at most 2: the cache table and the
// passes serve two units, so a board with more is used as a two-unit board.
extern int gNumTmus;
extern int gColorBufferCount;  // 3, or 2 on a board named exactly "Zemblar"
extern uint8_t* gStateBuffer;  // room for one saved render state

// 1 on success; 0 (with the rasteriser shut down) when it does not start or reports no
// texture unit.
int deviceInit();
// rasOpenSurface with gColorBufferCount colour buffers and one depth buffer, then with two.
RasSurface openSurface(void* window, int resolution, int refresh);
// Tries 1024x768, 800x600, 640x480 (from 800x600 on a one-unit board); the first that
// opens writes its code and size to the out arguments, which are untouched on failure.
RasSurface openSurfaceAuto(void* window, int refresh, int colorFormat, int origin, int* resolution,
                           int* width, int* height);
// Allocates the render-state buffer, declares the vertex layout and creates one cache per
// unit. 1 on success; a failed cache creation releases everything itself.
int deviceSetup();
void deviceShutdown();
void saveRenderState();
void restoreRenderState();
int getNumTmus();
int getColorBufferCount();
// Clip rectangle to the surface, bilinear filtering, LOD bias 0.5, nearest mip level,
// wrap, alpha reference 255, culling of negative area, w-buffer depth, less-or-equal,
// depth writes on, alpha test always.
void applyRenderDefaults();

// ---- Keys M and U (display_toggles.cpp) ------------------------------------------------

// A display mode that does not open again after a switch ends the program with this status
// (239 as Linux shows it).
inline constexpr int kModeSwitchFailedStatus = static_cast<int>(0xDEADBEEFu);
enum ModeSwitch {
    MODE_SWITCHED,           // the surface is open at the other mode's size
    MODE_SWITCH_NO_CAPTURE,  // the capture buffers did not follow; the surface is closed
    MODE_SWITCH_NO_SURFACE,  // the surface did not open again
};
// Whether capture buffers that cannot follow the new size stop the switch, or are logged
// ("couldn't setup screen capture rect") and the captures fail from then on.
enum CaptureFailure { CAPTURE_FAILURE_STOPS, CAPTURE_FAILURE_LOGGED };
// Key M: switches between the main display mode and the alternative one (switchDisplayMode)
// and opens the surface again on the window at the new size: the pointer confined to it,
// the capture buffers (when captures are asked for) sized to it, the render defaults
// applied. The caller sets its console and textures up again; after a failure gSurface is 0.
ModeSwitch switchSurfaceMode(void* window, CaptureFailure onCaptureFailure);
// Key U: one or two texture units used by the passes, on a board that has two.
void switchUnitsUsed();
