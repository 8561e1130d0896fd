// light.h: per-vertex lighting of the meshes in object space.
//
// One directional light, an ambient term, a diffuse term and a Phong specular term with
// exponent 8. Once per frame updateObjectLighting brings the light and the view
// direction into object space, so that stored mesh normals are used as they are; then
// the shading pass calls gLightDiffuse or gLightDiffuseSpecular once per vertex.
//
// Both hooks have two implementations of the same formulas, chosen once at start-up by
// selectLightingRoutines: the compare-and-select pair keeps every intermediate in the
// processor's extended precision and clamps with floating compare-and-select (the
// conditional-move instructions); the sign-bit pair rounds every step to float and
// replaces the float comparisons by integer tests on the float's bits, for processors
// without those instructions. Their results differ by rounding only. Nothing here
// allocates; the routines read gLightDir and gEyeDir and write only their outputs.
//
//   d        = N.L
//   diffuse  = min(1, max(0, d) + gAmbientTerm)
//   R        = 2dN - L (d unclamped, so a normal facing away still reflects), s = R.E
//   specular = s > 0 ? (s * fastInvSqrt(R.R))^8 : 0
#pragma once

#include "math/vec.h"

struct CpuFeatures;

extern Vec4 gLightDir;  // unit direction towards the light, object space, w 0
extern Vec4 gEyeDir;    // unit direction towards the viewer, object space, w 0

// Added to the clamped diffuse dot product: the darkest side still shows a quarter.
inline constexpr float gAmbientTerm = 0.25f;

using LightDiffuseFn = float (*)(const Vec3& normal);
using LightDiffuseSpecularFn = void (*)(const Vec3& normal, float& diffuse, float& specular);

// The routines the shading pass calls; the sign-bit pair until start-up chooses.
extern LightDiffuseFn gLightDiffuse;
extern LightDiffuseSpecularFn gLightDiffuseSpecular;

float lightDiffuseSelect(const Vec3& normal);
void lightDiffuseSpecularSelect(const Vec3& normal, float& diffuse, float& specular);
float lightDiffuseSignBit(const Vec3& normal);
void lightDiffuseSpecularSignBit(const Vec3& normal, float& diffuse, float& specular);

// The compare-and-select pair when the processor has conditional moves, else the
// sign-bit pair.
void selectLightingRoutines(const CpuFeatures& features);

// gLightDir and gEyeDir from the object's rotation (orthonormal, so its transpose
// carries eye-space directions into object space) and the eye-space light vector. The
// viewer looks down -z, so the eye direction is eye-space (0, 0, 1).
void updateObjectLighting(const Mat4& rotation, const Vec4& light);
