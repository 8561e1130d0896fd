// scene_textures.h: the torus scene's textures: base texture, environment map,
// background picture and the six bump maps.
//
// loadSceneTextures runs once at start-up, after the display device, the texture caches
// and the console exist: it loads every texture from its file, turns the environment map
// (made from the background picture) into a sphere map, and gives the textures their
// first places in each unit's texture memory. Later the passes bind what they need
// through the caches. releaseSceneTextures gives everything back at shutdown.
//
// It does not bind anything or choose which bump map is shown (the pass composition
// does); failures are reported through the message log, the caller decides what follows.
#pragma once

#include "texture/texture_cache.h"

extern TextureImage gBaseTexture;  // gTexturePath, RGB 5:6:5, mip chain
extern TextureImage gEnvMap;       // gBackgroundPath, ARGB 4:4:4:4 sphere map, level 0
extern TextureImage gBackground;   // gBackgroundPath, RGB 5:6:5, level 0
extern TextureImage gBumpMaps[6];  // "data\bump%d.dat", alpha 127 : intensity, mip chain

// 1 when every texture was loaded and placed; 0 after the first failure, reported as
// "failed to load %s\n" or "failed to spherize envmap\n". Textures loaded before a
// failure stay loaded; nothing is placed unless all loaded.
int loadSceneTextures();

// Level 0 of a square 16-bit texture becomes a sphere map: a point at distance d from the
// centre takes the texel at distance d^2 / r in the same direction (r = half the side),
// and everything outside the inscribed disc becomes 0. 1 on success; 0, texels untouched,
// when the texture is not square, holds no texels or scratch memory is short.
int spherizeTexture(TextureImage& texture);

// The bytes of the largest scene texture in a unit's texture memory: a unit with less
// memory leaves it out of the picture. Needs only the descriptions (loadSceneTextures).
uint32_t sceneTextureBytesNeeded();

// After the display surface was reopened: each unit's cache sends the textures that start-up
// placed (base texture, environment map, background, bump maps 0 to 4) again.
void uploadSceneTextures();

// Shutdown: each unit's cache, in unit order, releases the base texture, the environment
// map, the background and the bump maps. The records are cleared, their texels freed.
void releaseSceneTextures();
