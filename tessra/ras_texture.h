// ras_texture.h: texel expansion, level choice and point/bilinear sampling of one unit.
#pragma once

#include <cstdint>
#include <cstring>

#include "tessra/ras_internal.h"

namespace tessra {

// Texels expand to 0xAABBGGRR with 8 bits per channel: 5:6:5 and 4:4:4:4 by bit
// replication (so 0 stays 0 and the largest value becomes 255), alpha-intensity as
// (i, i, i, a), alpha 8 as white with that alpha. Tables for the 16-bit formats.
extern uint32_t gExpand565[65536];
extern uint32_t gExpand4444[65536];
extern uint32_t gExpand88[65536];
void textureTablesInit();

RAS_INLINE uint32_t fetchTexel(const TexView& t, const LevelInfo& l, int x, int y) {
    uint32_t index = ((uint32_t)y << l.lw) + (uint32_t)x;
    const uint8_t* p = t.memory + l.offset;
    if (t.format == RAS_TEXFMT_ALPHA_8) return 0x00FFFFFFu | ((uint32_t)p[index] << 24);
    uint16_t v;
    std::memcpy(&v, p + 2 * index, 2);
    switch (t.format) {
        case RAS_TEXFMT_RGB_565:
            return gExpand565[v];
        case RAS_TEXFMT_ARGB_4444:
            return gExpand4444[v];
        default:
            return gExpand88[v];
    }
}

// Texel index along one axis: wrap repeats a power-of-two side, clamp holds the edge.
RAS_INLINE int addressTexel(int i, int log2Size, int mode) {
    int size = 1 << log2Size;
    if (mode == RAS_CLAMP) return i < 0 ? 0 : (i >= size ? size - 1 : i);
    return i & (size - 1);
}

// One channel step of the bilinear filter: (a (256 - f) + b f + 128) / 256 on every
// byte of two packed texels at once. The filter is separable: first between the two
// rows (fraction fv), then between the two columns (fraction fu), rounding each time.
RAS_INLINE uint32_t lerpPacked(uint32_t a, uint32_t b, uint32_t f) {
    uint64_t sa = (a & 0x00FF00FFu) | ((uint64_t)(a & 0xFF00FF00u) << 24);
    uint64_t sb = (b & 0x00FF00FFu) | ((uint64_t)(b & 0xFF00FF00u) << 24);
    uint64_t r = (sa * (256 - f) + sb * f + 0x0080008000800080ull) >> 8;
    r &= 0x00FF00FF00FF00FFull;
    return (uint32_t)(r | (r >> 24));
}

// Mip level (0 = largest) for the derivatives of the texel coordinates of level 0:
// rho^2 = max(|d/dx|^2, |d/dy|^2), lod = log2(rho) + bias, and the nearest level is
// ceil(lod + 0.5) - 1 (a lod of exactly 0.5 keeps the larger level). Computed exactly
// from the exponent of rho^2 4^(bias + 0.5).
RAS_INLINE int mipIndex(float rho2, float lodScale, int numLevels) {
    float r = rho2 * lodScale;
    if (!(r > 0.0f)) return 0;
    uint32_t bits;
    std::memcpy(&bits, &r, 4);
    int e = (int)((bits >> 23) & 0xFF);
    if (e == 0) return 0;  // tiny: the largest level
    if (e == 0xFF) return numLevels - 1;
    int ceilLog = e - 127 + ((bits & 0x7FFFFF) != 0 ? 1 : 0);  // ceil(log2 r)
    int d = ((ceilLog + 1) >> 1) - 1;                          // ceil(log2(r) / 2) - 1
    return d < 0 ? 0 : (d >= numLevels ? numLevels - 1 : d);
}

// Samples level `index` at fixed-point coordinates of level 0 (8 fractional bits per
// texel of level 0): u0 = floor(s x 2^largest), v0 likewise from t.
RAS_INLINE uint32_t sampleLevel(const TexView& t, int index, int32_t u0, int32_t v0, int bilinear) {
    const LevelInfo& l = t.level[index];
    int32_t u = u0 >> index, v = v0 >> index;
    if (!bilinear) {
        return fetchTexel(t, l, addressTexel(u >> 8, l.lw, t.wrapS),
                          addressTexel(v >> 8, l.lh, t.wrapT));
    }
    u -= 128;  // texel centres lie at half-texel positions
    v -= 128;
    uint32_t fu = (uint32_t)u & 255, fv = (uint32_t)v & 255;
    int x0 = addressTexel(u >> 8, l.lw, t.wrapS), x1 = addressTexel((u >> 8) + 1, l.lw, t.wrapS);
    int y0 = addressTexel(v >> 8, l.lh, t.wrapT), y1 = addressTexel((v >> 8) + 1, l.lh, t.wrapT);
    uint32_t left = lerpPacked(fetchTexel(t, l, x0, y0), fetchTexel(t, l, x0, y1), fv);
    uint32_t right = lerpPacked(fetchTexel(t, l, x1, y0), fetchTexel(t, l, x1, y1), fv);
    return lerpPacked(left, right, fu);
}

}  // namespace tessra
