// light.cpp: object-space light and eye directions, and the choice of lighting routines.
#include "math/light.h"

#include "math/cpu.h"
#include "math/mat.h"

Vec4 gLightDir = {0, 0, 1, 0};
Vec4 gEyeDir = {0, 0, 1, 0};

LightDiffuseFn gLightDiffuse = lightDiffuseSignBit;
LightDiffuseSpecularFn gLightDiffuseSpecular = lightDiffuseSpecularSignBit;

void selectLightingRoutines(const CpuFeatures& features) {
    if (features.hasConditionalMove) {
        gLightDiffuse = lightDiffuseSelect;
        gLightDiffuseSpecular = lightDiffuseSpecularSelect;
    } else {
        gLightDiffuse = lightDiffuseSignBit;
        gLightDiffuseSpecular = lightDiffuseSpecularSignBit;
    }
}

namespace {

// Normalises x, y, z of a direction; w is kept.
void normalizeDirection(Vec4& v) {
    Vec3 d = {v.x, v.y, v.z};
    vecNormalize(d);
    v = {d.x, d.y, d.z, v.w};
}

}  // namespace

void updateObjectLighting(const Mat4& rotation, const Vec4& light) {
    Mat4 toObject;
    matTranspose(toObject, rotation);
    matTransformKeepW(gLightDir, toObject, light);
    normalizeDirection(gLightDir);
    matTransformKeepW(gEyeDir, toObject, Vec4{0, 0, 1, 0});
    normalizeDirection(gEyeDir);
}
