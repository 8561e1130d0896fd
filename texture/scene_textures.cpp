// scene_textures.cpp: loading, sphere-mapping, placing and releasing the scene's textures.
#include "texture/scene_textures.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "base/log.h"
#include "base/settings.h"
#include "texture/texture_load.h"

TextureImage gBaseTexture;
TextureImage gEnvMap;
TextureImage gBackground;
TextureImage gBumpMaps[6];

namespace {

constexpr int kBumpMapAlpha = 127;
// Bump map 5 is placed when it is first bound; these are placed at start-up.
constexpr int kBumpMapsPlaced = 5;

// The log keeps the program's own line; standard error says which file and why, with the
// name the system uses.
int loadOrReport(const char* path, TextureImage& texture, int format, int alpha, int mipmap) {
    std::string reason;
    if (loadTexture(path, texture.desc, format, alpha, mipmap, &reason)) return 1;
    logPrintf("failed to load %s\n", path);
    reportLoadFailure(path, reason);
    return 0;
}

void placeSceneTextures(TextureCache& cache) {
    cache.makeResident(gBaseTexture);
    cache.makeResident(gEnvMap);
    cache.makeResident(gBackground);
    for (int n = 0; n < kBumpMapsPlaced; ++n) cache.makeResident(gBumpMaps[n]);
}

}  // namespace

int loadSceneTextures() {
    if (!loadOrReport(gTexturePath, gBaseTexture, RAS_TEXFMT_RGB_565, -1, 1)) return 0;
    // The environment map's alpha is the chromatic weight's complement (128 at start).
    int envAlpha = 255 - int(gChromatic);
    if (!loadOrReport(gBackgroundPath, gEnvMap, RAS_TEXFMT_ARGB_4444, envAlpha, 0)) return 0;
    if (!spherizeTexture(gEnvMap)) {
        logPrintf("failed to spherize envmap\n");
        reportLoadFailure(gBackgroundPath, "size " + textureSizeText(gEnvMap.desc) +
                                               " not supported (the environment map it makes "
                                               "must be square)");
        return 0;
    }
    if (!loadOrReport(gBackgroundPath, gBackground, RAS_TEXFMT_RGB_565, -1, 0)) return 0;
    for (int n = 0; n < 6; ++n) {
        char path[32];
        std::snprintf(path, sizeof path, "data\\bump%d.dat", n);
        if (!loadOrReport(path, gBumpMaps[n], RAS_TEXFMT_ALPHA_INTENSITY_88, kBumpMapAlpha, 1))
            return 0;
    }
    // The device layer creates one cache per texture unit, unit 0 first.
    for (TextureCache* cache : gTextureCaches) {
        if (cache) placeSceneTextures(*cache);
    }
    return 1;
}

int spherizeTexture(TextureImage& texture) {
    // Square (aspect 0) and at most 256 texels a side (level 8).
    if (texture.desc.aspect != 0 || !texture.desc.texels) return 0;
    if (texture.desc.largestLevel < 0 || texture.desc.largestLevel > 8) return 0;
    int n = 1 << texture.desc.largestLevel;
    auto* texels = static_cast<uint16_t*>(texture.desc.texels);
    std::unique_ptr<uint16_t[]> source(new (std::nothrow) uint16_t[size_t(n) * n]);
    if (!source) return 0;
    std::memcpy(source.get(), texels, size_t(n) * n * sizeof(uint16_t));

    // Sample points are texel corners: output texel (i, j) stands for (i - r, j - r).
    // With s = d / r the source lies at (r + x s, r + y s), distance d^2 / r from the
    // centre: the middle is magnified, the rim stays at the rim. Since d <= r inside the
    // disc, s <= 1 and both indices stay within 0 .. n - 1.
    float r = float(n) * 0.5f;
    float r2 = r * r;
    float inv = 1.0f / r;
    uint16_t* out = texels;
    float y = -r;
    for (int j = 0; j < n; ++j, y += 1.0f) {
        float x = -r;
        for (int i = 0; i < n; ++i, x += 1.0f) {
            float d2 = x * x + y * y;
            if (d2 > r2) {
                *out++ = 0;
                continue;
            }
            float s = std::sqrt(d2) * inv;
            int row = int(r + y * s), column = int(r + x * s);
            *out++ = source[size_t(row) * n + column];
        }
    }
    return 1;
}

uint32_t sceneTextureBytesNeeded() {
    uint32_t largest = 0;
    auto take = [&largest](const TextureImage& t) {
        const uint32_t bytes = rasTextureSize(RAS_LEVELS_ALL, &t.desc);
        if (bytes > largest) largest = bytes;
    };
    take(gBaseTexture);
    take(gEnvMap);
    take(gBackground);
    for (const TextureImage& bump : gBumpMaps) take(bump);
    return largest;
}

void releaseSceneTextures() {
    for (TextureCache* cache : gTextureCaches) {
        if (!cache) continue;
        cache->releaseTexture(gBaseTexture);
        cache->releaseTexture(gEnvMap);
        cache->releaseTexture(gBackground);
        // All six: the sixth is placed only when first bound, but its texels are loaded.
        for (TextureImage& bump : gBumpMaps) cache->releaseTexture(bump);
    }
}

void uploadSceneTextures() {
    for (TextureCache* cache : gTextureCaches) {
        if (!cache) continue;
        cache->uploadTexture(gBaseTexture);
        cache->uploadTexture(gEnvMap);
        cache->uploadTexture(gBackground);
        for (int n = 0; n < 5; ++n) cache->uploadTexture(gBumpMaps[n]);
    }
}
