// vec.cpp: vector operations and the scalar helpers of per-vertex code.
#include "math/vec.h"

#include <cmath>

void sinCos(float angle, float& sine, float& cosine) {
    // In double, then rounded: the C libraries' float sines differ in the last bit for a
    // few arguments (glibc's against the web's), and that bit can move a pixel. The
    // double results are within an ulp of a double everywhere, and rounding them to float
    // gives the same float on every system.
    const double a = angle;
    sine = static_cast<float>(std::sin(a));
    cosine = static_cast<float>(std::cos(a));
}

float squareRoot(float x) {
    return std::sqrt(x);
}

float fastInvSqrt(float x) {
    // Halving the bit pattern halves the exponent and negates it through the magic
    // constant: a first guess within about 3.4 %, which one Newton step for 1/y^2 = x
    // brings within 0.2 %.
    const uint32_t i = bitCast<uint32_t>(x);
    const float y0 = bitCast<float>(0x5F3759DFu - (i >> 1));
    return 1.5f * y0 - 0.5f * x * y0 * y0 * y0;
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
