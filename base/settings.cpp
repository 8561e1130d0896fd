// settings.cpp: the shared settings and their defaults.
#include "base/settings.h"

#include <cstring>

// Gives the shared settings their storage and fills them in stages. Numbers without an initialiser
// start at zero; two routines later assign the program-start and after-intro groups. The
// display-mode group is in neither, so calling them again leaves the current mode alone.
Vec4 gLightVector;
char gTexturePath[64];
char gBackgroundPath[64];
int gCaptureNumber;
int gCapturesLeft;
int gCapturesRequested;
int gSpecialBlend;
int gRefreshCode;

int gResolutionCode, gScreenWidth, gScreenHeight;
int gAltResolutionCode = RAS_RES_640x480, gAltWidth = 640, gAltHeight = 480;
int gCurrentResolutionCode;
float gSurfaceWidth, gSurfaceHeight;
RasSurface gSurface;
int gNumTmusUsed = 1;

int gDetail;
float gInnerRadius;
float gChromatic;
float gExcessAlpha;
float gBumpDepth;
int gBumpMapIndex;
int gShowNormals;
int gWireframe;
int gRenderMode;
int gMeshMask;
Trackball gObjectTrackball;

// With 1024 x 768 as the main mode, one call selects 640 x 480 and the next goes back. Only
// variables change; opening the surface is left to the caller. If both codes are equal, the main
// size is chosen every time.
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

void applyProgramStartSettings() {
    gLightVector = {1.0f, 1.0f, 2.0f, 0.0f};
    std::strcpy(gTexturePath, "data\\tex.dat");
    std::strcpy(gBackgroundPath, "data\\bg.dat");
    gCaptureNumber = 0;
    gCapturesLeft = 0;
    gCapturesRequested = 0;
    gSpecialBlend = 1;
    gRefreshCode = RAS_REFRESH_NONE;
}

void applyAfterIntroSettings() {
    gDetail = 50;
    gWireframe = 0;
    gShowNormals = 0;
    gChromatic = 127;
    gExcessAlpha = 0;
    gInnerRadius = 0.25f;
    gBumpMapIndex = 0;
    gBumpDepth = 4;
    gRenderMode = 3;
    gMeshMask = 1;
}
