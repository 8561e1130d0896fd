// ras_combine.h: texture stages, colour stage and alpha stage on 8-bit channels.
#pragma once

#include <cstdint>

#include "tessra/ras_internal.h"
#include "tessra/tessra.h"

namespace tessra {

// x y / 255, rounded to the nearest integer (exact for 0..255 operands).
RAS_INLINE uint32_t mul255(uint32_t x, uint32_t y) {
    uint32_t t = x * y + 128;
    return (t + (t >> 8)) >> 8;
}
RAS_INLINE uint32_t clamp255(int32_t v) {
    return v < 0 ? 0u : (v > 255 ? 255u : (uint32_t)v);
}

RAS_INLINE uint32_t chan(uint32_t c, int i) {
    return (c >> (8 * i)) & 0xFF;
}
RAS_INLINE uint32_t pack(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    return r | (g << 8) | (b << 16) | (a << 24);
}

// One unit's texture stage: texel t (this unit), upstream u (what flows in from the unit
// above). Results are limited to 0..255; the output alpha is always the texel's alpha.
//   TEXEL                    c = t
//   ONE_MINUS_TEXEL          c = 255 - t
//   UPSTREAM_MINUS_TEXEL...  c = u - t + t.alpha
//   BLEND_UPSTREAM_BY_ALPHA  c = (u - t) t.alpha / 255 + t = (u a + t (255 - a)) / 255,
//                            rounded to the nearest integer
RAS_INLINE uint32_t textureStage(int mode, uint32_t t, uint32_t u) {
    uint32_t a = t >> 24;
    switch (mode) {
        case RAS_TS_ONE_MINUS_TEXEL:
            return (~t & 0x00FFFFFFu) | (t & 0xFF000000u);
        case RAS_TS_UPSTREAM_MINUS_TEXEL_PLUS_ALPHA: {
            uint32_t r = clamp255((int32_t)chan(u, 0) - (int32_t)chan(t, 0) + (int32_t)a);
            uint32_t g = clamp255((int32_t)chan(u, 1) - (int32_t)chan(t, 1) + (int32_t)a);
            uint32_t b = clamp255((int32_t)chan(u, 2) - (int32_t)chan(t, 2) + (int32_t)a);
            return pack(r, g, b, a);
        }
        case RAS_TS_BLEND_UPSTREAM_BY_ALPHA: {
            uint32_t r = (chan(u, 0) * a + chan(t, 0) * (255 - a) + 127) / 255;
            uint32_t g = (chan(u, 1) * a + chan(t, 1) * (255 - a) + 127) / 255;
            uint32_t b = (chan(u, 2) * a + chan(t, 2) * (255 - a) + 127) / 255;
            return pack(r, g, b, a);
        }
        default:
            return t;
    }
}

// A colour-stage input: texture, vertex or constant colour, else white (the factor 1).
// The vector spans have their own over their lane registers (ras_combine_lanes.h).
RAS_INLINE uint32_t ccSelect(int which, uint32_t tex, uint32_t vert, uint32_t konst) {
    switch (which) {
        case RAS_CC_TEXTURE:
            return tex;
        case RAS_CC_VERTEX:
            return vert;
        case RAS_CC_CONSTANT:
            return konst;
        default:
            return 0xFFFFFFFFu;
    }
}

// Colour stage: source x scale (each x y / 255 rounded), plus the vertex alpha in every
// channel when asked, limited to 255. Returns the colour in the low 24 bits.
RAS_INLINE uint32_t colorStage(int source, int scale, int add, uint32_t tex, uint32_t vert,
                               uint32_t konst) {
    uint32_t s = ccSelect(source, tex, vert, konst);
    uint32_t m = ccSelect(scale, tex, vert, konst);
    uint32_t plus = add == RAS_CC_ADD_VERTEX_ALPHA ? vert >> 24 : 0;
    uint32_t r = mul255(chan(s, 0), chan(m, 0)) + plus;
    uint32_t g = mul255(chan(s, 1), chan(m, 1)) + plus;
    uint32_t b = mul255(chan(s, 2), chan(m, 2)) + plus;
    return pack(r > 255 ? 255 : r, g > 255 ? 255 : g, b > 255 ? 255 : b, 0);
}

RAS_INLINE uint32_t alphaStage(int source, uint32_t tex, uint32_t vert, uint32_t konst) {
    switch (source) {
        case RAS_AC_TEXTURE:
            return tex >> 24;
        case RAS_AC_CONSTANT:
            return konst >> 24;
        default:
            return vert >> 24;
    }
}

}  // namespace tessra
