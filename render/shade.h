// shade.h: the per-vertex shading pass and the projection to the screen.
//
// Once per frame, before any pass is drawn, shadeMesh lights every vertex of a shown
// mesh and projects it, writing colour, screen x, y and 1/w into the ScreenVertex at the
// front of each MeshVertex; every pass of the frame then reuses them. The colour is a
// grey level (ambient plus lit diffuse) in the three colour bytes and the specular
// highlight in the alpha byte, which the pass composition blends with. Lighting goes
// through the hooks of math/light.h, projection through gProjectVertex.
//
// The frame driver writes the levels and gScreenTransform each frame; shadeMesh copies
// the transform into gProjectionMatrix, which the drawing code's projections also read.
// There is no clipping: the frame's matrices keep w positive (about 0.4..3.6) for every
// point drawn. Nothing here allocates.
#pragma once

#include "device/screen_vertex.h"
#include "math/vec.h"

struct CpuFeatures;

// Colour levels on a 0..255 scale. The ambient level is constant; the frame driver
// moves the other two while the light is being brightened or dimmed.
extern float gAmbientLevel;   // 32
extern float gDiffuseLevel;   // 192, at most 255 - gAmbientLevel
extern float gSpecularLevel;  // 128, 0..255

// Object space to screen, rebuilt by the frame driver every frame: viewport . frustum .
// translation . rotation . scale. Identity until the first frame.
extern Mat4 gScreenTransform;

// The matrix the projection routine reads; set at the start of each shading pass.
extern Mat4 gProjectionMatrix;

using ProjectVertexFn = void (*)(ScreenVertex& out, const Vec3& position);

// The projection routine; there is only one, projectVertex, installed at start-up.
extern ProjectVertexFn gProjectVertex;

// Writes out's x, y and 1/w for an object-space point; nothing else of out changes.
void projectVertex(ScreenVertex& out, const Vec3& position);

void setProjectionMatrix(const Mat4& m);

// Sets gProjectVertex. The feature record is not consulted (one routine serves all
// processors); it is taken so that start-up installs every per-vertex routine alike.
void installProjection(const CpuFeatures& features);

// Lights and projects the (rings + 1) x (sides + 1) vertices of gTorusMesh (torus
// non-zero) or gSphereMesh from index 0 upward; withSpecular non-zero puts the specular
// term into alpha, otherwise alpha is 0. A grid that does not fit the arrays shades
// nothing.
void shadeMesh(int rings, int sides, int torus, int withSpecular);
