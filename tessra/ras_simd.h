// ras_simd.h: the pixel stages of ras_pixel.h on four pixels at once, with SSE2.
//
// SSE2 is part of every x86-64 processor, so these need no run-time dispatch. Each helper
// computes, lane by lane, exactly what its scalar counterpart computes: the same float
// operations in the same order (no fused multiply-adds, IEEE division, truncating
// conversions), and integer formulas that never overflow their 16- or 32-bit lanes. The
// comments name the scalar function each one mirrors.
#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "tessra/ras_internal.h"
#include "tessra/tessra.h"

namespace tessra {
namespace simd {

using namespace sse2;

using F4 = __m128;
using I4 = __m128i;

RAS_INLINE I4 select(I4 mask, I4 a, I4 b) {
    return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}
RAS_INLINE F4 selectf(F4 mask, F4 a, F4 b) {
    return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}
RAS_INLINE I4 lanes0123() {
    return _mm_set_epi32(3, 2, 1, 0);
}

// (float)x + 0.5f - x0 for the four pixels x .. x + 3 (planeCol's offset).
RAS_INLINE F4 columnOffset(int x, float x0) {
    F4 fx = _mm_cvtepi32_ps(_mm_add_epi32(splat(x), lanes0123()));
    return _mm_sub_ps(_mm_add_ps(fx, _mm_set1_ps(0.5f)), _mm_set1_ps(x0));
}
// planeCol: row + dadx * offset.
RAS_INLINE F4 plane(float row, float dadx, F4 offset) {
    return _mm_add_ps(_mm_set1_ps(row), _mm_mul_ps(_mm_set1_ps(dadx), offset));
}

// wFromQ: q > 0 ? 1 / q : 3e38.
RAS_INLINE F4 wFromQ(F4 q) {
    F4 positive = _mm_cmpgt_ps(q, _mm_setzero_ps());
    return selectf(positive, _mm_div_ps(_mm_set1_ps(1.0f), q), _mm_set1_ps(3.0e38f));
}

// depthFromW, in 32-bit lanes.
RAS_INLINE I4 depthFromW(F4 w) {
    F4 v = _mm_mul_ps(w, _mm_set1_ps(8.0f));
    F4 nearer = _mm_cmplt_ps(v, _mm_set1_ps(32768.0f));  // not a number: the far code
    F4 octaves = _mm_cmpge_ps(v, _mm_set1_ps(1.0f));
    I4 bits = _mm_castps_si128(v);
    I4 log = _mm_add_epi32(_mm_srli_epi32(_mm_sub_epi32(bits, splat(0x3F800000)), 11), splat(4096));
    I4 lin = _mm_cvttps_epi32(_mm_mul_ps(v, _mm_set1_ps(4096.0f)));
    lin = _mm_and_si128(lin, _mm_castps_si128(_mm_cmpgt_ps(v, _mm_setzero_ps())));
    I4 code = select(_mm_castps_si128(octaves), log, lin);
    return select(_mm_castps_si128(nearer), code, splat(0xFFFF));
}

// fixedFloor: clamp to +-2^22 (a value that is not a number becomes -2^22), then floor.
RAS_INLINE I4 fixedFloor(F4 v) {
    v = _mm_max_ps(v, _mm_set1_ps(-4194304.0f));  // v > lo ? v : lo
    v = _mm_min_ps(v, _mm_set1_ps(4194304.0f));   // v < hi ? v : hi
    I4 i = _mm_cvttps_epi32(v);
    return _mm_add_epi32(i, _mm_castps_si128(_mm_cmpgt_ps(_mm_cvtepi32_ps(i), v)));
}

// colorChannel: 0 unless v > 0, 255 unless v < 255, else (int)(v + 0.5f).
RAS_INLINE I4 colorChannel(F4 v) {
    v = _mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(255.0f));
    return _mm_cvttps_epi32(_mm_add_ps(v, _mm_set1_ps(0.5f)));
}

// Signed 32-bit maximum and minimum (SSE2 has no pmaxsd).
RAS_INLINE I4 max32(I4 a, I4 b) {
    return select(_mm_cmpgt_epi32(a, b), a, b);
}
RAS_INLINE I4 min32(I4 a, I4 b) {
    return select(_mm_cmplt_epi32(a, b), a, b);
}

// mipIndex on rho^2.
RAS_INLINE I4 mipIndex(F4 rho2, float lodScale, int numLevels) {
    F4 r = _mm_mul_ps(rho2, _mm_set1_ps(lodScale));
    I4 positive = _mm_castps_si128(_mm_cmpgt_ps(r, _mm_setzero_ps()));
    I4 bits = _mm_castps_si128(r);
    I4 e = _mm_and_si128(_mm_srli_epi32(bits, 23), splat(0xFF));
    I4 fraction = _mm_and_si128(bits, splat(0x7FFFFF));
    // ceil(log2 r) = e - 127 + (fraction != 0)
    I4 exact = _mm_cmpeq_epi32(fraction, _mm_setzero_si128());
    I4 ceilLog = _mm_sub_epi32(_mm_sub_epi32(e, splat(127)), _mm_andnot_si128(exact, splat(-1)));
    I4 d = _mm_sub_epi32(_mm_srai_epi32(_mm_add_epi32(ceilLog, splat(1)), 1), splat(1));
    I4 top = splat(numLevels - 1);
    d = min32(max32(d, _mm_setzero_si128()), top);
    d = select(_mm_cmpeq_epi32(e, splat(0xFF)), top, d);
    I4 zero = _mm_or_si128(_mm_cmpeq_epi32(e, _mm_setzero_si128()),
                           _mm_andnot_si128(positive, splat(-1)));
    return _mm_andnot_si128(zero, d);
}

// chooseLevel's rho^2 from s, t, w and the plane gradients (broadcast once per span).
struct RhoPlanes {
    F4 k, dSdx, dSdy, dTdx, dTdy, dQdx, dQdy;
};
RAS_INLINE F4 rhoSquared(const RhoPlanes& g, F4 w, F4 s, F4 t) {
    F4 sx = _mm_mul_ps(_mm_mul_ps(w, _mm_sub_ps(g.dSdx, _mm_mul_ps(s, g.dQdx))), g.k);
    F4 sy = _mm_mul_ps(_mm_mul_ps(w, _mm_sub_ps(g.dSdy, _mm_mul_ps(s, g.dQdy))), g.k);
    F4 tx = _mm_mul_ps(_mm_mul_ps(w, _mm_sub_ps(g.dTdx, _mm_mul_ps(t, g.dQdx))), g.k);
    F4 ty = _mm_mul_ps(_mm_mul_ps(w, _mm_sub_ps(g.dTdy, _mm_mul_ps(t, g.dQdy))), g.k);
    F4 rx = _mm_add_ps(_mm_mul_ps(sx, sx), _mm_mul_ps(tx, tx));
    F4 ry = _mm_add_ps(_mm_mul_ps(sy, sy), _mm_mul_ps(ty, ty));
    return _mm_max_ps(rx, ry);  // rx > ry ? rx : ry
}

// addressTexel on four texel indices of one level: wrap repeats, clamp holds the edge.
RAS_INLINE I4 addressTexels(I4 i, int log2Size, int mode) {
    I4 top = splat((1 << log2Size) - 1);
    if (mode == RAS_CLAMP) return max32(min32(i, top), _mm_setzero_si128());
    return _mm_and_si128(i, top);
}

// fetchTexel's expansion of raw texels (one per 32-bit lane) to 0xAABBGGRR.
RAS_INLINE I4 expandTexels(I4 v, int format) {
    switch (format) {
        case RAS_TEXFMT_ALPHA_8:
            return _mm_or_si128(_mm_slli_epi32(v, 24), splat(0x00FFFFFF));
        case RAS_TEXFMT_RGB_565: {
            I4 r = _mm_srli_epi32(v, 11);
            I4 g = _mm_and_si128(_mm_srli_epi32(v, 5), splat(63));
            I4 b = _mm_and_si128(v, splat(31));
            r = _mm_or_si128(_mm_slli_epi32(r, 3), _mm_srli_epi32(r, 2));
            g = _mm_or_si128(_mm_slli_epi32(g, 2), _mm_srli_epi32(g, 4));
            b = _mm_or_si128(_mm_slli_epi32(b, 3), _mm_srli_epi32(b, 2));
            return _mm_or_si128(_mm_or_si128(r, _mm_slli_epi32(g, 8)),
                                _mm_or_si128(_mm_slli_epi32(b, 16), splat((int32_t)0xFF000000u)));
        }
        case RAS_TEXFMT_ARGB_4444: {
            // Nibbles a r g b to bytes r g b a, each x 17.
            I4 a = _mm_srli_epi32(v, 12);
            I4 r = _mm_and_si128(_mm_srli_epi32(v, 8), splat(15));
            I4 g = _mm_and_si128(_mm_srli_epi32(v, 4), splat(15));
            I4 b = _mm_and_si128(v, splat(15));
            I4 p = _mm_or_si128(_mm_or_si128(r, _mm_slli_epi32(g, 8)),
                                _mm_or_si128(_mm_slli_epi32(b, 16), _mm_slli_epi32(a, 24)));
            return _mm_or_si128(p, _mm_slli_epi32(p, 4));
        }
        default: {
            I4 i = _mm_and_si128(v, splat(0xFF));
            I4 a = _mm_srli_epi32(v, 8);
            I4 ii = _mm_or_si128(i, _mm_slli_epi32(i, 8));
            return _mm_or_si128(_mm_or_si128(ii, _mm_slli_epi32(i, 16)), _mm_slli_epi32(a, 24));
        }
    }
}

// The same expansion for eight raw texels in 16-bit lanes: lanes 0-3 come out in lo,
// lanes 4-7 in hi, each as four 0xAABBGGRR values. Bit replication as multiplication:
// (r << 3) | (r >> 2) = (r x 33) >> 2 for 5 bits, (g << 2) | (g >> 4) = (g x 65) >> 4 for
// 6 bits, n x 17 for 4 bits.
RAS_INLINE void expandTexels8(I4 v, int format, I4& lo, I4& hi) {
    I4 first, second;  // 16-bit lanes holding the low and the high two bytes of each texel
    switch (format) {
        case RAS_TEXFMT_ALPHA_8:
            first = _mm_set1_epi16(-1);
            second = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_set1_epi16(0xFF));
            break;
        case RAS_TEXFMT_RGB_565: {
            I4 r = _mm_srli_epi16(_mm_mullo_epi16(_mm_srli_epi16(v, 11), _mm_set1_epi16(33)), 2);
            I4 g = _mm_and_si128(_mm_srli_epi16(v, 5), _mm_set1_epi16(63));
            g = _mm_srli_epi16(_mm_mullo_epi16(g, _mm_set1_epi16(65)), 4);
            I4 b = _mm_and_si128(v, _mm_set1_epi16(31));
            b = _mm_srli_epi16(_mm_mullo_epi16(b, _mm_set1_epi16(33)), 2);
            first = _mm_or_si128(r, _mm_slli_epi16(g, 8));
            second = _mm_or_si128(b, _mm_set1_epi16((short)0xFF00));
            break;
        }
        case RAS_TEXFMT_ARGB_4444: {
            // Nibbles: b and r in the low nibbles of the two bytes, g and a in the high.
            I4 br = _mm_and_si128(v, _mm_set1_epi16(0x0F0F));
            I4 ga = _mm_and_si128(_mm_srli_epi16(v, 4), _mm_set1_epi16(0x0F0F));
            br = _mm_or_si128(br, _mm_slli_epi16(br, 4));  // x 17 in each byte
            ga = _mm_or_si128(ga, _mm_slli_epi16(ga, 4));
            I4 rb = _mm_or_si128(_mm_srli_epi16(br, 8), _mm_slli_epi16(br, 8));
            lo = _mm_unpacklo_epi8(rb, ga);
            hi = _mm_unpackhi_epi8(rb, ga);
            return;
        }
        default: {
            I4 i = _mm_and_si128(v, _mm_set1_epi16(0xFF));
            first = _mm_or_si128(i, _mm_slli_epi16(i, 8));
            second = v;
            break;
        }
    }
    lo = _mm_unpacklo_epi16(first, second);
    hi = _mm_unpackhi_epi16(first, second);
}

