// ras_fast.cpp: spans specialised for the render states the program draws most.
//
// Each specialisation computes exactly what shadePixel computes (same formulas, same
// order of float operations, same helpers), with the choices that are fixed for a whole
// draw state or triangle taken once: which planes exist, how many units sample, point or
// bilinear, per-pixel level choice, replace or blend, and whether q is constant over
// the triangle (then w, the depth code and the mip level are constant too).
#include <array>
#include <climits>
#include <cmath>
#include <utility>

#include "tessra/ras_internal.h"
#include "tessra/ras_pixel.h"

namespace tessra {
namespace {

struct FastKey {
    int tex;       // 0: no texture, 1: unit 0, 2: unit 0 fed by unit 1
    int bilinear;  // every used unit filters the same way
    int mip;       // some used unit picks its level per pixel
    int replace;   // blend ONE, ZERO
};

// Samples one unit with the level already chosen.
template <bool BILINEAR>
inline uint32_t sampleAt(const TexView& t, int index, float s, float tt) {
    float scale = texScale(t);
    return sampleLevel(t, index, fixedFloor(s * scale), fixedFloor(tt * scale), BILINEAR);
}

template <bool BILINEAR, bool MIP>
inline uint32_t sampleFast(const TexView& t, int sPlane, const Plane* planes, float s, float tt,
                           float w, int fixedIndex) {
    if (!t.memory) return 0xFFFFFFFFu;
    int index = fixedIndex;
    if constexpr (MIP) {
        int bil;
        chooseLevel(t, w, s, tt, planes[sPlane].dadx, planes[sPlane].dady, planes[sPlane + 1].dadx,
                    planes[sPlane + 1].dady, planes[kPlaneQ].dadx, planes[kPlaneQ].dady, &index,
                    &bil);
    }
    return sampleAt<BILINEAR>(t, index, s, tt);
}

// The level a unit uses throughout a triangle whose q is constant (derivatives constant).
inline int constantLevel(const TexView& t, const TriSetup& tri, int sPlane, float w, float s,
                         float tt) {
    if (!t.memory || !t.mipmap) return 0;
    int index, bil;
    const Plane* p = tri.plane;
    chooseLevel(t, w, s, tt, p[sPlane].dadx, p[sPlane].dady, p[sPlane + 1].dadx, p[sPlane + 1].dady,
                p[kPlaneQ].dadx, p[kPlaneQ].dady, &index, &bil);
    return index;
}

template <int TEX, bool BILINEAR, bool MIP, bool REPLACE, bool PERSP>
void shadeSpanFast(const TriSetup& tri, const DrawState& ds, int y, int x0, int x1,
                   SpanTarget target) {
    const RenderState& rs = ds.rs;
    const Plane* P = tri.plane;
    const float fx0 = tri.x0;
    float rowQ = planeRow(P[kPlaneQ], tri.y0, y);
    float rowS0 = 0, rowT0 = 0, rowS1 = 0, rowT1 = 0;
    if constexpr (TEX >= 1) {
        rowS0 = planeRow(P[kPlaneS0], tri.y0, y);
        rowT0 = planeRow(P[kPlaneT0], tri.y0, y);
    }
    if constexpr (TEX == 2) {
        rowS1 = planeRow(P[kPlaneS1], tri.y0, y);
        rowT1 = planeRow(P[kPlaneT1], tri.y0, y);
    }
    float rowC[4] = {0, 0, 0, 0};
    const bool color = ds.needColor;
    if (color)
        for (int i = 0; i < 4; i++) rowC[i] = planeRow(P[kPlaneR + i], tri.y0, y);
    const bool depth = ds.needDepth;
    const int depthFunc = rs.depthTest;
    const bool depthWrite = depth && rs.depthWrite;
    const uint8_t* bayer = kBayer[y & 3];
    const bool dither = ds.dither;
    const uint32_t konst = rs.constantColor;
    const int ccKind = ds.ccKind;
    const int stage0 = rs.unit[0].stage, stage1 = rs.unit[1].stage;

    // Constant over the triangle when q is.
    float w = 0;
    uint32_t z = 0;
    int level0 = 0, level1 = 0;
    if constexpr (!PERSP) {
        w = wFromQ(rowQ);
        z = depthFromW(w);
        if constexpr (TEX >= 1)
            level0 = constantLevel(ds.tex[0], tri, kPlaneS0, w,
                                   planeCol(P[kPlaneS0], rowS0, fx0, x0) * w,
                                   planeCol(P[kPlaneT0], rowT0, fx0, x0) * w);
        if constexpr (TEX == 2)
            level1 = constantLevel(ds.tex[1], tri, kPlaneS1, w,
                                   planeCol(P[kPlaneS1], rowS1, fx0, x0) * w,
                                   planeCol(P[kPlaneT1], rowT1, fx0, x0) * w);
    }

    for (int x = x0; x < x1; x++) {
        if constexpr (PERSP) {
            w = wFromQ(planeCol(P[kPlaneQ], rowQ, fx0, x));
            if (depth) z = depthFromW(w);
        }
        if (depth && !compare(depthFunc, z, target.depth[x])) continue;
        uint32_t vert = 0;
        if (color) {
            vert = pack(colorChannel(planeCol(P[kPlaneR], rowC[0], fx0, x)),
                        colorChannel(planeCol(P[kPlaneG], rowC[1], fx0, x)),
                        colorChannel(planeCol(P[kPlaneB], rowC[2], fx0, x)),
                        colorChannel(planeCol(P[kPlaneA], rowC[3], fx0, x)));
        }
        uint32_t tex = 0xFFFFFFFFu;
        if constexpr (TEX >= 1) {
            float s = planeCol(P[kPlaneS0], rowS0, fx0, x) * w;
            float t = planeCol(P[kPlaneT0], rowT0, fx0, x) * w;
            uint32_t t0 = sampleFast < BILINEAR,
                     MIP && PERSP > (ds.tex[0], kPlaneS0, P, s, t, w, level0);
            uint32_t upstream = t0;
            if constexpr (TEX == 2) {
                float s1 = planeCol(P[kPlaneS1], rowS1, fx0, x) * w;
                float t1 = planeCol(P[kPlaneT1], rowT1, fx0, x) * w;
                upstream =
                    textureStage(stage1, sampleFast < BILINEAR,
                                 MIP && PERSP > (ds.tex[1], kPlaneS1, P, s1, t1, w, level1), 0);
            }
            tex = textureStage(stage0, t0, upstream);
        }
        uint32_t c = colorStageKind(ccKind, rs.ccSource, rs.ccScale, rs.ccAdd, tex, vert, konst);
        uint32_t a = alphaStage(rs.acSource, tex, vert, konst);
        if (rs.alphaTest != RAS_CMP_ALWAYS && !compare(rs.alphaTest, a, (uint32_t)rs.alphaRef))
            continue;
        if constexpr (!REPLACE)
            c = blend(rs.blendSrc, rs.blendDst, c, a, expand565(target.color[x]));
        target.color[x] = pack565(c, dither ? bayer[x & 3] * 16u + 7u : 127u);
        if (depthWrite) target.depth[x] = (uint16_t)z;
    }
}

// Unit 0 alone on a row along which t is constant (q constant too): the two texel rows
// and the row fraction are fixed for the span, and each texel column's vertical blend is
// made once and reused while the pixels step through that column. Same values as
// sampleLevel: the filter is separable and rounds in the same order.
template <bool BILINEAR, bool REPLACE>
void shadeSpanRow(const TriSetup& tri, const DrawState& ds, int y, int x0, int x1,
                  SpanTarget target) {
    const RenderState& rs = ds.rs;
    const Plane* P = tri.plane;
    const float fx0 = tri.x0;
    const TexView& tv = ds.tex[0];
    float w = wFromQ(planeRow(P[kPlaneQ], tri.y0, y));
    uint32_t z = depthFromW(w);
    float rowS = planeRow(P[kPlaneS0], tri.y0, y), rowT = planeRow(P[kPlaneT0], tri.y0, y);
    float t = planeCol(P[kPlaneT0], rowT, fx0, x0) * w;  // the same at every x
    const float scale = texScale(tv);
    int index = constantLevel(tv, tri, kPlaneS0, w, planeCol(P[kPlaneS0], rowS, fx0, x0) * w, t);
    const LevelInfo& l = tv.level[index];
    int32_t v = fixedFloor(t * scale) >> index;
    uint32_t fv = 0;
    int ty0, ty1 = 0;
    if constexpr (BILINEAR) {
        v -= 128;
        fv = (uint32_t)v & 255;
        ty0 = addressTexel(v >> 8, l.lh, tv.wrapT);
        ty1 = addressTexel((v >> 8) + 1, l.lh, tv.wrapT);
    } else {
        ty0 = addressTexel(v >> 8, l.lh, tv.wrapT);
    }
    float rowC[4] = {0, 0, 0, 0};
    const bool color = ds.needColor;
    if (color)
        for (int i = 0; i < 4; i++) rowC[i] = planeRow(P[kPlaneR + i], tri.y0, y);
    const bool depth = ds.needDepth;
    const int depthFunc = rs.depthTest;
    const bool depthWrite = depth && rs.depthWrite;
    const uint8_t* bayer = kBayer[y & 3];
    const bool dither = ds.dither;
    const uint32_t konst = rs.constantColor;
    const int ccKind = ds.ccKind;
    const int stage0 = rs.unit[0].stage;
    const int wrapS = tv.wrapS, lw = l.lw;
    int cachedX = INT32_MIN;
    uint32_t left = 0, right = 0;
    for (int x = x0; x < x1; x++) {
        if (depth && !compare(depthFunc, z, target.depth[x])) continue;
        uint32_t vert = 0;
        if (color) {
            vert = pack(colorChannel(planeCol(P[kPlaneR], rowC[0], fx0, x)),
                        colorChannel(planeCol(P[kPlaneG], rowC[1], fx0, x)),
                        colorChannel(planeCol(P[kPlaneB], rowC[2], fx0, x)),
                        colorChannel(planeCol(P[kPlaneA], rowC[3], fx0, x)));
        }
        float s = planeCol(P[kPlaneS0], rowS, fx0, x) * w;
        int32_t u = fixedFloor(s * scale) >> index;
        uint32_t texel;
        if constexpr (BILINEAR) {
            u -= 128;
            int xi = u >> 8;
            if (xi != cachedX) {
                int c0 = addressTexel(xi, lw, wrapS), c1 = addressTexel(xi + 1, lw, wrapS);
                left = lerpPacked(fetchTexel(tv, l, c0, ty0), fetchTexel(tv, l, c0, ty1), fv);
                right = lerpPacked(fetchTexel(tv, l, c1, ty0), fetchTexel(tv, l, c1, ty1), fv);
                cachedX = xi;
            }
            texel = lerpPacked(left, right, (uint32_t)u & 255);
        } else {
            texel = fetchTexel(tv, l, addressTexel(u >> 8, lw, wrapS), ty0);
        }
        uint32_t tex = textureStage(stage0, texel, texel);
        uint32_t c = colorStageKind(ccKind, rs.ccSource, rs.ccScale, rs.ccAdd, tex, vert, konst);
        uint32_t a = alphaStage(rs.acSource, tex, vert, konst);
        if (rs.alphaTest != RAS_CMP_ALWAYS && !compare(rs.alphaTest, a, (uint32_t)rs.alphaRef))
            continue;
        if constexpr (!REPLACE)
            c = blend(rs.blendSrc, rs.blendDst, c, a, expand565(target.color[x]));
        target.color[x] = pack565(c, dither ? bayer[x & 3] * 16u + 7u : 127u);
        if (depthWrite) target.depth[x] = (uint16_t)z;
    }
}

// Table index: tex (3) x bilinear (2) x mip (2) x replace (2) x persp (2).
constexpr int kFastCount = 3 * 2 * 2 * 2 * 2;

template <int I>
constexpr SpanFn entry() {
    constexpr int persp = I & 1, replace = (I >> 1) & 1, mip = (I >> 2) & 1, bil = (I >> 3) & 1,
                  tex = I >> 4;
    return shadeSpanFast<tex, bil != 0, mip != 0, replace != 0, persp != 0>;
}

template <int... I>
constexpr auto makeTable(std::integer_sequence<int, I...>) {
    return std::array<SpanFn, sizeof...(I)>{entry<I>()...};
}

const auto kFastTable = makeTable(std::make_integer_sequence<int, kFastCount>{});

}  // namespace

// -1 when the state needs the generic path: units that filter differently or switch
// filters between magnification and minification.
int classifyFastPath(const DrawState& ds) {
    int tex = ds.needTexture ? (ds.needUnit1 ? 2 : 1) : 0;
    int bil = 0, mip = 0;
    for (int u = 0; u < tex; u++) {
        const TexView& t = ds.tex[u];
        if (!t.memory) continue;
        if (t.filterMin != t.filterMag) return -1;
        int b = t.filterMag;
        if (u == 1 && ds.tex[0].memory && b != bil) return -1;
        bil = b;
        mip |= t.mipmap;
    }
    int replace = ds.rs.blendSrc == RAS_BLEND_ONE && ds.rs.blendDst == RAS_BLEND_ZERO;
    return (((tex * 2 + bil) * 2 + mip) * 2 + replace) * 2;
}

SpanFn chooseSpan(const DrawState& ds, const TriSetup& t) {
    if (ds.fastPath < 0) return shadeSpanGeneric;
    // q constant over the triangle (a screen-aligned or far-plane quad): w is constant.
    // Only for sane magnitudes, where the generic path's products stay finite as well.
    const Plane& q = t.plane[kPlaneQ];
    bool affine = q.dadx == 0.0f && q.dady == 0.0f && q.a0 > 1e-20f;
    if (affine) {
        for (int p = kPlaneS0; p <= kPlaneT1; p++) {
            const Plane& pl = t.plane[p];
            if (!(std::fabs(pl.a0) + (std::fabs(pl.dadx) + std::fabs(pl.dady)) * 65536.0f < 1e12f))
                affine = false;
        }
    }
    if (affine && !ds.needUnit1 && ds.needTexture && ds.tex[0].memory &&
        t.plane[kPlaneT0].dadx == 0.0f) {
        bool bil = ds.tex[0].filterMag, replace = (ds.fastPath >> 1) & 1;
        if (bil) return replace ? shadeSpanRow<true, true> : shadeSpanRow<true, false>;
        return replace ? shadeSpanRow<false, true> : shadeSpanRow<false, false>;
    }
    return kFastTable[ds.fastPath + (affine ? 0 : 1)];
}

}  // namespace tessra
