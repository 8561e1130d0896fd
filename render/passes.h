// passes.h: the composition of the rendering passes that draw the lit, textured objects.
//
// composePasses draws the shown meshes (gMeshMask) by a fixed recipe of passes over the same
// geometry, chosen by the number of texture units in use (gNumTmusUsed, 1 or 2) and the render mode
// (gRenderMode: bit 0 bump map, bit 1 environment map; 0 is the base texture with a specular
// highlight). It shades every vertex once, then for each pass binds the textures through the
// texture caches, sets the texture stages, the colour stage and the frame-buffer blend, and draws
// the meshes with the pass's coordinates, alpha addition and bump depth.
//
//   one unit                                 two units
//   0: base x light + specular               0: base x light + specular
//   1: bump, + inverted shifted bump         1: bump (plain - shifted, both units at once)
//   2: base, then environment over it        2: environment mixed with base
//   3: the bump passes, base, environment    3: bump, then environment with base
//
// The bump image is (127 + gExcessAlpha)/255 times (h(plain) + 1 - h(shifted)) on one unit and
// h(plain) - h(shifted) + (127 + gExcessAlpha)/255 on two; with the environment map it is
// multiplied into the base (twice the product when gSpecialBlend is on). gChromatic weighs the
// environment map against the base texture. Every pass draws the same geometry with the same 1/w,
// and the less-or-equal depth test set at start-up lets each later pass through where the first one
// drew.
//
// The routine leaves the render state of its last pass in place and relies on the start-up settings
// for filtering, clamping, depth and culling. It needs the scene textures loaded and a texture
// cache for every unit it uses.
#pragma once

struct PassCounts {
    int passes;    // rendering passes drawn
    int polygons;  // polygons submitted, over all passes and meshes
};

PassCounts composePasses();
