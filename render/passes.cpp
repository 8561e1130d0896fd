// passes.cpp: the recipes of rendering passes for one and two texture units.
#include "render/passes.h"

#include "base/settings.h"
#include "device/screen_vertex.h"
#include "render/mesh_draw.h"
#include "render/shade.h"
#include "tessra/tessra.h"
#include "texture/scene_textures.h"
#include "texture/texture_cache.h"

namespace {

enum { MODE_BUMP = 1, MODE_ENV = 2 };

// The frame-buffer blends of the recipes. There is no destination alpha, so the alpha factors only
// complete the call.
void blendReplace() {
    rasSetBlend(RAS_BLEND_ONE, RAS_BLEND_ZERO, RAS_BLEND_ONE, RAS_BLEND_ZERO);
}
void blendScaleByAlpha() {
    rasSetBlend(RAS_BLEND_SRC_ALPHA, RAS_BLEND_ZERO, RAS_BLEND_ONE, RAS_BLEND_ZERO);
}
void blendAddScaledByAlpha() {
    rasSetBlend(RAS_BLEND_SRC_ALPHA, RAS_BLEND_ONE, RAS_BLEND_ONE, RAS_BLEND_ZERO);
}
void blendOver() {
    rasSetBlend(RAS_BLEND_SRC_ALPHA, RAS_BLEND_ONE_MINUS_SRC_ALPHA, RAS_BLEND_ONE, RAS_BLEND_ZERO);
}
// Multiplies the bump image in the frame buffer into the incoming base colour: twice the product
// (src x dst + dst x src) lets the mid-grey of a flat bump image leave the base as it is; the plain
// product darkens it.
void blendModulateByBump() {
    if (gSpecialBlend) {
        rasSetBlend(RAS_BLEND_DST_COLOR, RAS_BLEND_SRC_COLOR, RAS_BLEND_ONE, RAS_BLEND_ZERO);
    } else {
        rasSetBlend(RAS_BLEND_DST_COLOR, RAS_BLEND_ZERO, RAS_BLEND_ONE, RAS_BLEND_ZERO);
    }
}

void bind(int unit, TextureImage& texture) {
    gTextureCaches[unit]->bindTexture(texture);
}

// Draws every shown mesh with the pass's flags, alpha addition and bump depth.
int draw(int flags, float alphaAdd, float bumpDepth) {
    int polygons = 0;
    if (gMeshMask & 1) polygons += drawTorus(gDetail, gDetail, alphaAdd, bumpDepth, flags);
    if (gMeshMask & 2) polygons += drawSphere(gDetail, gDetail, alphaAdd, bumpDepth, flags);
    return polygons;
}

// Vertex alpha on top of texel x light: the specular highlight, added as white.
void colourTexelTimesLightPlusSpecular() {
    rasSetColorStage(RAS_CC_TEXTURE, RAS_CC_VERTEX, RAS_CC_ADD_VERTEX_ALPHA);
}

PassCounts oneUnit() {
    PassCounts counts = {0, 0};
    rasDeclareVertexField(RAS_FIELD_ST1, kScreenVertexSt1Offset, 0);
    rasSetTextureStage(0, RAS_TS_TEXEL);

    if (gRenderMode == 0) {
        bind(0, gBaseTexture);
        blendReplace();
        colourTexelTimesLightPlusSpecular();
        counts.polygons += draw(PASS_BASE, 0.0f, 0.0f);
        counts.passes = 1;
        return counts;
    }

    rasSetColorStage(RAS_CC_TEXTURE, RAS_CC_VERTEX, RAS_CC_ADD_NOTHING);
    if (gRenderMode & MODE_BUMP) {
        // The height map at the plain coordinates, scaled by (127 + E)/255 ...
        const float alphaAdd = gExcessAlpha + 127.0f;
        if (gRenderMode & MODE_ENV) {
            // ... unlit: the base pass brings the lighting.
            rasSetColorStage(RAS_CC_TEXTURE, RAS_CC_ONE, RAS_CC_ADD_NOTHING);
        }
        bind(0, gBumpMaps[gBumpMapIndex]);
        blendScaleByAlpha();
        counts.polygons += draw(PASS_BASE | PASS_BUMP, alphaAdd, 0.0f);
        // ... plus the inverted height map at the coordinates shifted towards the light.
        blendAddScaledByAlpha();
        rasSetTextureStage(0, RAS_TS_ONE_MINUS_TEXEL);
        counts.polygons += draw(PASS_BUMP, alphaAdd, gBumpDepth);
        rasSetTextureStage(0, RAS_TS_TEXEL);
        counts.passes = 2;
    }

    rasSetColorStage(RAS_CC_TEXTURE, RAS_CC_VERTEX, RAS_CC_ADD_NOTHING);
    if (!(gRenderMode & MODE_ENV)) return counts;

    // The chromatic weight splits the picture between the base texture and the environment map: 255
    // - gChromatic for the base (as vertex alpha), gChromatic for the environment map laid over it.
    const float baseWeight = 255.0f - gChromatic;
    if (baseWeight != 0.0f) {
        if (gRenderMode & MODE_BUMP) {
            blendModulateByBump();
        } else {
            blendScaleByAlpha();
        }
        bind(0, gBaseTexture);
        counts.polygons += draw(PASS_BASE | PASS_ENV, baseWeight, 0.0f);
        counts.passes += 1;
    }
    if (gChromatic != 0.0f) {
        blendOver();
        bind(0, gEnvMap);
        counts.polygons += draw(PASS_ENV, gChromatic, 0.0f);
        counts.passes += 1;
    }
    return counts;
}

PassCounts twoUnits() {
    PassCounts counts = {0, 0};
    if (gRenderMode == 0) {
        rasDeclareVertexField(RAS_FIELD_ST1, kScreenVertexSt1Offset, 0);
        bind(0, gBaseTexture);
        rasSetTextureStage(0, RAS_TS_TEXEL);
        colourTexelTimesLightPlusSpecular();
        blendReplace();
        counts.polygons += draw(0, 0.0f, 0.0f);
        counts.passes = 1;
        return counts;
    }

    rasDeclareVertexField(RAS_FIELD_ST1, kScreenVertexSt1Offset, 1);
    if (gRenderMode & MODE_BUMP) {
        // Unit 1 samples the height map at the plain coordinates, unit 0 at the shifted ones; unit
        // 0 subtracts and adds its texel alpha (127) as the mid-grey level.
        bind(0, gBumpMaps[gBumpMapIndex]);
        rasSetTextureStage(0, RAS_TS_UPSTREAM_MINUS_TEXEL_PLUS_ALPHA);
        bind(1, gBumpMaps[gBumpMapIndex]);
        rasSetTextureStage(1, RAS_TS_TEXEL);
        blendReplace();
        if (gRenderMode & MODE_ENV) {
            // Unlit, with the excess alpha as brightness: the next pass brings the light.
            rasSetColorStage(RAS_CC_TEXTURE, RAS_CC_ONE, RAS_CC_ADD_VERTEX_ALPHA);
        } else {
            rasSetColorStage(RAS_CC_TEXTURE, RAS_CC_VERTEX, RAS_CC_ADD_VERTEX_ALPHA);
        }
        counts.polygons += draw(PASS_BUMP, gExcessAlpha, gBumpDepth);
        counts.passes = 1;
    }
    if (!(gRenderMode & MODE_ENV)) return counts;

    // Environment map on unit 0 mixed with the base texture from unit 1; the environment map's
    // texel alpha (255 - gChromatic) is the base texture's weight.
    bind(0, gEnvMap);
    rasSetTextureStage(0, RAS_TS_BLEND_UPSTREAM_BY_ALPHA);
    bind(1, gBaseTexture);
    rasSetTextureStage(1, RAS_TS_TEXEL);
    rasSetColorStage(RAS_CC_TEXTURE, RAS_CC_VERTEX, RAS_CC_ADD_NOTHING);
    if (gRenderMode & MODE_BUMP) {
        blendModulateByBump();
    } else {
        blendReplace();
    }
    counts.polygons += draw(PASS_ENV, 0.0f, 0.0f);
    counts.passes += 1;
    return counts;
}

}  // namespace

PassCounts composePasses() {
    if (gMeshMask & 1) shadeMesh(gDetail, gDetail, 1, gRenderMode == 0);
    if (gMeshMask & 2) shadeMesh(gDetail, gDetail, 0, gRenderMode == 0);
    // Output alpha is the vertex alpha in every pass.
    rasSetAlphaStage(RAS_AC_VERTEX);
    return gNumTmusUsed < 2 ? oneUnit() : twoUnits();
}
