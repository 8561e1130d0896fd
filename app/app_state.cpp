// app_state.cpp: the application state and its defaults.
#include "app/app_state.h"

#include <cstring>

Vec4 gLightVector;
char gTexturePath[64];
char gBackgroundPath[64];
int gCaptureNumber;
int gCapturesLeft;
int gCapturesRequested;
int gSpecialBlend;
int gVsync;
int gShowHelp;
int gInfoLevel;
int gRefreshCode;

int gResolutionCode, gScreenWidth, gScreenHeight;
int gAltResolutionCode = RAS_RES_640x480, gAltWidth = 640, gAltHeight = 480;
int gCurrentResolutionCode;
float gSurfaceWidth, gSurfaceHeight;
WindowHandle gWindow;
RasSurface gSurface;
int gNumTmusUsed = 1;

uint8_t gMouseButtons;
int gModifiers;
int gMouseX, gMouseY;
int gSampledMouseX, gSampledMouseY;
uint32_t gLastSampleTime;

int gDetail;
float gInnerRadius;
float gChromatic;
float gExcessAlpha;
float gBumpDepth;
int gBumpMapIndex;
float gBumpDepthDefaults[6];
int gBackgroundMode;
int gShowNormals;
int gWireframe;
int gRenderMode;
int gMeshMask;
Trackball gObjectTrackball, gLightTrackball;
Trackball* gActiveTrackball = &gObjectTrackball;

void switchDisplayMode() {
    if (gCurrentResolutionCode == gAltResolutionCode) {
        gCurrentResolutionCode = gResolutionCode;
        gSurfaceWidth = static_cast<float>(gScreenWidth);
        gSurfaceHeight = static_cast<float>(gScreenHeight);
    } else {
        gCurrentResolutionCode = gAltResolutionCode;
        gSurfaceWidth = static_cast<float>(gAltWidth);
        gSurfaceHeight = static_cast<float>(gAltHeight);
    }
}

void applyProgramStartDefaults() {
    gLightVector = {1.0f, 1.0f, 2.0f, 0.0f};
    std::strcpy(gTexturePath, "data\\tex.dat");
    std::strcpy(gBackgroundPath, "data\\bg.dat");
    gCaptureNumber = 0;
    gCapturesLeft = 0;
    gCapturesRequested = 0;
    gSpecialBlend = 1;
    gVsync = 1;
    gShowHelp = 0;
    gInfoLevel = 1;
    gRefreshCode = RAS_REFRESH_NONE;
}

void applyAfterIntroDefaults() {
    static const float kBumpDepthDefaults[6] = {4, 4, 4, 3, 3, 2};
    gMouseButtons = 0;
    gModifiers = 0;
    gDetail = 50;
    gWireframe = 0;
    gShowNormals = 0;
    gBackgroundMode = 0;
    gChromatic = 127;
    gExcessAlpha = 0;
    gInnerRadius = 0.25f;
    gBumpMapIndex = 0;
    std::memcpy(gBumpDepthDefaults, kBumpDepthDefaults, sizeof gBumpDepthDefaults);
    gBumpDepth = 4;
    gRenderMode = 3;
    gMeshMask = 1;
}
