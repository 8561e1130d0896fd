// light_signbit.cpp: the lighting routines for processors without floating
// compare-and-select.
//
// Every step is rounded to float, and the comparisons are integer tests on the float's
// bits: the sign bit for "not positive", and the bit pattern read as a signed integer for
// "above 1.0" (positive floats order like their patterns).
#include <cstdint>

#include "math/bits.h"
#include "math/light.h"

namespace {

const uint32_t kSignBit = 0x80000000u;
const int32_t kOneBits = 0x3F800000;  // 1.0f

bool signSet(float x) {
    return bitCast<uint32_t>(x) & kSignBit;
}

// min(1, max(0, d) + ambient); a set sign bit (negative d, or -0.0) gives the ambient
// term alone.
float diffuseOf(float d) {
    if (signSet(d)) return gAmbientTerm;
    const float lit = d + gAmbientTerm;
    return bitCast<int32_t>(lit) > kOneBits ? 1.0f : lit;
}

float dotLight(const Vec3& n) {
    return n.x * gLightDir.x + n.y * gLightDir.y + n.z * gLightDir.z;
}

}  // namespace

float lightDiffuseSignBit(const Vec3& normal) {
    return diffuseOf(dotLight(normal));
}

void lightDiffuseSpecularSignBit(const Vec3& normal, float& diffuse, float& specular) {
    const float d = dotLight(normal);
    diffuse = diffuseOf(d);

    const float d2 = 2 * d;
    const float rx = d2 * normal.x - gLightDir.x;
    const float ry = d2 * normal.y - gLightDir.y;
    const float rz = d2 * normal.z - gLightDir.z;
    const float s = rx * gEyeDir.x + ry * gEyeDir.y + rz * gEyeDir.z;
    if (signSet(s)) {
        specular = 0;
        return;
    }
    float p = s * fastInvSqrt(rx * rx + ry * ry + rz * rz);
    p *= p;  // ^2
    p *= p;  // ^4
    p *= p;  // ^8
    specular = p;
}
