// shade.cpp: per-vertex lighting, colour packing and projection of the shown meshes.
#include "render/shade.h"

#include "math/light.h"
#include "math/mat.h"
#include "render/mesh.h"

float gAmbientLevel = 32.0f;
float gDiffuseLevel = 192.0f;
float gSpecularLevel = 128.0f;

namespace {

constexpr Mat4 kIdentity = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
const float kLevelToUnit = 0.00390625f;  // 1/256: a 0..255 level to packColor's unit range

}  // namespace

Mat4 gScreenTransform = kIdentity;
Mat4 gProjectionMatrix = kIdentity;

ProjectVertexFn gProjectVertex = projectVertex;

void projectVertex(ScreenVertex& out, const Vec3& p) {
    // Row 2 (depth) is not needed: the depth buffer works on 1/w.
    const float* m = gProjectionMatrix.m;
    const float q = 1.0f / (m[12] * p.x + m[13] * p.y + m[14] * p.z + m[15]);
    out.x = (m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3]) * q;
    out.y = (m[4] * p.x + m[5] * p.y + m[6] * p.z + m[7]) * q;
    out.q = q;
}

void setProjectionMatrix(const Mat4& m) {
    matCopy(gProjectionMatrix, m);
}

void installProjection(const CpuFeatures&) {
    gProjectVertex = projectVertex;
}

void shadeMesh(int rings, int sides, int torus, int withSpecular) {
    if (!meshGridFits(rings, sides)) return;
    setProjectionMatrix(gScreenTransform);
    MeshVertex* const begin = torus ? gTorusMesh : gSphereMesh;
    MeshVertex* const end = begin + (rings + 1) * (sides + 1);
    // The levels, hooks and the specular choice are fixed for the whole pass.
    const float ambient = gAmbientLevel, diffuseLevel = gDiffuseLevel;
    const float specularLevel = gSpecularLevel;
    const ProjectVertexFn project = gProjectVertex;
    // Diffuse 0.25..1 with the default levels gives level 80..224 and bytes 79..223;
    // alpha is the specular level times a highlight of at most 0.987.
    if (withSpecular) {
        const LightDiffuseSpecularFn light = gLightDiffuseSpecular;
        for (MeshVertex* v = begin; v != end; ++v) {
            float diffuse, specular;
            light(v->normal, diffuse, specular);
            const float level = (diffuseLevel * diffuse + ambient) * kLevelToUnit;
            v->screen.color =
                packColor(specularLevel * specular * kLevelToUnit, level, level, level);
            project(v->screen, v->position);
        }
    } else {
        const LightDiffuseFn light = gLightDiffuse;
        for (MeshVertex* v = begin; v != end; ++v) {
            const float level = (diffuseLevel * light(v->normal) + ambient) * kLevelToUnit;
            v->screen.color = packColor(0, level, level, level);
            project(v->screen, v->position);
        }
    }
}
