// app_state.h: the application's own state: the window, the mouse and the modifiers, the
// console and present options, and the trackballs that only the controls and the frame
// driver touch. The settings that lower layers read are in base/settings.h.
//
// Plain module-level variables with static lifetime. Program-start values are the
// initialisers in app_state.cpp and applyProgramStartDefaults; the after-intro values are
// set by applyAfterIntroDefaults.
#pragma once

#include <cstdint>

#include "base/settings.h"
#include "math/trackball.h"
#include "platform/window.h"

// Program start.
extern int gVsync;  // swap interval of the present
extern int gShowHelp;
extern int gInfoLevel;  // 0..2 console statistics lines

extern WindowHandle gWindow;

// Mouse and modifiers.
extern uint8_t gMouseButtons;  // 1 left held, 4 right held
extern int gModifiers;         // MODIFIER_SHIFT, MODIFIER_CONTROL
extern int gMouseX, gMouseY;
extern int gSampledMouseX, gSampledMouseY;
extern uint32_t gLastSampleTime;

// After the intro.
extern float gBumpDepthDefaults[6];
extern int gBackgroundMode;  // 0 clear, 1 picture, 2 fade
extern Trackball gLightTrackball;
extern Trackball* gActiveTrackball;

enum { MOUSE_LEFT = 1, MOUSE_RIGHT = 4 };

// The console over the whole surface: 80 x 40 cells, dark red (0xAABBGGRR).
constexpr uint32_t kConsoleColor = 0xFF00007F;

// Restores every program-start value of the table (start-up step 3): the shared settings'
// and the application's own.
void applyProgramStartDefaults();
// The after-intro values (start-up step 19), without the mesh builds.
void applyAfterIntroDefaults();
