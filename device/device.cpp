// device.cpp: the display-device layer: rasteriser start-up, the display surface, the
// vertex layout, the texture caches, the render-state buffer and the render defaults.
#include "device/device.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <new>

#include "base/fault.h"
#include "base/settings.h"
#include "device/screen_vertex.h"
#include "texture/texture_cache.h"

int gNumTmus;
int gColorBufferCount = 3;
uint8_t* gStateBuffer;
// gTextureCaches (texture/texture_cache.h) is filled and emptied here; it is defined with
// the cache so that the texture module also links without this layer.

namespace {

// The cache table has two slots and the passes use at most two units: a board that
// reports more is served as a two-unit board (its other units stay unused).
constexpr int kMaxUnits = 2;

struct AutoMode {
    int resolution, width, height;
};
const AutoMode kAutoModes[] = {
    {RAS_RES_1024x768, 1024, 768},
    {RAS_RES_800x600, 800, 600},
    {RAS_RES_640x480, 640, 480},
};

// Start-up that fails for want of memory says what could not be had, before the box.
void sayShortage(const char* what) {
    if (what && *what) std::fprintf(stderr, "orvan: tessra could not have %s\n", what);
}

RasSurface openOnce(void* window, int resolution, int refresh, int colorFormat, int origin,
                    int colorBuffers) {
    if (faultInjected("surface") || (colorBuffers == 3 && faultInjected("surface3"))) return 0;
    return rasOpenSurface(window, resolution, refresh, colorFormat, origin, colorBuffers, 1);
}

// The configured number of colour buffers first, then two.
RasSurface openWithRetry(void* window, int resolution, int refresh, int colorFormat, int origin) {
    RasSurface surface =
        openOnce(window, resolution, refresh, colorFormat, origin, gColorBufferCount);
    if (!surface) surface = openOnce(window, resolution, refresh, colorFormat, origin, 2);
    return surface;
}

RasSurface openWithRetryOrSay(void* window, int resolution, int refresh, int colorFormat,
                              int origin) {
    RasSurface surface = openWithRetry(window, resolution, refresh, colorFormat, origin);
    if (!surface) sayShortage(rasQueryString(RAS_STRING_SHORTAGE));
    return surface;
}

void destroyCaches() {
    for (TextureCache*& cache : gTextureCaches) {
        delete cache;
        cache = nullptr;
    }
}

}  // namespace

int deviceInit() {
    gColorBufferCount = 3;
    if (!rasInit() || !rasSelectBoard(0)) {
        sayShortage(rasQueryString(RAS_STRING_SHORTAGE));
        rasShutdown();
        return 0;
    }
    int32_t units = 0;
    if (faultInjected("device-init") || rasQuery(RAS_QUERY_NUM_TMUS, 4, &units) != 4 || units < 1) {
        // No texture unit at all is as useless as no answer: nothing could be drawn.
        rasShutdown();
        return 0;
    }
    gNumTmus = units > kMaxUnits ? kMaxUnits : units;
    const char* name = rasQueryString(RAS_STRING_HARDWARE);
    if (name && std::strcmp(name, "Zemblar") == 0) gColorBufferCount = 2;
    return 1;
}

RasSurface openSurface(void* window, int resolution, int refresh) {
    return openWithRetryOrSay(window, resolution, refresh, RAS_COLORFMT_ABGR,
                              RAS_ORIGIN_UPPER_LEFT);
}

RasSurface openSurfaceAuto(void* window, int refresh, int colorFormat, int origin, int* resolution,
                           int* width, int* height) {
    // A one-unit board starts at 800 x 600.
    for (size_t i = gNumTmus == 1 ? 1 : 0; i < sizeof kAutoModes / sizeof kAutoModes[0]; ++i) {
        const AutoMode& mode = kAutoModes[i];
        if (RasSurface surface =
                openWithRetry(window, mode.resolution, refresh, colorFormat, origin)) {
            *resolution = mode.resolution;
            *width = mode.width;
            *height = mode.height;
            return surface;
        }
    }
    sayShortage(rasQueryString(RAS_STRING_SHORTAGE));
    return 0;
}

int deviceSetup() {
    int32_t stateSize = 0;
    if (faultInjected("device-setup") || rasQuery(RAS_QUERY_STATE_SIZE, 4, &stateSize) == 0 ||
        stateSize <= 0) {
        return 0;
    }
    delete[] gStateBuffer;
    gStateBuffer = new (std::nothrow) uint8_t[static_cast<size_t>(stateSize)];
    if (!gStateBuffer) {
        std::fprintf(stderr, "orvan: the render-state buffer (%d bytes) could not be had\n",
                     int(stateSize));
        return 0;
    }

    rasSetCoordinateSpace(RAS_COORDS_WINDOW);
    rasDeclareVertexField(RAS_FIELD_XY, offsetof(ScreenVertex, x), 1);
    rasDeclareVertexField(RAS_FIELD_Q, offsetof(ScreenVertex, q), 1);
    rasDeclareVertexField(RAS_FIELD_COLOR, offsetof(ScreenVertex, color), 1);
    rasDeclareVertexField(RAS_FIELD_ST0, offsetof(ScreenVertex, s0), 1);

    destroyCaches();
    for (int unit = 0; unit < gNumTmus && unit < kMaxUnits; ++unit) {
        gTextureCaches[unit] =
            faultInjected("texture-cache") ? nullptr : new (std::nothrow) TextureCache(unit);
        if (!gTextureCaches[unit]) {
            std::fprintf(stderr, "orvan: the texture cache of unit %d could not be had\n", unit);
            delete[] gStateBuffer;
            gStateBuffer = nullptr;
            destroyCaches();
            rasShutdown();
            return 0;
        }
    }
    return 1;
}

void deviceShutdown() {
    delete[] gStateBuffer;
    gStateBuffer = nullptr;
    destroyCaches();
    rasShutdown();
}

void saveRenderState() {
    if (gStateBuffer) rasSaveState(gStateBuffer);
}

void restoreRenderState() {
    if (gStateBuffer) rasRestoreState(gStateBuffer);
}

int getNumTmus() {
    return gNumTmus;
}

int getColorBufferCount() {
    return gColorBufferCount;
}

void applyRenderDefaults() {
    rasSetClipRect(0, 0, static_cast<int>(gSurfaceWidth), static_cast<int>(gSurfaceHeight));
    const int units = getNumTmus() >= 2 ? 2 : 1;
    for (int unit = 0; unit < units; ++unit) {
        rasSetTextureFilter(unit, RAS_FILTER_BILINEAR, RAS_FILTER_BILINEAR);
        rasSetLodBias(unit, 0.5f);
        rasSetMipMapMode(unit, RAS_MIPMAP_NEAREST);
        rasSetTextureWrap(unit, RAS_WRAP, RAS_WRAP);
    }
    rasSetAlphaReference(255);
    rasSetCulling(RAS_CULL_NEGATIVE);
    rasSetDepthMode(RAS_DEPTH_W);
    rasSetDepthTest(RAS_CMP_LEQUAL);
    rasSetDepthWrite(1);
    rasSetAlphaTest(RAS_CMP_ALWAYS);
}
