// ras_pixel.h: one pixel through the whole pipeline: the definition every fast path meets.
#pragma once

#include <algorithm>
#include <cstdint>

#include "tessra/ras_blend.h"
#include "tessra/ras_combine.h"
#include "tessra/ras_internal.h"
#include "tessra/ras_interp.h"
#include "tessra/ras_texture.h"

namespace tessra {

// A pixel's interpolated inputs: plane values and the screen gradients of q, s/w, t/w.
struct PixelIn {
    float v[kNumPlanes];
    float dx[kNumPlanes];
    float dy[kNumPlanes];
};

// Texel coordinates in fixed point of level 0 (8 fractional bits): floor(s 2^largest).
// 256 units span the longer side, so both axes share the scale.
RAS_INLINE float texScale(const TexView& t) {
    return (float)(1 << t.largest);
}

// Texel derivatives and the level and filter they choose. s = S / Q with S = s/w and
// Q = q interpolated linearly, so ds/dx = w (dS/dx - s dQ/dx).
RAS_INLINE void chooseLevel(const TexView& t, float w, float s, float tt, float dSdx, float dSdy,
                            float dTdx, float dTdy, float dQdx, float dQdy, int* index,
                            int* bilinear) {
    float k = texScale(t) * (1.0f / 256.0f);
    float sx = w * (dSdx - s * dQdx) * k, sy = w * (dSdy - s * dQdy) * k;
    float tx = w * (dTdx - tt * dQdx) * k, ty = w * (dTdy - tt * dQdy) * k;
    float rx = sx * sx + tx * tx, ry = sy * sy + ty * ty;
    float rho2 = rx > ry ? rx : ry;
    *index = t.mipmap ? mipIndex(rho2, t.lodScale, t.numLevels) : 0;
    // Minified when lod = log2(rho) + bias > 0, i.e. rho^2 4^(bias + 0.5) > 2.
    *bilinear = rho2 * t.lodScale > 2.0f ? t.filterMin : t.filterMag;
}

RAS_INLINE uint32_t sampleUnit(const TexView& t, int sPlane, const PixelIn& in, float w) {
    if (!t.memory) return 0xFFFFFFFFu;  // nothing bound: opaque white
    int tPlane = sPlane + 1;
    float s = in.v[sPlane] * w, tt = in.v[tPlane] * w;
    float scale = texScale(t);
    int32_t u0 = fixedFloor(s * scale), v0 = fixedFloor(tt * scale);
    int index = 0, bilinear = t.filterMag;
    if (t.mipmap || t.filterMin != t.filterMag) {
        chooseLevel(t, w, s, tt, in.dx[sPlane], in.dy[sPlane], in.dx[tPlane], in.dy[tPlane],
                    in.dx[kPlaneQ], in.dy[kPlaneQ], &index, &bilinear);
    }
    return sampleLevel(t, index, u0, v0, bilinear);
}

// The level a unit uses throughout a triangle whose q is constant (derivatives constant).
RAS_INLINE int constantLevel(const TexView& t, const TriSetup& tri, int sPlane, float w, float s,
                             float tt) {
    if (!t.memory || !t.mipmap) return 0;
    int index, bil;
    const Plane* p = tri.plane;
    chooseLevel(t, w, s, tt, p[sPlane].dadx, p[sPlane].dady, p[sPlane + 1].dadx, p[sPlane + 1].dady,
                p[kPlaneQ].dadx, p[kPlaneQ].dady, &index, &bil);
    return index;
}

// One row of unit 0 on a triangle of constant q along whose rows t is constant (the
// column-cached spans): the texel columns [lo, lo + count) that the pixels x in
// [xFirst, xLast] read (columns are monotonic in x), the texel rows ty0 and ty1 (ty1 for
// bilinear filtering) and the fraction between them. Values of sampleLevel's.
struct CachedRow {
    int lo, count;
    int ty0, ty1;
    uint32_t fv;
};
template <bool BILINEAR>
RAS_INLINE CachedRow cachedRow(const TexView& tv, const TriSetup& tri, int index, float w,
                               float rowS, float t, int xFirst, int xLast) {
    const LevelInfo& l = tv.level[index];
    const float scale = texScale(tv);
    auto column = [&](int x) {
        int32_t u = fixedFloor(planeCol(tri.plane[kPlaneS0], rowS, tri.x0, x) * w * scale) >> index;
        return BILINEAR ? (u - 128) >> 8 : u >> 8;
    };
    int ca = column(xFirst), cb = column(xLast);
    CachedRow r;
    r.lo = ca < cb ? ca : cb;
    r.count = (ca < cb ? cb : ca) - r.lo + (BILINEAR ? 2 : 1);
    int32_t v = fixedFloor(t * scale) >> index;
    r.fv = 0;
    r.ty1 = 0;
    if constexpr (BILINEAR) {
        v -= 128;  // texel centres lie at half-texel positions
        r.fv = (uint32_t)v & 255;
        r.ty1 = addressTexel((v >> 8) + 1, l.lh, tv.wrapT);
    }
    r.ty0 = addressTexel(v >> 8, l.lh, tv.wrapT);
    return r;
}

// The whole pipeline for pixel (x, y): depth test, texture units, stages, alpha test,
// blending, dither, writes.
RAS_INLINE void shadePixel(const DrawState& ds, int x, int y, const PixelIn& in, uint16_t* color,
                           uint16_t* depth) {
    const RenderState& rs = ds.rs;
    float w = wFromQ(in.v[kPlaneQ]);
    uint32_t z = 0;
    if (ds.needDepth) {
        z = depthFromW(w);
        if (!compare(rs.depthTest, z, *depth)) return;
    }
    uint32_t vert = 0;
    if (ds.needColor) {
        vert = pack(colorChannel(in.v[kPlaneR]), colorChannel(in.v[kPlaneG]),
                    colorChannel(in.v[kPlaneB]), colorChannel(in.v[kPlaneA]));
    }
    uint32_t tex = 0xFFFFFFFFu;
    if (ds.needTexture) {
        uint32_t t0 = sampleUnit(ds.tex[0], kPlaneS0, in, w);
        uint32_t upstream = t0;  // a one-unit board: the unit's own texel
        if (ds.needUnit1) {
            // Nothing flows into unit 1: its upstream is transparent black.
            upstream = textureStage(rs.unit[1].stage, sampleUnit(ds.tex[1], kPlaneS1, in, w), 0);
        }
        tex = textureStage(rs.unit[0].stage, t0, upstream);
    }
    uint32_t k = rs.constantColor;
    uint32_t c = colorStage(rs.ccSource, rs.ccScale, rs.ccAdd, tex, vert, k);
    uint32_t a = alphaStage(rs.acSource, tex, vert, k);
    if (!compare(rs.alphaTest, a, (uint32_t)rs.alphaRef)) return;
    if (!(rs.blendSrc == RAS_BLEND_ONE && rs.blendDst == RAS_BLEND_ZERO))
        c = blend(rs.blendSrc, rs.blendDst, c, a, expand565(*color));
    *color = pack565(c, ditherThreshold(x, y, ds.dither));
    if (ds.needDepth && rs.depthWrite) *depth = (uint16_t)z;
}

}  // namespace tessra
