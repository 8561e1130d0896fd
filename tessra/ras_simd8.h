// ras_simd8.h: the pixel stages of ras_pixel.h on eight pixels at once, with AVX2.
//
// Included only by ras_fast8.cpp, whose functions are compiled for AVX2 and called only
// when the processor has it. Like ras_simd.h, each helper computes lane by lane exactly
// what its scalar counterpart computes (the same float operations in the same order, no
// fused multiply-adds, integer formulas that fit their lanes).
//
// Eight pixels sit in the eight 32-bit lanes of a register, pixel i in lane i. AVX2's byte
// and word shuffles, unpacks and packs work within each 128-bit half, so pixels 0-3 and
// 4-7 travel side by side: unpacking to 16-bit channels gives pixels 0, 1 | 4, 5 ("lo")
// and 2, 3 | 6, 7 ("hi"), and packing the two back restores the order. Helpers that work
// on 16-bit channels keep to that pairing.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "tessra/ras_internal.h"
#include "tessra/tessra.h"

namespace tessra {
namespace simd8 {

using namespace avx2;

using F8 = __m256;
using I8 = __m256i;

RAS_INLINE I8 select(I8 mask, I8 a, I8 b) {
    return _mm256_blendv_epi8(b, a, mask);
}
RAS_INLINE F8 selectf(F8 mask, F8 a, F8 b) {
    return _mm256_blendv_ps(b, a, mask);
}
RAS_INLINE I8 lanes() {
    return _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
}
RAS_INLINE bool none(I8 mask) {
    return _mm256_testz_si256(mask, mask);
}
RAS_INLINE bool all(I8 mask) {
    return _mm256_movemask_epi8(mask) == -1;
}

// (float)x + 0.5f - x0 for the pixels x .. x + 7 (planeCol's offset).
RAS_INLINE F8 columnOffset(int x, float x0) {
    F8 fx = _mm256_cvtepi32_ps(_mm256_add_epi32(splat(x), lanes()));
    return _mm256_sub_ps(_mm256_add_ps(fx, _mm256_set1_ps(0.5f)), _mm256_set1_ps(x0));
}
// planeCol: row + dadx * offset.
RAS_INLINE F8 plane(F8 row, F8 dadx, F8 offset) {
    return _mm256_add_ps(row, _mm256_mul_ps(dadx, offset));
}

// wFromQ: q > 0 ? 1 / q : 3e38.
RAS_INLINE F8 wFromQ(F8 q) {
    F8 positive = _mm256_cmp_ps(q, _mm256_setzero_ps(), _CMP_GT_OQ);
    return selectf(positive, _mm256_div_ps(_mm256_set1_ps(1.0f), q), _mm256_set1_ps(3.0e38f));
}

// depthFromW.
RAS_INLINE I8 depthFromW(F8 w) {
    F8 v = _mm256_mul_ps(w, _mm256_set1_ps(8.0f));
    F8 nearer = _mm256_cmp_ps(v, _mm256_set1_ps(32768.0f), _CMP_LT_OQ);  // NaN: the far code
    F8 octaves = _mm256_cmp_ps(v, _mm256_set1_ps(1.0f), _CMP_GE_OQ);
    I8 bits = _mm256_castps_si256(v);
    I8 log = _mm256_add_epi32(_mm256_srli_epi32(_mm256_sub_epi32(bits, splat(0x3F800000)), 11),
                              splat(4096));
    I8 lin = _mm256_cvttps_epi32(_mm256_mul_ps(v, _mm256_set1_ps(4096.0f)));
    lin = _mm256_and_si256(lin,
                           _mm256_castps_si256(_mm256_cmp_ps(v, _mm256_setzero_ps(), _CMP_GT_OQ)));
    I8 code = select(_mm256_castps_si256(octaves), log, lin);
    return select(_mm256_castps_si256(nearer), code, splat(0xFFFF));
}

// fixedFloor: clamp to +-2^22 (a value that is not a number becomes -2^22), then floor.
RAS_INLINE I8 fixedFloor(F8 v) {
    v = _mm256_max_ps(v, _mm256_set1_ps(-4194304.0f));  // v > lo ? v : lo
    v = _mm256_min_ps(v, _mm256_set1_ps(4194304.0f));   // v < hi ? v : hi
    I8 i = _mm256_cvttps_epi32(v);
    return _mm256_add_epi32(
        i, _mm256_castps_si256(_mm256_cmp_ps(_mm256_cvtepi32_ps(i), v, _CMP_GT_OQ)));
}

// colorChannel: 0 unless v > 0, 255 unless v < 255, else (int)(v + 0.5f).
RAS_INLINE I8 colorChannel(F8 v) {
    v = _mm256_min_ps(_mm256_max_ps(v, _mm256_setzero_ps()), _mm256_set1_ps(255.0f));
    return _mm256_cvttps_epi32(_mm256_add_ps(v, _mm256_set1_ps(0.5f)));
}

// mipIndex on rho^2.
RAS_INLINE I8 mipIndex(F8 rho2, F8 lodScale, I8 top) {
    F8 r = _mm256_mul_ps(rho2, lodScale);
    I8 positive = _mm256_castps_si256(_mm256_cmp_ps(r, _mm256_setzero_ps(), _CMP_GT_OQ));
    I8 bits = _mm256_castps_si256(r);
    I8 e = _mm256_and_si256(_mm256_srli_epi32(bits, 23), splat(0xFF));
    I8 fraction = _mm256_and_si256(bits, splat(0x7FFFFF));
    // ceil(log2 r) = e - 127 + (fraction != 0)
    I8 inexact =
        _mm256_andnot_si256(_mm256_cmpeq_epi32(fraction, _mm256_setzero_si256()), splat(1));
    I8 ceilLog = _mm256_add_epi32(_mm256_sub_epi32(e, splat(127)), inexact);
    I8 d = _mm256_sub_epi32(_mm256_srai_epi32(_mm256_add_epi32(ceilLog, splat(1)), 1), splat(1));
    d = _mm256_min_epi32(_mm256_max_epi32(d, _mm256_setzero_si256()), top);
    d = select(_mm256_cmpeq_epi32(e, splat(0xFF)), top, d);
    I8 zero = _mm256_or_si256(_mm256_cmpeq_epi32(e, _mm256_setzero_si256()),
                              _mm256_xor_si256(positive, splat(-1)));
    return _mm256_andnot_si256(zero, d);
}

// chooseLevel's rho^2 from s, t, w and the plane gradients.
struct RhoPlanes {
    F8 k, dSdx, dSdy, dTdx, dTdy, dQdx, dQdy;
};
RAS_INLINE F8 rhoSquared(const RhoPlanes& g, F8 w, F8 s, F8 t) {
    F8 sx = _mm256_mul_ps(_mm256_mul_ps(w, _mm256_sub_ps(g.dSdx, _mm256_mul_ps(s, g.dQdx))), g.k);
    F8 sy = _mm256_mul_ps(_mm256_mul_ps(w, _mm256_sub_ps(g.dSdy, _mm256_mul_ps(s, g.dQdy))), g.k);
    F8 tx = _mm256_mul_ps(_mm256_mul_ps(w, _mm256_sub_ps(g.dTdx, _mm256_mul_ps(t, g.dQdx))), g.k);
    F8 ty = _mm256_mul_ps(_mm256_mul_ps(w, _mm256_sub_ps(g.dTdy, _mm256_mul_ps(t, g.dQdy))), g.k);
    F8 rx = _mm256_add_ps(_mm256_mul_ps(sx, sx), _mm256_mul_ps(tx, tx));
    F8 ry = _mm256_add_ps(_mm256_mul_ps(sy, sy), _mm256_mul_ps(ty, ty));
    return _mm256_max_ps(rx, ry);  // rx > ry ? rx : ry (neither is a NaN here but alike)
}

// addressTexel on eight texel indices: top = side - 1 per lane; wrap repeats, clamp holds.
RAS_INLINE I8 addressTexels(I8 i, I8 top, int mode) {
    if (mode == RAS_CLAMP)
        return _mm256_max_epi32(_mm256_min_epi32(i, top), _mm256_setzero_si256());
    return _mm256_and_si256(i, top);
}

// fetchTexel's expansion of raw texels (one per 32-bit lane) to 0xAABBGGRR.
RAS_INLINE I8 expandTexels(I8 v, int format) {
    switch (format) {
        case RAS_TEXFMT_ALPHA_8:
            return _mm256_or_si256(_mm256_slli_epi32(v, 24), splat(0x00FFFFFF));
        case RAS_TEXFMT_RGB_565: {
            I8 r = _mm256_srli_epi32(v, 11);
            I8 g = _mm256_and_si256(_mm256_srli_epi32(v, 5), splat(63));
            I8 b = _mm256_and_si256(v, splat(31));
            r = _mm256_or_si256(_mm256_slli_epi32(r, 3), _mm256_srli_epi32(r, 2));
            g = _mm256_or_si256(_mm256_slli_epi32(g, 2), _mm256_srli_epi32(g, 4));
            b = _mm256_or_si256(_mm256_slli_epi32(b, 3), _mm256_srli_epi32(b, 2));
            return _mm256_or_si256(
                _mm256_or_si256(r, _mm256_slli_epi32(g, 8)),
                _mm256_or_si256(_mm256_slli_epi32(b, 16), splat((int32_t)0xFF000000u)));
        }
        case RAS_TEXFMT_ARGB_4444: {
            // Nibbles a r g b to bytes r g b a, each x 17.
            I8 a = _mm256_srli_epi32(v, 12);
            I8 r = _mm256_and_si256(_mm256_srli_epi32(v, 8), splat(15));
            I8 g = _mm256_and_si256(_mm256_srli_epi32(v, 4), splat(15));
            I8 b = _mm256_and_si256(v, splat(15));
            I8 p = _mm256_or_si256(
                _mm256_or_si256(r, _mm256_slli_epi32(g, 8)),
                _mm256_or_si256(_mm256_slli_epi32(b, 16), _mm256_slli_epi32(a, 24)));
            return _mm256_or_si256(p, _mm256_slli_epi32(p, 4));
        }
        default: {
            I8 i = _mm256_and_si256(v, splat(0xFF));
            I8 a = _mm256_srli_epi32(v, 8);
            I8 ii = _mm256_or_si256(i, _mm256_slli_epi32(i, 8));
            return _mm256_or_si256(_mm256_or_si256(ii, _mm256_slli_epi32(i, 16)),
                                   _mm256_slli_epi32(a, 24));
        }
    }
}

// The same expansion for sixteen raw texels in 16-bit lanes (texel pairs: lane 2i and
// 2i + 1 belong to pixel i): "lo" gets the texels of 16-bit lanes 0-3 of each half, "hi"
// those of lanes 4-7, each as 0xAABBGGRR. Bit replication as multiplication:
// (r << 3) | (r >> 2) = (r x 33) >> 2 for 5 bits, (g << 2) | (g >> 4) = (g x 65) >> 4 for
// 6 bits, n x 17 for 4 bits.
RAS_INLINE void expandTexels16(I8 v, int format, I8& lo, I8& hi) {
    I8 first, second;  // 16-bit lanes holding the low and the high two bytes of each texel
    switch (format) {
        case RAS_TEXFMT_ALPHA_8:
            first = splat16(-1);
            second = _mm256_or_si256(_mm256_slli_epi16(v, 8), splat16(0xFF));
            break;
        case RAS_TEXFMT_RGB_565: {
            I8 r = _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_srli_epi16(v, 11), splat16(33)), 2);
            I8 g = _mm256_and_si256(_mm256_srli_epi16(v, 5), splat16(63));
            g = _mm256_srli_epi16(_mm256_mullo_epi16(g, splat16(65)), 4);
            I8 b = _mm256_and_si256(v, splat16(31));
            b = _mm256_srli_epi16(_mm256_mullo_epi16(b, splat16(33)), 2);
            first = _mm256_or_si256(r, _mm256_slli_epi16(g, 8));
            second = _mm256_or_si256(b, splat16((int16_t)0xFF00));
            break;
        }
        case RAS_TEXFMT_ARGB_4444: {
            // Nibbles: b and r in the low nibbles of the two bytes, g and a in the high.
            I8 br = _mm256_and_si256(v, splat16(0x0F0F));
            I8 ga = _mm256_and_si256(_mm256_srli_epi16(v, 4), splat16(0x0F0F));
            br = _mm256_or_si256(br, _mm256_slli_epi16(br, 4));  // x 17 in each byte
            ga = _mm256_or_si256(ga, _mm256_slli_epi16(ga, 4));
            I8 rb = _mm256_or_si256(_mm256_srli_epi16(br, 8), _mm256_slli_epi16(br, 8));
            lo = _mm256_unpacklo_epi8(rb, ga);
            hi = _mm256_unpackhi_epi8(rb, ga);
            return;
        }
        default: {
            I8 i = _mm256_and_si256(v, splat16(0xFF));
            first = _mm256_or_si256(i, _mm256_slli_epi16(i, 8));
            second = v;
            break;
        }
    }
    lo = _mm256_unpacklo_epi16(first, second);
    hi = _mm256_unpackhi_epi16(first, second);
}

