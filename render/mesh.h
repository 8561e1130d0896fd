// mesh.h: the torus and sphere meshes with their tangent frames.
//
// Each mesh is a grid of (rings + 1) x (sides + 1) vertices in a static array, the vertex
// of ring i and side j at index i * (sides + 1) + j. The last row and column repeat the
// first ones, so the drawing code walks the grid as quad strips without wrap-around.
// Every vertex carries, besides position and normal, the tangent frame that the bump
// passes use, and in front of them the ScreenVertex that the shading pass fills each
// frame and the rasteriser reads in place.
//
// The torus lies around the z axis, from the inner radius to the outer one in the plane
// z = 0; ring 0 is its outermost circle. The sphere, of the torus's inner radius, fills
// the hole. Its rows run a whole turn from the south pole over the north pole and back,
// so the rows cover the sphere twice, the second time with the grid's orientation
// reversed. The builders write geometry only and leave the screen records alone; they
// run between frames (at start-up and when the shape settings change), never per frame.
#pragma once

#include <cstddef>

#include "device/screen_vertex.h"
#include "math/vec.h"

struct MeshVertex {
    ScreenVertex screen;  // filled by the shading pass and the drawing code
    Vec3 position;        // object space
    Vec3 tangent;         // unit, along increasing ring angle (texture s)
    Vec3 binormal;        // normal x tangent, along decreasing side angle (texture t)
    Vec3 normal;          // unit, outward
};

static_assert(sizeof(MeshVertex) == 84, "21 words, read in place by the rasteriser");
static_assert(offsetof(MeshVertex, screen) == 0, "a MeshVertex is read as a ScreenVertex");
static_assert(offsetof(MeshVertex, position) == 36);
static_assert(offsetof(MeshVertex, normal) == 72);

// 101 x 101: detail 100 in both directions, the most the controls allow.
inline constexpr int kMeshCapacity = 10201;

extern MeshVertex gTorusMesh[kMeshCapacity];
extern MeshVertex gSphereMesh[kMeshCapacity];

// 1 when the grid (rings + 1) x (sides + 1) has at least one vertex and fits the arrays.
int meshGridFits(int rings, int sides);

// Fills rows 0..rings of gTorusMesh. Returns 1, or 0 with nothing written when the grid
// does not fit (callers keep rings = sides within 4..100).
int buildTorus(int rings, int sides, float innerRadius, float outerRadius);

// Fills rows 0..rings of gSphereMesh, a sphere of the given radius about the origin.
// Returns 1, or 0 with nothing written when the grid does not fit.
int buildSphere(int rings, int sides, float radius);
