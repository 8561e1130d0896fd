// app_state.h: the application state, the settings that the keys and the mouse change
// and that the frame driver, the renderer, the intro and the capture read.
//
// Plain module-level variables with static lifetime. Program-start values are the
// initialisers in app_state.cpp; the after-intro values are set by
// applyAfterIntroDefaults.
#pragma once

#include <cstdint>

#include "math/trackball.h"
#include "math/vec.h"
#include "platform/window.h"
#include "tessra/tessra.h"

// Program start.
extern Vec4 gLightVector;         // light direction at rest, (1, 1, 2, 0)
extern char gTexturePath[64];     // base texture file
extern char gBackgroundPath[64];  // background and environment-map file
extern int gCaptureNumber;        // number in the next capture file's name
extern int gCapturesLeft;         // frames still to capture
extern int gCapturesRequested;    // frames per capture run (-screencapture)
extern int gSpecialBlend;         // 2 x product (1) or product (0)
extern int gVsync;                // swap interval of the present
extern int gShowHelp;
extern int gInfoLevel;    // 0..2 console statistics lines
extern int gRefreshCode;  // RAS_REFRESH_NONE unless asked for

// Display modes.
extern int gResolutionCode, gScreenWidth, gScreenHeight;  // main mode
extern int gAltResolutionCode, gAltWidth, gAltHeight;     // 640 x 480
extern int gCurrentResolutionCode;                        // the mode now open
extern float gSurfaceWidth, gSurfaceHeight;               // size now open
extern WindowHandle gWindow;
extern RasSurface gSurface;
extern int gNumTmusUsed;  // 1 or 2 texture units used by the passes

// Mouse and modifiers.
extern uint8_t gMouseButtons;  // 1 left held, 4 right held
extern int gModifiers;         // 1 Shift held, 2 Control held
extern int gMouseX, gMouseY;
extern int gSampledMouseX, gSampledMouseY;
extern uint32_t gLastSampleTime;

// After the intro.
extern int gDetail;         // 4..100
extern float gInnerRadius;  // 0..1
extern float gChromatic;    // 0..255
extern float gExcessAlpha;  // 0..128
extern float gBumpDepth;    // 0..10
extern int gBumpMapIndex;   // 0..5
extern float gBumpDepthDefaults[6];
extern int gBackgroundMode;  // 0 clear, 1 picture, 2 fade
extern int gShowNormals;
extern int gWireframe;
extern int gRenderMode;  // bit 0 bump, bit 1 base + environment
extern int gMeshMask;    // bit 0 torus, bit 1 sphere
extern Trackball gObjectTrackball, gLightTrackball;
extern Trackball* gActiveTrackball;

enum { MODIFIER_SHIFT = 1, MODIFIER_CONTROL = 2 };
enum { MOUSE_LEFT = 1, MOUSE_RIGHT = 4 };

// Switches between the main display mode and the alternative one (640 x 480): sets
// gCurrentResolutionCode, gSurfaceWidth and gSurfaceHeight for the mode to open next.
void switchDisplayMode();

// Restores every program-start value of the table (start-up step 3).
void applyProgramStartDefaults();
// The after-intro values (start-up step 19), without the mesh builds.
void applyAfterIntroDefaults();