// lerpPacked on 16-bit channels: (a (256 - f) + b f + 128) >> 8; every sum fits 16 bits.
RAS_INLINE I8 lerp16(I8 a, I8 b, I8 f) {
    const I8 k256 = splat16(256), k128 = splat16(128);
    I8 s = _mm256_add_epi16(_mm256_mullo_epi16(a, _mm256_sub_epi16(k256, f)),
                            _mm256_mullo_epi16(b, f));
    return _mm256_srli_epi16(_mm256_add_epi16(s, k128), 8);
}
// lerpPacked on eight pixels of packed texels, f one fraction per pixel.
RAS_INLINE I8 lerp(I8 a, I8 b, I8 f) {
    const I8 z = _mm256_setzero_si256();
    I8 flo, fhi;
    avx2::spread(f, flo, fhi);
    I8 lo = lerp16(_mm256_unpacklo_epi8(a, z), _mm256_unpacklo_epi8(b, z), flo);
    I8 hi = lerp16(_mm256_unpackhi_epi8(a, z), _mm256_unpackhi_epi8(b, z), fhi);
    return _mm256_packus_epi16(lo, hi);
}

// Eight 16-bit values to 32-bit lanes and back (values 0..65535).
RAS_INLINE I8 widen16(__m128i v) {
    return _mm256_cvtepu16_epi32(v);
}
RAS_INLINE __m128i narrow16(I8 v) {
    I8 p = _mm256_packus_epi32(v, v);  // per half: v0..v3 v0..v3 | v4..v7 v4..v7
    return _mm256_castsi256_si128(_mm256_permute4x64_epi64(p, _MM_SHUFFLE(3, 1, 2, 0)));
}
// A lane mask (all ones or zero per 32-bit lane) as eight 16-bit lanes.
RAS_INLINE __m128i narrowMask(I8 m) {
    I8 p = _mm256_packs_epi32(m, m);
    return _mm256_castsi256_si128(_mm256_permute4x64_epi64(p, _MM_SHUFFLE(3, 1, 2, 0)));
}

}  // namespace simd8
}  // namespace tessra
