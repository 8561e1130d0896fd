// ras_lanes_avx512.h: the lane operations of the AVX-512 target: sixteen pixels, one per
// 32-bit lane, lane masks in mask registers (one bit per pixel).
//
// The written-once stages (ras_*_lanes.h) use only these. Byte and word shuffles, unpacks
// and packs work within each 128-bit quarter, so unpacking to 16-bit channels gives pixels
// 0, 1 | 4, 5 | 8, 9 | 12, 13 ("lo") and 2, 3 | 6, 7 | 10, 11 | 14, 15 ("hi"); packing the
// two back restores the order. Included only where AVX-512 code is compiled (under its
// target pragma).
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "tessra/ras_internal.h"

namespace tessra {
namespace avx512 {

using I = __m512i;
using M = __mmask16;  // a lane mask
using Out = __m256i;  // sixteen 5:6:5 pixels in order

RAS_INLINE I zero() {
    return _mm512_setzero_si512();
}
RAS_INLINE I splat(int32_t v) {
    return _mm512_set1_epi32(v);
}
RAS_INLINE I splat16(int16_t v) {
    return _mm512_set1_epi16(v);
}
RAS_INLINE I splat64(int64_t v) {
    return _mm512_set1_epi64(v);
}
RAS_INLINE I and_(I a, I b) {
    return _mm512_and_si512(a, b);
}
RAS_INLINE I or_(I a, I b) {
    return _mm512_or_si512(a, b);
}
RAS_INLINE I xor_(I a, I b) {
    return _mm512_xor_si512(a, b);
}
RAS_INLINE I andnot(I a, I b) {  // ~a & b
    return _mm512_andnot_si512(a, b);
}
template <int N>
RAS_INLINE I shr32(I a) {
    return _mm512_srli_epi32(a, N);
}
template <int N>
RAS_INLINE I shl32(I a) {
    return _mm512_slli_epi32(a, N);
}
template <int N>
RAS_INLINE I shr16(I a) {
    return _mm512_srli_epi16(a, N);
}
RAS_INLINE I add16(I a, I b) {
    return _mm512_add_epi16(a, b);
}
RAS_INLINE I sub16(I a, I b) {
    return _mm512_sub_epi16(a, b);
}
RAS_INLINE I mul16(I a, I b) {
    return _mm512_mullo_epi16(a, b);
}
RAS_INLINE I min16(I a, I b) {  // values below 32768
    return _mm512_min_epu16(a, b);
}
RAS_INLINE I madd16(I a, I b) {
    return _mm512_madd_epi16(a, b);
}
RAS_INLINE I widenLo8(I a) {
    return _mm512_unpacklo_epi8(a, _mm512_setzero_si512());
}
RAS_INLINE I widenHi8(I a) {
    return _mm512_unpackhi_epi8(a, _mm512_setzero_si512());
}
RAS_INLINE I pack16(I lo, I hi) {  // unsigned saturation
    return _mm512_packus_epi16(lo, hi);
}
// Each 32-bit value repeated into both 16-bit halves of a 64-bit pair: v0 v0 v1 v1 from the
// low (unpacklo) or high (unpackhi) half of each 128-bit part.
RAS_INLINE I pairLo32(I a) {
    return _mm512_unpacklo_epi32(a, a);
}
RAS_INLINE I pairHi32(I a) {
    return _mm512_unpackhi_epi32(a, a);
}
// A pixel's alpha channel over its four 16-bit channel lanes.
RAS_INLINE I alpha16(I c16) {
    return _mm512_shufflehi_epi16(_mm512_shufflelo_epi16(c16, 0xFF), 0xFF);
}

RAS_INLINE M all() {
    return 0xFFFF;
}
RAS_INLINE M none() {
    return 0;
}
RAS_INLINE M cmpeq(I a, I b) {
    return _mm512_cmpeq_epi32_mask(a, b);
}
RAS_INLINE M cmpgt(I a, I b) {
    return _mm512_cmpgt_epi32_mask(a, b);
}
// a <= b and a != b, lane by lane.
RAS_INLINE M cmple(I a, I b) {
    return _mm512_cmple_epi32_mask(a, b);
}
RAS_INLINE M cmpne(I a, I b) {
    return _mm512_cmpneq_epi32_mask(a, b);
}
RAS_INLINE M maskAnd(M a, M b) {
    return a & b;
}
// The two sums of each pixel's 64-bit lane (from madd16 of lo and hi) added into its low
// half; the low halves of lo (pixels 0, 1) and hi (2, 3) of each quarter, interleaved, give
// the pixels in order, narrowed to 16 bits.
RAS_INLINE Out pixelSums(I lo, I hi) {
    lo = _mm512_add_epi32(lo, _mm512_srli_epi64(lo, 32));
    hi = _mm512_add_epi32(hi, _mm512_srli_epi64(hi, 32));
    const I p = _mm512_castps_si512(_mm512_shuffle_ps(
        _mm512_castsi512_ps(lo), _mm512_castsi512_ps(hi), _MM_SHUFFLE(2, 0, 2, 0)));
    return _mm512_cvtepi32_epi16(p);
}

RAS_INLINE I lanes() {  // 0, 1, ..., 15
    return _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
}
RAS_INLINE I add32(I a, I b) {
    return _mm512_add_epi32(a, b);
}
RAS_INLINE I sub32(I a, I b) {
    return _mm512_sub_epi32(a, b);
}
template <int N>
RAS_INLINE I sra32(I a) {
    return _mm512_srai_epi32(a, N);
}
template <int N>
RAS_INLINE I shl16(I a) {
    return _mm512_slli_epi16(a, N);
}
RAS_INLINE I select(M m, I a, I b) {  // m ? a : b
    return _mm512_mask_blend_epi32(m, b, a);
}
RAS_INLINE I min32(I a, I b) {  // signed
    return _mm512_min_epi32(a, b);
}
RAS_INLINE I max32(I a, I b) {
    return _mm512_max_epi32(a, b);
}
RAS_INLINE I keep(M m, I a) {  // m ? a : 0
    return _mm512_maskz_mov_epi32(m, a);
}
RAS_INLINE I decIf(M m, I a) {  // m ? a - 1 : a
    return _mm512_mask_sub_epi32(a, m, a, _mm512_set1_epi32(1));
}
// Bytes (8) or 16-bit values (16) of a and b interleaved, from the low or high half of
// each 128-bit part.
RAS_INLINE I interleaveLo8(I a, I b) {
    return _mm512_unpacklo_epi8(a, b);
}
RAS_INLINE I interleaveHi8(I a, I b) {
    return _mm512_unpackhi_epi8(a, b);
}
RAS_INLINE I interleaveLo16(I a, I b) {
    return _mm512_unpacklo_epi16(a, b);
}
RAS_INLINE I interleaveHi16(I a, I b) {
    return _mm512_unpackhi_epi16(a, b);
}
// The even (odd) 32-bit lanes of a, then those of b, per 128-bit part.
RAS_INLINE I evens(I a, I b) {
    return _mm512_castps_si512(
        _mm512_shuffle_ps(_mm512_castsi512_ps(a), _mm512_castsi512_ps(b), _MM_SHUFFLE(2, 0, 2, 0)));
}
RAS_INLINE I odds(I a, I b) {
    return _mm512_castps_si512(
        _mm512_shuffle_ps(_mm512_castsi512_ps(a), _mm512_castsi512_ps(b), _MM_SHUFFLE(3, 1, 3, 1)));
}
RAS_INLINE M maskAndNot(M a, M b) {  // ~a & b
    return (M)(~a & b);
}
RAS_INLINE bool anyLane(M m) {
    return m != 0;
}
RAS_INLINE bool allLanes(M m) {
    return m == 0xFFFF;
}

// Floats, one per lane: the same IEEE operations as the scalar code.
using F = __m512;

RAS_INLINE F splatf(float v) {
    return _mm512_set1_ps(v);
}
RAS_INLINE F addf(F a, F b) {
    return _mm512_add_ps(a, b);
}
RAS_INLINE F subf(F a, F b) {
    return _mm512_sub_ps(a, b);
}
RAS_INLINE F mulf(F a, F b) {
    return _mm512_mul_ps(a, b);
}
RAS_INLINE F divf(F a, F b) {
    return _mm512_div_ps(a, b);
}
RAS_INLINE F minf(F a, F b) {  // a < b ? a : b
    return _mm512_min_ps(a, b);
}
RAS_INLINE F maxf(F a, F b) {  // a > b ? a : b
    return _mm512_max_ps(a, b);
}
RAS_INLINE M cmpgtf(F a, F b) {  // false where either is not a number
    return _mm512_cmp_ps_mask(a, b, _CMP_GT_OQ);
}
RAS_INLINE M cmpltf(F a, F b) {
    return _mm512_cmp_ps_mask(a, b, _CMP_LT_OQ);
}
RAS_INLINE M cmpgef(F a, F b) {
    return _mm512_cmp_ps_mask(a, b, _CMP_GE_OQ);
}
RAS_INLINE F selectf(M m, F a, F b) {  // m ? a : b
    return _mm512_mask_blend_ps(m, b, a);
}
RAS_INLINE I toInt(F v) {  // (int32_t)v, truncating
    return _mm512_cvttps_epi32(v);
}
RAS_INLINE F toFloat(I v) {
    return _mm512_cvtepi32_ps(v);
}
RAS_INLINE I bitsOf(F v) {
    return _mm512_castps_si512(v);
}

// The stages, written once over the operations above: interpolation and level choice,
#include "tessra/ras_interp_lanes.h"
// the combine stages,
#include "tessra/ras_combine_lanes.h"
// blending and packing,
#include "tessra/ras_blend_lanes.h"
// then texel addressing, expansion and filtering.
#include "tessra/ras_texel_lanes.h"

}  // namespace avx512
}  // namespace tessra
