// vec.h: vectors of 32-bit floats and the scalar helpers of per-vertex code.
//
// Vec3 carries mesh positions, normals, tangents and binormals; Vec4 carries the light
// vector (w 0, a direction) and the results of the 4-vector transforms of math/mat.h.
// The functions keep no state and allocate nothing, so they may run per vertex.
// fastInvSqrt and the bit-level packColor exist to keep square roots, divisions and
// float-to-integer conversions out of the per-vertex loops. Matrices live in math/mat.h.
#pragma once

#include <cstdint>

#include "math/bits.h"

struct Vec3 {
    float x, y, z;
};

struct Vec4 {
    float x, y, z, w;
};

struct Mat4 {
    float m[16];  // row-major: element (r, c) is m[4r + c]
};

// Sine and cosine of an angle in radians, each rounded to a float: the same floats on
// every system and C library.
void sinCos(float angle, float& sine, float& cosine);

float squareRoot(float x);

// About 1/sqrt(x) for x > 0, within 0.2 %: the bit-pattern first guess and one Newton
// step. Zero and negative x are outside the contract.
float fastInvSqrt(float x);

// v limited to lo..hi.
inline float clampf(float v, float lo, float hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

namespace vec_detail {

// The byte below 256x from the float's bits, without a float-to-integer conversion. With
// biased exponent e and mantissa m, x = (2^23 + m) * 2^(e - 150), so 256x =
// (2^23 + m) / 2^(142 - e); adding 2^23 - 1 instead of 2^23 makes the truncating shift
// give the largest integer strictly below. A negative x reads as a negative signed
// exponent field, so it shifts by more than 31 like any x below 2^-17.
inline uint32_t unitByte(float x) {
    const int32_t bits = bitCast<int32_t>(x);
    const int32_t shift = 142 - (bits >> 23);
    if (shift > 31) return 0;    // zero, negative, or too small for any byte
    if (shift < 15) return 255;  // 2 or more: beyond the contract, kept in its byte
    const uint32_t v = ((uint32_t(bits) & 0x7FFFFFu) + 0x7FFFFFu) >> shift;
    return v < 255 ? v : 255;  // between 1 and 2: likewise
}

}  // namespace vec_detail

// Four unit floats as one 32-bit word: a in bits 24-31, b in 16-23, c in 8-15, d in 0-7.
// Each byte is the largest integer strictly below 256x, limited to 0..255, so 1.0 gives
// 255, 0.5 gives 127 and anything at or below 0 (or below 1/256) gives 0. Inline: it
// runs once per vertex and frame.
inline uint32_t packColor(float a, float b, float c, float d) {
    using vec_detail::unitByte;
    return unitByte(a) << 24 | unitByte(b) << 16 | unitByte(c) << 8 | unitByte(d);
}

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
