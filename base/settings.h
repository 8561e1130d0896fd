// settings.h: the shared settings: the values that the command line, the keys and
// start-up set and that the layers below the application read (the renderer, the intro,
// the capture, the texture loader, the device layer).
//
// Plain module-level variables with static lifetime, of plain types only. Program-start
// values are the initialisers in settings.cpp and applyProgramStartSettings; the
// after-intro values are set by applyAfterIntroSettings. The application's own state
// (mouse, window, console options) stays with the application.
#pragma once

#include "math/trackball.h"
#include "math/vec.h"
#include "tessra/tessra.h"

// Program start.
extern Vec4 gLightVector;         // light direction at rest, (1, 1, 2, 0)
extern char gTexturePath[64];     // base texture file
extern char gBackgroundPath[64];  // background and environment-map file
extern int gCaptureNumber;        // number in the next capture file's name
extern int gCapturesLeft;         // frames still to capture
extern int gCapturesRequested;    // frames per capture run (-screencapture)
extern int gSpecialBlend;         // 2 x product (1) or product (0)
extern int gRefreshCode;          // RAS_REFRESH_NONE unless asked for

// Display modes.
extern int gResolutionCode, gScreenWidth, gScreenHeight;  // main mode
extern int gAltResolutionCode, gAltWidth, gAltHeight;     // 640 x 480
extern int gCurrentResolutionCode;                        // the mode now open
extern float gSurfaceWidth, gSurfaceHeight;               // size now open
extern RasSurface gSurface;
extern int gNumTmusUsed;  // 1 or 2 texture units used by the passes

// After the intro.
extern int gDetail;         // 4..100
extern float gInnerRadius;  // 0..1
extern float gChromatic;    // 0..255
extern float gExcessAlpha;  // 0..128
extern float gBumpDepth;    // 0..10
extern int gBumpMapIndex;   // 0..5
extern int gShowNormals;
extern int gWireframe;
extern int gRenderMode;             // bit 0 bump, bit 1 base + environment
extern int gMeshMask;               // bit 0 torus, bit 1 sphere
extern Trackball gObjectTrackball;  // the torus's and the sphere's rotation and scale

// Switches between the main display mode and the alternative one (640 x 480): sets
// gCurrentResolutionCode, gSurfaceWidth and gSurfaceHeight for the mode to open next.
void switchDisplayMode();

// Restores the program-start values of these settings (start-up step 3).
void applyProgramStartSettings();
// The after-intro values of these settings (start-up step 19).
void applyAfterIntroSettings();
