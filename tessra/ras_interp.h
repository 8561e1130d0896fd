// ras_interp.h: attribute planes, perspective division and the depth code of a pixel.
#pragma once

#include <cstdint>
#include <cstring>

#include "tessra/ras_internal.h"

namespace tessra {

// A plane's value at the start of row y (pixel centre y + 0.5) and then at column x.
// Every path evaluates planes exactly like this, so a pixel's value depends on the
// pixel and the primitive only (not on tiles, spans or thread counts).
RAS_INLINE float planeRow(const Plane& p, float y0, int y) {
    return p.a0 + p.dady * ((float)y + 0.5f - y0);
}
RAS_INLINE float planeCol(const Plane& p, float row, float x0, int x) {
    return row + p.dadx * ((float)x + 0.5f - x0);
}

// w from the interpolated q. q <= 0 (or not a number) means "infinitely far".
RAS_INLINE float wFromQ(float q) {
    return q > 0.0f ? 1.0f / q : 3.0e38f;
}

// Depth code of w: a float-like 16-bit number with a 4-bit exponent and a 12-bit
// mantissa of v = 8 w. w below 1/8 is coded linearly (v x 4096); from 1/8 up each octave
// of w gets 4096 codes; v >= 32768 (w >= 4096) is 0xFFFF, the far plane. Monotonic in w;
// objects at w 0.4 to 3.6 get steps of 1/4096 of w (relative).
RAS_INLINE uint32_t depthFromW(float w) {
    float v = w * 8.0f;
    if (!(v < 32768.0f)) return 0xFFFF;
    if (!(v >= 1.0f)) return v > 0.0f ? (uint32_t)(v * 4096.0f) : 0u;
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return ((bits - 0x3F800000u) >> 11) + 4096u;
}

// Floats to fixed point for texture addressing: clamped first so that no conversion
// overflows (coordinates beyond +-2^22 units are meaningless on a 256-texel texture).
RAS_INLINE int32_t fixedFloor(float v) {
    if (!(v > -4194304.0f)) v = -4194304.0f;
    if (!(v < 4194304.0f)) v = 4194304.0f;
    int32_t i = (int32_t)v;
    return i - ((float)i > v ? 1 : 0);
}

// Vertex colour channel from its plane: rounded to the nearest integer, limited to 0..255.
RAS_INLINE int32_t colorChannel(float v) {
    if (!(v > 0.0f)) return 0;
    if (!(v < 255.0f)) return 255;
    return (int32_t)(v + 0.5f);
}

RAS_INLINE bool compare(int func, uint32_t value, uint32_t ref) {
    switch (func) {
        case RAS_CMP_NEVER:
            return false;
        case RAS_CMP_LESS:
            return value < ref;
        case RAS_CMP_EQUAL:
            return value == ref;
        case RAS_CMP_LEQUAL:
            return value <= ref;
        case RAS_CMP_GREATER:
            return value > ref;
        case RAS_CMP_NOTEQUAL:
            return value != ref;
        case RAS_CMP_GEQUAL:
            return value >= ref;
        default:
            return true;
    }
}

}  // namespace tessra