// lerpPacked on four pixels: (a (256 - f) + b f + 128) >> 8 per channel. Every sum stays
// below 65536, so 16-bit lanes hold it exactly.
RAS_INLINE I4 lerp(I4 a, I4 b, I4 f) {
    I4 z = _mm_setzero_si128();
    I4 flo, fhi;
    sse2::spread(f, flo, fhi);
    I4 k256 = _mm_set1_epi16(256), k128 = _mm_set1_epi16(128);
    I4 lo = _mm_add_epi16(
        _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(a, z), _mm_sub_epi16(k256, flo)),
                      _mm_mullo_epi16(_mm_unpacklo_epi8(b, z), flo)),
        k128);
    I4 hi = _mm_add_epi16(
        _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(a, z), _mm_sub_epi16(k256, fhi)),
                      _mm_mullo_epi16(_mm_unpackhi_epi8(b, z), fhi)),
        k128);
    return _mm_packus_epi16(_mm_srli_epi16(lo, 8), _mm_srli_epi16(hi, 8));
}

// Four 16-bit values (in the low 64 bits) to 32-bit lanes, and back.
RAS_INLINE I4 widen16(I4 v) {
    return _mm_unpacklo_epi16(v, _mm_setzero_si128());
}
RAS_INLINE I4 narrow16(I4 v) {
    v = _mm_shufflelo_epi16(v, _MM_SHUFFLE(3, 1, 2, 0));
    v = _mm_shufflehi_epi16(v, _MM_SHUFFLE(3, 1, 2, 0));
    return _mm_shuffle_epi32(v, _MM_SHUFFLE(3, 1, 2, 0));
}

}  // namespace simd
}  // namespace tessra
