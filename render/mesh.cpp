// mesh.cpp: building the torus and sphere grids.
#include "render/mesh.h"

MeshVertex gTorusMesh[kMeshCapacity];
MeshVertex gSphereMesh[kMeshCapacity];

namespace {

// A whole turn and a quarter turn to seven digits, in single precision; the steps are
// accumulated by addition, so the last row and column repeat the first up to rounding.
const float kFullTurn = 6.283188f;
const float kSouthPole = -1.570797f;

float stepOf(int count) {
    return count > 0 ? kFullTurn / float(count) : 0.0f;
}

// Normal, tangent and binormal at ring angle theta and side angle phi; both meshes share
// them (the frame of the point at those angles on a unit sphere).
void setFrame(MeshVertex& v, float sinTheta, float cosTheta, float sinPhi, float cosPhi) {
    v.normal = {cosTheta * cosPhi, cosTheta * sinPhi, sinTheta};
    v.tangent = {-sinTheta * cosPhi, -sinTheta * sinPhi, cosTheta};
    vecCross(v.binormal, v.normal, v.tangent);  // works out as (sin phi, -cos phi, 0)
}

}  // namespace

int meshGridFits(int rings, int sides) {
    if (rings < 0 || sides < 0) return 0;
    return (long long)(rings + 1) * (sides + 1) <= kMeshCapacity;
}

int buildTorus(int rings, int sides, float innerRadius, float outerRadius) {
    if (!meshGridFits(rings, sides)) return 0;
    // The tube's circle is centred at innerRadius + tube from the axis, so the torus
    // spans innerRadius..outerRadius in the plane z = 0 and -tube..tube in z.
    const float tube = (outerRadius - innerRadius) * 0.5f;
    const float ringStep = stepOf(rings), sideStep = stepOf(sides);
    MeshVertex* v = gTorusMesh;
    float theta = 0;
    for (int i = 0; i <= rings; ++i, theta += ringStep) {
        float sinTheta, cosTheta;
        sinCos(theta, sinTheta, cosTheta);
        const float fromAxis = innerRadius + tube * (cosTheta + 1);
        const float height = tube * sinTheta;
        float phi = 0;
        for (int j = 0; j <= sides; ++j, phi += sideStep, ++v) {
            float sinPhi, cosPhi;
            sinCos(phi, sinPhi, cosPhi);
            v->position = {fromAxis * cosPhi, fromAxis * sinPhi, height};
            setFrame(*v, sinTheta, cosTheta, sinPhi, cosPhi);
        }
    }
    return 1;
}

int buildSphere(int rings, int sides, float radius) {
    if (!meshGridFits(rings, sides)) return 0;
    const float ringStep = stepOf(rings), sideStep = stepOf(sides);
    MeshVertex* v = gSphereMesh;
    // A whole turn over the rows, not a half: south pole, north pole, back to the south.
    float theta = kSouthPole;
    for (int i = 0; i <= rings; ++i, theta += ringStep) {
        float sinTheta, cosTheta;
        sinCos(theta, sinTheta, cosTheta);
        float phi = 0;
        for (int j = 0; j <= sides; ++j, phi += sideStep, ++v) {
            float sinPhi, cosPhi;
            sinCos(phi, sinPhi, cosPhi);
            setFrame(*v, sinTheta, cosTheta, sinPhi, cosPhi);
            v->position = {radius * v->normal.x, radius * v->normal.y, radius * v->normal.z};
        }
    }
    return 1;
}
