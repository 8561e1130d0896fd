// procedural.h: the small toolbox the asset generator paints with: pictures, hashing,
// tileable noise, cellular patterns, distance shapes and a stroke alphabet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct Rgb {
    float r, g, b;  // 0..1
};

// A picture with row 0 at the bottom, as the program reads image files.
struct Picture {
    int width = 0, height = 0;
    std::vector<Rgb> pixels;
    Picture(int w, int h) : width(w), height(h), pixels(size_t(w) * h, Rgb{0, 0, 0}) {}
    Rgb& at(int x, int y) { return pixels[size_t(y) * width + x]; }
};

// A height field, 0..1, row 0 at the bottom.
struct HeightMap {
    int width = 0, height = 0;
    std::vector<float> values;
    HeightMap(int w, int h) : width(w), height(h), values(size_t(w) * h, 0.0f) {}
    float& at(int x, int y) { return values[size_t(y) * width + x]; }
};

float clamp01(float v);
float mix(float a, float b, float t);
Rgb mix(Rgb a, Rgb b, float t);
Rgb scale(Rgb c, float k);
Rgb add(Rgb a, Rgb b);
float smoothstep(float edge0, float edge1, float x);
Rgb hsv(float hue, float saturation, float value);  // hue in turns

uint32_t hash(uint32_t x, uint32_t y, uint32_t seed);
float hash01(uint32_t x, uint32_t y, uint32_t seed);  // 0..1

// Value noise that repeats every `period` lattice cells; x and y in cells.
float tiledNoise(float x, float y, int period, uint32_t seed);
// Sum of octaves, each twice the frequency and half the amplitude; repeats every `period`
// cells of the first octave. Result about -1..1.
float tiledFbm(float x, float y, int period, int octaves, uint32_t seed);

// Distances to the nearest and second-nearest of one jittered point per cell, on a
// `period` x `period` grid of cells that wraps; cell receives the nearest point's cell
// index (y * period + x). x and y in cells.
struct Cellular {
    float f1, f2;
    int cell;
    float dx, dy;  // from the nearest point to (x, y)
};
Cellular tiledCellular(float x, float y, int period, float jitter, uint32_t seed);

// Distance from p to the segment a-b.
float segmentDistance(float px, float py, float ax, float ay, float bx, float by);

// Strokes of a capital letter as polylines in a box 0..1 wide and 0..1 high (y up).
// Letters: A E N O R S T V and the space; unknown letters have no strokes.
using Stroke = std::vector<float>;  // x0, y0, x1, y1, ...
const std::vector<Stroke>& letterStrokes(char letter);

// Distance from (px, py) to a line of text set in strokes: letters `size` high and
// 0.8 x size wide with 0.25 x size between them, starting at (x, y) on the baseline.
float textDistance(float px, float py, const char* text, float x, float y, float size);
// Width of such a line of text.
float textWidth(const char* text, float size);
