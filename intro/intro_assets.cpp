// intro_assets.cpp: the intro's images, light spot, texture slots and path; set-up and release.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/settings.h"
#include "console/console.h"
#include "device/device.h"
#include "device/screen_vertex.h"
#include "intro/intro.h"
#include "texture/texture_cache.h"
#include "texture/texture_load.h"

TextureDesc gIntroTextures[4];
uint16_t* gIntroTexels;
uint16_t* gIntroPristine;
TextureDesc gSpotTexture;
uint32_t gIntroSlotSize;

float gPoints[1000][2];
int gNumPoints;
int gSelectedPoint = -1;
float gPenDistance;
int gPenPass;
int gIntroRunning;
int gIntroDisplayLost;
int gIntroEditMode;
int gIntroMouseX, gIntroMouseY;

namespace {

constexpr size_t kPictureBytes = 4 * kIntroImageTexels * sizeof(uint16_t);  // 524,288
constexpr int kSpotSlot = 5;
constexpr int kSpotRadiusSquared = 128 * 128;  // the disc fills the 256 x 256 texture

int unitCount() {
    return getNumTmus() > 1 ? 2 : 1;
}

void freeBlock(uint16_t*& block) {
    std::free(block);
    block = nullptr;
}

// Sends a whole texture to a slot on every unit that holds the intro's textures.
int uploadToSlot(int slot, const TextureDesc& desc) {
    for (int unit = 0; unit < unitCount(); ++unit) {
        if (!rasUploadTexture(unit, introSlotAddress(unit, slot), RAS_LEVELS_ALL, &desc)) return 0;
    }
    return 1;
}

// Images whose texels still belong to the loader (before they are copied into the
// picture block) are freed here; the rest goes through introRelease.
int failInit(int loaderBlocks) {
    for (int i = 0; i < loaderBlocks; ++i) freeTexels(gIntroTextures[i]);
    introRelease();
    return 0;
}

}  // namespace

uint32_t introSlotAddress(int unit, int slot) {
    return rasTextureMemoryLimit(unit) - static_cast<uint32_t>(slot) * gIntroSlotSize;
}

uint64_t introTextureBytesNeeded() {
    // Slots count down from the highest start address, the size of a 1 x 1 texture below
    // the top; unit 0's cache places the prompt's font from the bottom.
    const uint64_t slot = rasMipChainSize(8, 8, 0, RAS_TEXFMT_ALPHA_INTENSITY_88);
    return kSpotSlot * slot + rasMipChainSize(0, 0, 0, RAS_TEXFMT_RGB_565) + consoleFontBytes();
}

IntroFrame introFrame() {
    const float w = gSurfaceWidth, h = gSurfaceHeight;
    if (!(gCurrentResolutionCode & RAS_RES_SIZED))
        return {0.0f, 0.0f, w, h, w / 800.0f, h / 600.0f};
    const float scale = std::min(w / 800.0f, h / 600.0f);
    const float width = 800.0f * scale, height = 600.0f * scale;
    return {std::floor(0.5f * (w - width)),
            std::floor(0.5f * (h - height)),
            width,
            height,
            scale,
            scale};
}

int introConsoleInit() {
    constexpr float kLeft = 0.1f, kTop = 0.94f, kRight = 0.5f, kBottom = 0.98f;
    constexpr uint32_t kPromptColor = 0xFF7F0000u;
    const float w = gSurfaceWidth, h = gSurfaceHeight;
    const IntroFrame f = introFrame();
    if (f.width == w && f.height == h) {
        return consoleInit(kLeft, kTop, kRight, kBottom, w, h, kIntroPromptColumns, 1,
                           kPromptColor);
    }
    // The same place in the frame, as fractions of the whole surface.
    return consoleInit((f.left + kLeft * f.width) / w, (f.top + kTop * f.height) / h,
                       (f.left + kRight * f.width) / w, (f.top + kBottom * f.height) / h, w, h,
                       kIntroPromptColumns, 1, kPromptColor);
}

