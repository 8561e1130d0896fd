// vec.h: vectors of 32-bit floats and the scalar helpers of per-vertex code.
//
// Vec3 carries mesh positions, normals, tangents and binormals; Vec4 carries the light
// vector (w 0, a direction) and the results of the 4-vector transforms of math/mat.h.
// The functions keep no state and allocate nothing, so they may run per vertex.
// fastInvSqrt and the bit-level packColor exist to keep square roots, divisions and
// float-to-integer conversions out of the per-vertex loops. Matrices live in math/mat.h.
#pragma once

#include <cstdint>

struct Vec3 {
    float x, y, z;
};

struct Vec4 {
    float x, y, z, w;
};

struct Mat4 {
    float m[16];  // row-major: element (r, c) is m[4r + c]
};

// Sine and cosine of an angle in radians, each stored as a float.
void sinCos(float angle, float& sine, float& cosine);

float squareRoot(float x);

// About 1/sqrt(x) for x > 0, within 0.2 %: the bit-pattern first guess and one Newton
// step. Zero and negative x are outside the contract.
float fastInvSqrt(float x);

// Four unit floats as one 32-bit word: a in bits 24-31, b in 16-23, c in 8-15, d in 0-7.
// Each byte is the largest integer strictly below 256x, limited to 0..255, so 1.0 gives
// 255, 0.5 gives 127 and anything at or below 0 (or below 1/256) gives 0.
uint32_t packColor(float a, float b, float c, float d);

float vecDot(const Vec3& a, const Vec3& b);

// out = a x b, written component by component: out must not be a or b.
void vecCross(Vec3& out, const Vec3& a, const Vec3& b);

// v scaled by the reciprocal of its exact length. A zero vector is outside the contract.
void vecNormalize(Vec3& v);

// Twice the signed area of the screen triangle A, B, C; reads only x and y, so it takes
// any vertex record with those fields (the rasteriser's vertex, a bare point).
template <class Vertex>
inline float signedArea2(const Vertex& a, const Vertex& b, const Vertex& c) {
    return (c.x - b.x) * (a.y - b.y) - (c.y - b.y) * (a.x - b.x);
}
