// vec.cpp: vector operations and the scalar helpers of per-vertex code.
#include "math/vec.h"

#include <bit>
#include <cmath>

void sinCos(float angle, float& sine, float& cosine) {
    sine = std::sin(angle);
    cosine = std::cos(angle);
}

float squareRoot(float x) {
    return std::sqrt(x);
}

float fastInvSqrt(float x) {
    // Halving the bit pattern halves the exponent and negates it through the magic
    // constant: a first guess within about 3.4 %, which one Newton step for 1/y^2 = x
    // brings within 0.2 %.
    const uint32_t i = std::bit_cast<uint32_t>(x);
    const float y0 = std::bit_cast<float>(0x5F3759DFu - (i >> 1));
    return 1.5f * y0 - 0.5f * x * y0 * y0 * y0;
}

namespace {

// The byte below 256x from the float's bits. With biased exponent e and mantissa m,
// x = (2^23 + m) * 2^(e - 150), so 256x = (2^23 + m) / 2^(142 - e); adding 2^23 - 1
// instead of 2^23 turns the truncating shift into "largest integer strictly below".
// A negative x reads as a negative signed exponent field and so shifts by more than 31.
uint32_t unitByte(float x) {
    const int32_t bits = std::bit_cast<int32_t>(x);
    const int32_t shift = 142 - (bits >> 23);
    if (shift > 31) return 0;    // below 2^-17 (so below 1/256), zero, or negative
    if (shift < 15) return 255;  // 2 or more: beyond the contract, kept in its byte
    const uint32_t v = ((uint32_t(bits) & 0x7FFFFFu) + 0x7FFFFFu) >> shift;
    return v < 255 ? v : 255;  // between 1 and 2: same
}

}  // namespace

uint32_t packColor(float a, float b, float c, float d) {
    return unitByte(a) << 24 | unitByte(b) << 16 | unitByte(c) << 8 | unitByte(d);
}

float vecDot(const Vec3& a, const Vec3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

void vecCross(Vec3& out, const Vec3& a, const Vec3& b) {
    out.x = a.y * b.z - a.z * b.y;
    out.y = a.z * b.x - a.x * b.z;
    out.z = a.x * b.y - a.y * b.x;
}

void vecNormalize(Vec3& v) {
    const float inv = float(1.0 / std::sqrt(double(vecDot(v, v))));
    v.x *= inv;
    v.y *= inv;
    v.z *= inv;
}
