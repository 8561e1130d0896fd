// ras_lanes_sse2.h: the lane operations of the SSE2 target (every x86-64 processor): four
// pixels, one per 32-bit lane, lane masks as vectors (all ones or zero per lane).
//
// The written-once stages (ras_*_lanes.h) use only these. Unpacking to 16-bit channels gives
// pixels 0, 1 ("lo") and 2, 3 ("hi"); packing the two back restores the order.
#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "tessra/ras_internal.h"

namespace tessra {
namespace sse2 {

using I = __m128i;
using M = __m128i;    // a lane mask
using Out = __m128i;  // four 5:6:5 pixels, one per 32-bit lane

RAS_INLINE I zero() {
    return _mm_setzero_si128();
}
RAS_INLINE I splat(int32_t v) {
    return _mm_set1_epi32(v);
}
RAS_INLINE I splat16(int16_t v) {
    return _mm_set1_epi16(v);
}
RAS_INLINE I splat64(int64_t v) {
    return _mm_set1_epi64x(v);
}
RAS_INLINE I and_(I a, I b) {
    return _mm_and_si128(a, b);
}
RAS_INLINE I or_(I a, I b) {
    return _mm_or_si128(a, b);
}
RAS_INLINE I xor_(I a, I b) {
    return _mm_xor_si128(a, b);
}
RAS_INLINE I andnot(I a, I b) {  // ~a & b
    return _mm_andnot_si128(a, b);
}
template <int N>
RAS_INLINE I shr32(I a) {
    return _mm_srli_epi32(a, N);
}
template <int N>
RAS_INLINE I shl32(I a) {
    return _mm_slli_epi32(a, N);
}
template <int N>
RAS_INLINE I shr16(I a) {
    return _mm_srli_epi16(a, N);
}
RAS_INLINE I add16(I a, I b) {
    return _mm_add_epi16(a, b);
}
RAS_INLINE I sub16(I a, I b) {
    return _mm_sub_epi16(a, b);
}
RAS_INLINE I mul16(I a, I b) {
    return _mm_mullo_epi16(a, b);
}
RAS_INLINE I min16(I a, I b) {  // values below 32768
    return _mm_min_epi16(a, b);
}
RAS_INLINE I madd16(I a, I b) {
    return _mm_madd_epi16(a, b);
}
RAS_INLINE I widenLo8(I a) {
    return _mm_unpacklo_epi8(a, _mm_setzero_si128());
}
RAS_INLINE I widenHi8(I a) {
    return _mm_unpackhi_epi8(a, _mm_setzero_si128());
}
RAS_INLINE I pack16(I lo, I hi) {  // unsigned saturation
    return _mm_packus_epi16(lo, hi);
}
// Each 32-bit value repeated into both 16-bit halves of a 64-bit pair: v0 v0 v1 v1 from the
// low (unpacklo) or high (unpackhi) half of each 128-bit part.
RAS_INLINE I pairLo32(I a) {
    return _mm_unpacklo_epi32(a, a);
}
RAS_INLINE I pairHi32(I a) {
    return _mm_unpackhi_epi32(a, a);
}
// A pixel's alpha channel over its four 16-bit channel lanes.
RAS_INLINE I alpha16(I c16) {
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(c16, 0xFF), 0xFF);
}

RAS_INLINE M all() {
    return _mm_set1_epi32(-1);
}
RAS_INLINE M none() {
    return _mm_setzero_si128();
}
RAS_INLINE M cmpeq(I a, I b) {
    return _mm_cmpeq_epi32(a, b);
}
RAS_INLINE M cmpgt(I a, I b) {
    return _mm_cmpgt_epi32(a, b);
}
// a <= b and a != b, lane by lane.
RAS_INLINE M cmple(I a, I b) {
    return _mm_xor_si128(_mm_cmpgt_epi32(a, b), _mm_set1_epi32(-1));
}
RAS_INLINE M cmpne(I a, I b) {
    return _mm_xor_si128(_mm_cmpeq_epi32(a, b), _mm_set1_epi32(-1));
}
RAS_INLINE M maskAnd(M a, M b) {
    return _mm_and_si128(a, b);
}
// The two sums of each pixel's 64-bit lane (from madd16 of lo and hi) added into its low
// half; the low halves of lo (pixels 0, 1) and hi (2, 3), interleaved, give the pixels in
// order (SSE2 has no horizontal add).
RAS_INLINE Out pixelSums(I lo, I hi) {
    lo = _mm_add_epi32(lo, _mm_srli_epi64(lo, 32));
    hi = _mm_add_epi32(hi, _mm_srli_epi64(hi, 32));
    return _mm_castps_si128(
        _mm_shuffle_ps(_mm_castsi128_ps(lo), _mm_castsi128_ps(hi), _MM_SHUFFLE(2, 0, 2, 0)));
}

RAS_INLINE I lanes() {  // 0, 1, 2, 3
    return _mm_setr_epi32(0, 1, 2, 3);
}
RAS_INLINE I add32(I a, I b) {
    return _mm_add_epi32(a, b);
}
RAS_INLINE I sub32(I a, I b) {
    return _mm_sub_epi32(a, b);
}
template <int N>
RAS_INLINE I sra32(I a) {
    return _mm_srai_epi32(a, N);
}
template <int N>
RAS_INLINE I shl16(I a) {
    return _mm_slli_epi16(a, N);
}
RAS_INLINE I select(M m, I a, I b) {  // m ? a : b
    return _mm_or_si128(_mm_and_si128(m, a), _mm_andnot_si128(m, b));
}
// Signed 32-bit minimum and maximum (SSE2 has no pminsd).
RAS_INLINE I min32(I a, I b) {
    return select(_mm_cmplt_epi32(a, b), a, b);
}
RAS_INLINE I max32(I a, I b) {
    return select(_mm_cmpgt_epi32(a, b), a, b);
}
RAS_INLINE I keep(M m, I a) {  // m ? a : 0
    return _mm_and_si128(m, a);
}
RAS_INLINE I decIf(M m, I a) {  // m ? a - 1 : a
    return _mm_add_epi32(a, m);
}
// Bytes (8) or 16-bit values (16) of a and b interleaved, from the low or high half.
RAS_INLINE I interleaveLo8(I a, I b) {
    return _mm_unpacklo_epi8(a, b);
}
RAS_INLINE I interleaveHi8(I a, I b) {
    return _mm_unpackhi_epi8(a, b);
}
RAS_INLINE I interleaveLo16(I a, I b) {
    return _mm_unpacklo_epi16(a, b);
}
RAS_INLINE I interleaveHi16(I a, I b) {
    return _mm_unpackhi_epi16(a, b);
}
// The even (odd) 32-bit lanes of a, then those of b.
RAS_INLINE I evens(I a, I b) {
    return _mm_castps_si128(
        _mm_shuffle_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b), _MM_SHUFFLE(2, 0, 2, 0)));
}
RAS_INLINE I odds(I a, I b) {
    return _mm_castps_si128(
        _mm_shuffle_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b), _MM_SHUFFLE(3, 1, 3, 1)));
}
RAS_INLINE M maskAndNot(M a, M b) {  // ~a & b
    return _mm_andnot_si128(a, b);
}
RAS_INLINE bool anyLane(M m) {
    return _mm_movemask_epi8(m) != 0;
}
RAS_INLINE bool allLanes(M m) {
    return _mm_movemask_epi8(m) == 0xFFFF;
}

