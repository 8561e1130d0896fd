// mesh_draw.h: drawing one shaded mesh for one rendering pass.
//
// drawTorus and drawSphere walk gTorusMesh and gSphereMesh strip by strip after the shading pass
// has given every vertex its screen position and lit colour. Each quad's four vertices are copied
// into working records that get the texture coordinates the pass asks for, and the pass's alpha
// addition; the quad then goes to the rasteriser as a 4-vertex triangle strip (or as three lines in
// wireframe mode), optionally with a short line along each vertex normal. The mesh itself is not
// touched, no render state is set (the pass composition has set it), and nothing is allocated.
//
// The texture coordinates carry the bump mapping: the bump-offset coordinates are the grid
// coordinates shifted along the tangent frame towards the light by the bump depth, so that
// subtracting the height map sampled there from the one sampled at the plain coordinates gives the
// slope towards the light (the emboss technique); the sphere-map coordinates come from the normal
// turned into eye space. Which unit gets which depends on gNumTmusUsed: with two units, unit 1
// takes the plain coordinates whenever unit 0 takes the offset or sphere-map ones.
#pragma once

#include "device/screen_vertex.h"
#include "render/mesh.h"

// Which texture coordinates a pass needs.
enum PassFlags : int {
    PASS_BASE = 1,  // plain grid coordinates on unit 0 (one texture unit)
    PASS_ENV = 2,   // sphere-map coordinates on unit 0
    PASS_BUMP = 4,  // bump-offset coordinates on unit 0
};

// Both return the number of polygons submitted: 2 per filled quad, 1 per wireframe quad. rings and
// sides are the mesh's grid (gDetail); alphaAdd's integer part is added to every vertex alpha (the
// callers keep the sum within 255); bumpDepth is the shift, in texture units, of the bump-offset
// coordinates. The torus skips quads that face away; the sphere, whose rows cover it twice in
// opposite orientations, submits every quad.
int drawTorus(int rings, int sides, float alphaAdd, float bumpDepth, int flags);
int drawSphere(int rings, int sides, float alphaAdd, float bumpDepth, int flags);

// One vertex as a pass hands it to the rasteriser: v's screen data with alphaAdd added to its alpha
// and the pass's texture coordinates made from the grid coordinates (s, t), all premultiplied by
// its 1/w. The drawing loops treat every vertex so.
void preparePassVertex(ScreenVertex& out, const MeshVertex& v, float s, float t, float alphaAdd,
                       float bumpDepth, int flags);
