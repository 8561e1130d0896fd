// light_select.cpp: the lighting routines for processors with floating compare-and-select.
//
// Every intermediate (d, R, s, the powers) stays in long double, the x87 extended format
// on x86-64, and is rounded to float only when stored. The clamps are floating
// compare-and-select: fcomi, then fcmov or a short jump as the compiler sees fit.
#include <cstdint>

#include "math/bits.h"
#include "math/light.h"

namespace {

using Wide = long double;

Wide dotLight(const Vec3& n) {
    return Wide(n.x) * gLightDir.x + Wide(n.y) * gLightDir.y + Wide(n.z) * gLightDir.z;
}

Wide diffuseOf(Wide d) {
    const Wide lit = (d > 0 ? d : Wide(0)) + gAmbientTerm;
    return lit < 1 ? lit : Wide(1);
}

}  // namespace

float lightDiffuseSelect(const Vec3& normal) {
    return float(diffuseOf(dotLight(normal)));
}

void lightDiffuseSpecularSelect(const Vec3& normal, float& diffuse, float& specular) {
    const Wide d = dotLight(normal);
    diffuse = float(diffuseOf(d));

    const Wide d2 = 2 * d;
    const Wide rx = d2 * normal.x - gLightDir.x;
    const Wide ry = d2 * normal.y - gLightDir.y;
    const Wide rz = d2 * normal.z - gLightDir.z;
    const Wide s = rx * gEyeDir.x + ry * gEyeDir.y + rz * gEyeDir.z;
    const Wide rr = rx * rx + ry * ry + rz * rz;

    // fastInvSqrt inline: the first guess needs the bits of a float, the Newton step
    // runs wide.
    const uint32_t bits = bitCast<uint32_t>(float(rr));
    const Wide y0 = bitCast<float>(0x5F3759DFu - (bits >> 1));
    const Wide inv = Wide(1.5) * y0 - Wide(0.5) * rr * y0 * y0 * y0;

    Wide p = s * inv;
    p *= p;  // ^2
    p *= p;  // ^4
    p *= p;  // ^8
    specular = float(s > 0 ? p : Wide(0));
}