// Floats, one per lane: the same IEEE operations as the scalar code.
using F = __m128;

RAS_INLINE F splatf(float v) {
    return _mm_set1_ps(v);
}
RAS_INLINE F addf(F a, F b) {
    return _mm_add_ps(a, b);
}
RAS_INLINE F subf(F a, F b) {
    return _mm_sub_ps(a, b);
}
RAS_INLINE F mulf(F a, F b) {
    return _mm_mul_ps(a, b);
}
RAS_INLINE F divf(F a, F b) {
    return _mm_div_ps(a, b);
}
RAS_INLINE F minf(F a, F b) {  // a < b ? a : b
    return _mm_min_ps(a, b);
}
RAS_INLINE F maxf(F a, F b) {  // a > b ? a : b
    return _mm_max_ps(a, b);
}
RAS_INLINE M cmpgtf(F a, F b) {  // false where either is not a number
    return _mm_castps_si128(_mm_cmpgt_ps(a, b));
}
RAS_INLINE M cmpltf(F a, F b) {
    return _mm_castps_si128(_mm_cmplt_ps(a, b));
}
RAS_INLINE M cmpgef(F a, F b) {
    return _mm_castps_si128(_mm_cmpge_ps(a, b));
}
RAS_INLINE F selectf(M m, F a, F b) {  // m ? a : b
    const F mf = _mm_castsi128_ps(m);
    return _mm_or_ps(_mm_and_ps(mf, a), _mm_andnot_ps(mf, b));
}
RAS_INLINE I toInt(F v) {  // (int32_t)v, truncating
    return _mm_cvttps_epi32(v);
}
RAS_INLINE F toFloat(I v) {
    return _mm_cvtepi32_ps(v);
}
RAS_INLINE I bitsOf(F v) {
    return _mm_castps_si128(v);
}

// The stages, written once over the operations above: interpolation and level choice,
#include "tessra/ras_interp_lanes.h"
// the combine stages,
#include "tessra/ras_combine_lanes.h"
// blending and packing,
#include "tessra/ras_blend_lanes.h"
// then texel addressing, expansion and filtering.
#include "tessra/ras_texel_lanes.h"

}  // namespace sse2
}  // namespace tessra
