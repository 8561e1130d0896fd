// scene_fixture.h: a headless display, a scene and solid textures for the drawing tests.
#pragma once

// Torus quads of the shaded mesh at gDetail whose signed area is not negative: half of
// what one pass of drawTorus submits.
int torusQuadsFacing();

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "test_support/board.h"
#include "texture/texture_cache.h"

// The test surface: 512 x 384, the smallest the board opens.
inline constexpr int kWidth = 512;
inline constexpr int kHeight = 384;

// Opens the display once for the whole test program (two texture units, no dither), with
// the device set up and the render defaults applied. Every call then gives the board's
// render state back as it was when the display opened, and sets the program's defaults,
// both meshes built at detail 50 and the object turned by the fixed test orientation.
void openTestDisplay();

// The frame driver's per-frame set-up for an object turned by angleX about x, then
// angleY about y: object rotation, light and eye in object space, screen transform.
void setUpView(float angleX, float angleY);

// The back buffer, rows top first.
std::vector<uint16_t> readBackBuffer();

// 5:6:5 of an 8-bit grey or colour as the board stores it without dither: each channel
// to the nearest level.
uint16_t nearest565(int r, int g, int b);
// The 8-bit value of a stored level, by bit replication as the board reads it back.
int expand5(int level);
int expand6(int level);

// One-texel textures of one colour, swapped into the scene's records for a test and the
// records given back afterwards; every unit's cache forgets the texture both times.
class SolidTextures {
  public:
    SolidTextures();
    ~SolidTextures();
    void base(int r, int g, int b);        // RGB 5:6:5
    void env(int r, int g, int b, int a);  // ARGB 4:4:4:4, channels 0..15
    void bump(int index, int height);      // alpha 127, intensity = height

  private:
    void use(TextureImage& record, int format, uint16_t* texel);
    TextureImage saved_[8];
    uint16_t texels_[8] = {};
};
