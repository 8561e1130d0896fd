// app_state.cpp: the application's own state and its defaults.
#include "app/app_state.h"

#include <cstring>

// Holds the window, input and display-option state that the controls and frame code share, and
// resets it in two steps: once before the command line is parsed, and once after the intro.
int gVsync;
int gShowHelp;
int gInfoLevel;

WindowHandle gWindow;

uint8_t gMouseButtons;
int gModifiers;
int gMouseX, gMouseY;
int gSampledMouseX, gSampledMouseY;
uint32_t gLastSampleTime;

// Indexed by gBumpMapIndex; key T copies the entry into gBumpDepth.
float gBumpDepthDefaults[6];
int gBackgroundMode;
Trackball gLightTrackball;
Trackball* gActiveTrackball = &gObjectTrackball;

void applyProgramStartDefaults() {
    applyProgramStartSettings();
    gVsync = 1;
    gShowHelp = 0;
    gInfoLevel = 1;
}

void applyAfterIntroDefaults() {
    static const float kBumpDepthDefaults[6] = {4, 4, 4, 3, 3, 2};
    applyAfterIntroSettings();
    gMouseButtons = 0;
    gModifiers = 0;
    gBackgroundMode = 0;
    std::memcpy(gBumpDepthDefaults, kBumpDepthDefaults, sizeof gBumpDepthDefaults);
}