int introInit() {
    gIntroRunning = 0;
    gIntroDisplayLost = 0;

    char names[4][32];
    for (int i = 0; i < 4; ++i) {
        char* name = names[i];
        std::snprintf(name, sizeof names[i], "data\\intro%d.dat", i);
        std::string reason;
        if (!loadTexture(name, gIntroTextures[i], RAS_TEXFMT_ALPHA_INTENSITY_88, 127, 0, &reason)) {
            reportLoadFailure(name, reason);
            return failInit(i);
        }
    }
    for (int i = 0; i < 4; ++i) {
        const TextureDesc& image = gIntroTextures[i];
        if (image.largestLevel != 8 || image.smallestLevel != 8 || image.aspect != 0) {
            reportLoadFailure(names[i], "size " + textureSizeText(image) +
                                            " not supported (the intro's pictures are 256x256)");
            return failInit(4);
        }
    }

    gIntroTexels = static_cast<uint16_t*>(std::malloc(kPictureBytes));
    gIntroPristine = static_cast<uint16_t*>(std::malloc(kPictureBytes));
    if (!gIntroTexels || !gIntroPristine) return failInit(4);

    for (int i = 0; i < 4; ++i) {
        uint16_t* image = gIntroTexels + i * kIntroImageTexels;
        std::memcpy(image, gIntroTextures[i].texels, kIntroImageTexels * sizeof(uint16_t));
        freeTexels(gIntroTextures[i]);
        gIntroTextures[i].texels = image;
    }
    std::memcpy(gIntroPristine, gIntroTexels, kPictureBytes);
    gIntroSlotSize = rasTextureSize(RAS_LEVELS_ALL, &gIntroTextures[0]);

    // A board whose texture memory cannot hold the five slots would show garbage, and one
    // without room for the font below them would draw the font over the light spot: give
    // up the intro instead.
    // (Every unit has memory of one size.)
    if (textureMemoryBytes(0) < introTextureBytesNeeded()) return failInit(0);
    for (int i = 0; i < 4; ++i) {
        if (!uploadToSlot(i + 1, gIntroTextures[i])) return failInit(0);
    }
    if (!introMakeSpotTexture(gSpotTexture)) return failInit(0);
    if (!uploadToSlot(kSpotSlot, gSpotTexture)) return failInit(0);

    introResetPath();
    gPenDistance = 0.0f;
    gPenPass = 0;

    if (!introConsoleInit()) return failInit(0);
    consoleClear();
    gIntroRunning = 1;
    if (getNumTmus() > 1) rasDeclareVertexField(RAS_FIELD_ST1, kScreenVertexSt1Offset, 1);
    return 1;
}

int introRelease() {
    freeBlock(gIntroTexels);
    freeBlock(gIntroPristine);
    std::free(gSpotTexture.texels);
    gSpotTexture.texels = nullptr;
    for (TextureDesc& image : gIntroTextures) image.texels = nullptr;
    return 1;
}

void introResetPath() {
    introSetBuiltInPath();
    const IntroFrame f = introFrame();
    for (int i = 0; i < 100; ++i) {
        gPoints[i][X] = f.left + gPoints[i][X] * f.scaleX;
        gPoints[i][Y] = f.top + gPoints[i][Y] * f.scaleY;
    }
}

int introMakeSpotTexture(TextureDesc& spot) {
    auto* texels = static_cast<uint16_t*>(std::malloc(kIntroImageTexels * sizeof(uint16_t)));
    spot.texels = texels;
    if (!texels) return 0;
    spot.smallestLevel = 8;
    spot.largestLevel = 8;
    spot.aspect = 0;
    spot.format = RAS_TEXFMT_ALPHA_INTENSITY_88;

    // Opaque everywhere; the intensity falls linearly from 255 at the centre to 0 at a
    // radius of 128 texels and stays 0 outside the disc.
    for (int dy = -128; dy < 128; ++dy) {
        for (int dx = -128; dx < 128; ++dx) {
            const int d2 = dy * dy + dx * dx;
            int intensity = 0;
            if (d2 <= kSpotRadiusSquared) {
                const float r = std::sqrt(static_cast<float>(d2) / 16384.0f);
                intensity = 255 - static_cast<int>(255.0f * r);
            }
            *texels++ = static_cast<uint16_t>(0xFF00 | intensity);
        }
    }
    return 1;
}

void introUploadImages() {
    if (!gIntroTexels || !gIntroPristine) return;
    std::memcpy(gIntroTexels, gIntroPristine, kPictureBytes);
    for (int i = 0; i < 4; ++i) uploadToSlot(i + 1, gIntroTextures[i]);
}
