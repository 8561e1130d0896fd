// ras_simd16.h: the pixel stages of ras_pixel.h on sixteen pixels at once, with AVX-512.
//
// Included only by ras_fast16.cpp, whose functions are compiled for AVX-512 and called only
// when the processor has it. Like ras_simd8.h, each helper computes lane by lane exactly
// what its scalar counterpart computes (the same float operations in the same order, no
// fused multiply-adds, integer formulas that fit their lanes).
//
// Sixteen pixels sit in the sixteen 32-bit lanes of a register, pixel i in lane i. Lane
// masks are mask registers (one bit per pixel). Byte and word shuffles, unpacks and packs
// work within each 128-bit quarter, so unpacking to 16-bit channels gives pixels 0, 1 |
// 4, 5 | 8, 9 | 12, 13 ("lo") and 2, 3 | 6, 7 | 10, 11 | 14, 15 ("hi"), as ras_simd8.h
// pairs them per half; packing the two back restores the order.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "tessra/ras_internal.h"
#include "tessra/tessra.h"

namespace tessra {
namespace simd16 {

using namespace avx512;

using F16 = __m512;
using I16 = __m512i;
using M16 = __mmask16;

RAS_INLINE F16 splatf(float v) {
    return _mm512_set1_ps(v);
}
RAS_INLINE I16 select(M16 mask, I16 a, I16 b) {
    return _mm512_mask_blend_epi32(mask, b, a);
}
RAS_INLINE I16 lanes() {
    return _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
}
constexpr M16 kAll = 0xFFFF;

// planeCol: row + dadx * offset.
RAS_INLINE F16 plane(F16 row, F16 dadx, F16 offset) {
    return _mm512_add_ps(row, _mm512_mul_ps(dadx, offset));
}

// wFromQ: q > 0 ? 1 / q : 3e38.
RAS_INLINE F16 wFromQ(F16 q) {
    const M16 positive = _mm512_cmp_ps_mask(q, _mm512_setzero_ps(), _CMP_GT_OQ);
    return _mm512_mask_div_ps(splatf(3.0e38f), positive, splatf(1.0f), q);
}

// depthFromW.
RAS_INLINE I16 depthFromW(F16 w) {
    const F16 v = _mm512_mul_ps(w, splatf(8.0f));
    const M16 nearer = _mm512_cmp_ps_mask(v, splatf(32768.0f), _CMP_LT_OQ);  // NaN: the far code
    const M16 octaves = _mm512_cmp_ps_mask(v, splatf(1.0f), _CMP_GE_OQ);
    const M16 positive = _mm512_cmp_ps_mask(v, _mm512_setzero_ps(), _CMP_GT_OQ);
    const I16 bits = _mm512_castps_si512(v);
    const I16 log = _mm512_add_epi32(
        _mm512_srli_epi32(_mm512_sub_epi32(bits, splat(0x3F800000)), 11), splat(4096));
    const I16 lin = _mm512_maskz_cvttps_epi32(positive, _mm512_mul_ps(v, splatf(4096.0f)));
    return select(nearer, select(octaves, log, lin), splat(0xFFFF));
}

// fixedFloor: clamp to +-2^22 (a value that is not a number becomes -2^22), then floor.
RAS_INLINE I16 fixedFloor(F16 v) {
    v = _mm512_max_ps(v, splatf(-4194304.0f));  // v > lo ? v : lo
    v = _mm512_min_ps(v, splatf(4194304.0f));   // v < hi ? v : hi
    const I16 i = _mm512_cvttps_epi32(v);
    const M16 above = _mm512_cmp_ps_mask(_mm512_cvtepi32_ps(i), v, _CMP_GT_OQ);
    return _mm512_mask_sub_epi32(i, above, i, splat(1));
}

// colorChannel: 0 unless v > 0, 255 unless v < 255, else (int)(v + 0.5f).
RAS_INLINE I16 colorChannel(F16 v) {
    v = _mm512_min_ps(_mm512_max_ps(v, _mm512_setzero_ps()), splatf(255.0f));
    return _mm512_cvttps_epi32(_mm512_add_ps(v, splatf(0.5f)));
}

// mipIndex on rho^2.
RAS_INLINE I16 mipIndex(F16 rho2, F16 lodScale, I16 top) {
    const F16 r = _mm512_mul_ps(rho2, lodScale);
    const M16 positive = _mm512_cmp_ps_mask(r, _mm512_setzero_ps(), _CMP_GT_OQ);
    const I16 bits = _mm512_castps_si512(r);
    const I16 e = _mm512_and_si512(_mm512_srli_epi32(bits, 23), splat(0xFF));
    // ceil(log2 r) = e - 127 + (fraction != 0)
    const M16 inexact = _mm512_test_epi32_mask(bits, splat(0x7FFFFF));
    I16 ceilLog = _mm512_sub_epi32(e, splat(127));
    ceilLog = _mm512_mask_add_epi32(ceilLog, inexact, ceilLog, splat(1));
    I16 d = _mm512_sub_epi32(_mm512_srai_epi32(_mm512_add_epi32(ceilLog, splat(1)), 1), splat(1));
    d = _mm512_min_epi32(_mm512_max_epi32(d, _mm512_setzero_si512()), top);
    d = select(_mm512_cmpeq_epi32_mask(e, splat(0xFF)), top, d);
    const M16 zero = _mm512_cmpeq_epi32_mask(e, _mm512_setzero_si512()) | (M16)~positive;
    return _mm512_maskz_mov_epi32((M16)~zero, d);
}

// chooseLevel's rho^2 from s, t, w and the plane gradients.
struct RhoPlanes {
    F16 k, dSdx, dSdy, dTdx, dTdy, dQdx, dQdy;
};
RAS_INLINE F16 rhoSquared(const RhoPlanes& g, F16 w, F16 s, F16 t) {
    const F16 sx =
        _mm512_mul_ps(_mm512_mul_ps(w, _mm512_sub_ps(g.dSdx, _mm512_mul_ps(s, g.dQdx))), g.k);
    const F16 sy =
        _mm512_mul_ps(_mm512_mul_ps(w, _mm512_sub_ps(g.dSdy, _mm512_mul_ps(s, g.dQdy))), g.k);
    const F16 tx =
        _mm512_mul_ps(_mm512_mul_ps(w, _mm512_sub_ps(g.dTdx, _mm512_mul_ps(t, g.dQdx))), g.k);
    const F16 ty =
        _mm512_mul_ps(_mm512_mul_ps(w, _mm512_sub_ps(g.dTdy, _mm512_mul_ps(t, g.dQdy))), g.k);
    const F16 rx = _mm512_add_ps(_mm512_mul_ps(sx, sx), _mm512_mul_ps(tx, tx));
    const F16 ry = _mm512_add_ps(_mm512_mul_ps(sy, sy), _mm512_mul_ps(ty, ty));
    return _mm512_max_ps(rx, ry);  // rx > ry ? rx : ry (neither is a NaN here but alike)
}

// addressTexel on sixteen texel indices: top = side - 1 per lane; wrap repeats, clamp holds.
RAS_INLINE I16 addressTexels(I16 i, I16 top, int mode) {
    if (mode == RAS_CLAMP)
        return _mm512_max_epi32(_mm512_min_epi32(i, top), _mm512_setzero_si512());
    return _mm512_and_si512(i, top);
}

// fetchTexel's expansion of raw texels (one per 32-bit lane) to 0xAABBGGRR.
RAS_INLINE I16 expandTexels(I16 v, int format) {
    switch (format) {
        case RAS_TEXFMT_ALPHA_8:
            return _mm512_or_si512(_mm512_slli_epi32(v, 24), splat(0x00FFFFFF));
        case RAS_TEXFMT_RGB_565: {
            I16 r = _mm512_srli_epi32(v, 11);
            I16 g = _mm512_and_si512(_mm512_srli_epi32(v, 5), splat(63));
            I16 b = _mm512_and_si512(v, splat(31));
            r = _mm512_or_si512(_mm512_slli_epi32(r, 3), _mm512_srli_epi32(r, 2));
            g = _mm512_or_si512(_mm512_slli_epi32(g, 2), _mm512_srli_epi32(g, 4));
            b = _mm512_or_si512(_mm512_slli_epi32(b, 3), _mm512_srli_epi32(b, 2));
            return _mm512_or_si512(
                _mm512_or_si512(r, _mm512_slli_epi32(g, 8)),
                _mm512_or_si512(_mm512_slli_epi32(b, 16), splat((int32_t)0xFF000000u)));
        }
        case RAS_TEXFMT_ARGB_4444: {
            // Nibbles a r g b to bytes r g b a, each x 17.
            const I16 a = _mm512_srli_epi32(v, 12);
            const I16 r = _mm512_and_si512(_mm512_srli_epi32(v, 8), splat(15));
            const I16 g = _mm512_and_si512(_mm512_srli_epi32(v, 4), splat(15));
            const I16 b = _mm512_and_si512(v, splat(15));
            const I16 p = _mm512_or_si512(
                _mm512_or_si512(r, _mm512_slli_epi32(g, 8)),
                _mm512_or_si512(_mm512_slli_epi32(b, 16), _mm512_slli_epi32(a, 24)));
            return _mm512_or_si512(p, _mm512_slli_epi32(p, 4));
        }
        default: {
            const I16 i = _mm512_and_si512(v, splat(0xFF));
            const I16 a = _mm512_srli_epi32(v, 8);
            const I16 ii = _mm512_or_si512(i, _mm512_slli_epi32(i, 8));
            return _mm512_or_si512(_mm512_or_si512(ii, _mm512_slli_epi32(i, 16)),
                                   _mm512_slli_epi32(a, 24));
        }
    }
}

// The same expansion for thirty-two raw texels in 16-bit lanes (texel pairs: lane 2i and
// 2i + 1 belong to pixel i): "lo" gets the texels of 16-bit lanes 0-3 of each quarter, "hi"
// those of lanes 4-7, each as 0xAABBGGRR (see ras_simd8.h's expandTexels16).
RAS_INLINE void expandTexels16(I16 v, int format, I16& lo, I16& hi) {
    I16 first, second;  // 16-bit lanes holding the low and the high two bytes of each texel
    switch (format) {
        case RAS_TEXFMT_ALPHA_8:
            first = splat16(-1);
            second = _mm512_or_si512(_mm512_slli_epi16(v, 8), splat16(0xFF));
            break;
        case RAS_TEXFMT_RGB_565: {
            const I16 r =
                _mm512_srli_epi16(_mm512_mullo_epi16(_mm512_srli_epi16(v, 11), splat16(33)), 2);
            I16 g = _mm512_and_si512(_mm512_srli_epi16(v, 5), splat16(63));
            g = _mm512_srli_epi16(_mm512_mullo_epi16(g, splat16(65)), 4);
            I16 b = _mm512_and_si512(v, splat16(31));
            b = _mm512_srli_epi16(_mm512_mullo_epi16(b, splat16(33)), 2);
            first = _mm512_or_si512(r, _mm512_slli_epi16(g, 8));
            second = _mm512_or_si512(b, splat16((int16_t)0xFF00));
            break;
        }
        case RAS_TEXFMT_ARGB_4444: {
            // Nibbles: b and r in the low nibbles of the two bytes, g and a in the high.
            I16 br = _mm512_and_si512(v, splat16(0x0F0F));
            I16 ga = _mm512_and_si512(_mm512_srli_epi16(v, 4), splat16(0x0F0F));
            br = _mm512_or_si512(br, _mm512_slli_epi16(br, 4));  // x 17 in each byte
            ga = _mm512_or_si512(ga, _mm512_slli_epi16(ga, 4));
            const I16 rb = _mm512_or_si512(_mm512_srli_epi16(br, 8), _mm512_slli_epi16(br, 8));
            lo = _mm512_unpacklo_epi8(rb, ga);
            hi = _mm512_unpackhi_epi8(rb, ga);
            return;
        }
        default: {
            const I16 i = _mm512_and_si512(v, splat16(0xFF));
            first = _mm512_or_si512(i, _mm512_slli_epi16(i, 8));
            second = v;
            break;
        }
    }
    lo = _mm512_unpacklo_epi16(first, second);
    hi = _mm512_unpackhi_epi16(first, second);
}

// lerpPacked on 16-bit channels: (a (256 - f) + b f + 128) >> 8; every sum fits 16 bits.
RAS_INLINE I16 lerp16(I16 a, I16 b, I16 f) {
    const I16 s = _mm512_add_epi16(_mm512_mullo_epi16(a, _mm512_sub_epi16(splat16(256), f)),
                                   _mm512_mullo_epi16(b, f));
    return _mm512_srli_epi16(_mm512_add_epi16(s, splat16(128)), 8);
}
// lerpPacked on sixteen pixels of packed texels, f one fraction per pixel.
RAS_INLINE I16 lerp(I16 a, I16 b, I16 f) {
    const I16 z = _mm512_setzero_si512();
    I16 flo, fhi;
    avx512::spread(f, flo, fhi);
    const I16 lo = lerp16(_mm512_unpacklo_epi8(a, z), _mm512_unpacklo_epi8(b, z), flo);
    const I16 hi = lerp16(_mm512_unpackhi_epi8(a, z), _mm512_unpackhi_epi8(b, z), fhi);
    return _mm512_packus_epi16(lo, hi);
}

}  // namespace simd16
}  // namespace tessra
