// ras_lanes_avx2.h: the lane operations of the AVX2 target: eight pixels, one per 32-bit
// lane, lane masks as vectors (all ones or zero per lane).
//
// The written-once stages (ras_*_lanes.h) use only these. Byte and word shuffles, unpacks
// and packs work within each 128-bit half, so unpacking to 16-bit channels gives pixels
// 0, 1 | 4, 5 ("lo") and 2, 3 | 6, 7 ("hi"), and packing the two back restores the order.
// Included only where AVX2 code is compiled (under its target pragma).
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "tessra/ras_internal.h"

namespace tessra {
namespace avx2 {

using I = __m256i;
using M = __m256i;    // a lane mask
using Out = __m256i;  // eight 5:6:5 pixels, one per 32-bit lane

RAS_INLINE I zero() {
    return _mm256_setzero_si256();
}
RAS_INLINE I splat(int32_t v) {
    return _mm256_set1_epi32(v);
}
RAS_INLINE I splat16(int16_t v) {
    return _mm256_set1_epi16(v);
}
RAS_INLINE I splat64(int64_t v) {
    return _mm256_set1_epi64x(v);
}
RAS_INLINE I and_(I a, I b) {
    return _mm256_and_si256(a, b);
}
RAS_INLINE I or_(I a, I b) {
    return _mm256_or_si256(a, b);
}
RAS_INLINE I xor_(I a, I b) {
    return _mm256_xor_si256(a, b);
}
RAS_INLINE I andnot(I a, I b) {  // ~a & b
    return _mm256_andnot_si256(a, b);
}
template <int N>
RAS_INLINE I shr32(I a) {
    return _mm256_srli_epi32(a, N);
}
template <int N>
RAS_INLINE I shl32(I a) {
    return _mm256_slli_epi32(a, N);
}
template <int N>
RAS_INLINE I shr16(I a) {
    return _mm256_srli_epi16(a, N);
}
RAS_INLINE I add16(I a, I b) {
    return _mm256_add_epi16(a, b);
}
RAS_INLINE I sub16(I a, I b) {
    return _mm256_sub_epi16(a, b);
}
RAS_INLINE I mul16(I a, I b) {
    return _mm256_mullo_epi16(a, b);
}
RAS_INLINE I min16(I a, I b) {  // values below 32768
    return _mm256_min_epu16(a, b);
}
RAS_INLINE I madd16(I a, I b) {
    return _mm256_madd_epi16(a, b);
}
RAS_INLINE I widenLo8(I a) {
    return _mm256_unpacklo_epi8(a, _mm256_setzero_si256());
}
RAS_INLINE I widenHi8(I a) {
    return _mm256_unpackhi_epi8(a, _mm256_setzero_si256());
}
RAS_INLINE I pack16(I lo, I hi) {  // unsigned saturation
    return _mm256_packus_epi16(lo, hi);
}
// Each 32-bit value repeated into both 16-bit halves of a 64-bit pair: v0 v0 v1 v1 from the
// low (unpacklo) or high (unpackhi) half of each 128-bit part.
RAS_INLINE I pairLo32(I a) {
    return _mm256_unpacklo_epi32(a, a);
}
RAS_INLINE I pairHi32(I a) {
    return _mm256_unpackhi_epi32(a, a);
}
// A pixel's alpha channel over its four 16-bit channel lanes.
RAS_INLINE I alpha16(I c16) {
    return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(c16, 0xFF), 0xFF);
}

RAS_INLINE M all() {
    return _mm256_set1_epi32(-1);
}
RAS_INLINE M none() {
    return _mm256_setzero_si256();
}
RAS_INLINE M cmpeq(I a, I b) {
    return _mm256_cmpeq_epi32(a, b);
}
RAS_INLINE M cmpgt(I a, I b) {
    return _mm256_cmpgt_epi32(a, b);
}
// a <= b and a != b, lane by lane.
RAS_INLINE M cmple(I a, I b) {
    return _mm256_xor_si256(_mm256_cmpgt_epi32(a, b), _mm256_set1_epi32(-1));
}
RAS_INLINE M cmpne(I a, I b) {
    return _mm256_xor_si256(_mm256_cmpeq_epi32(a, b), _mm256_set1_epi32(-1));
}
RAS_INLINE M maskAnd(M a, M b) {
    return _mm256_and_si256(a, b);
}
// The two sums of each pixel's 64-bit lane (from madd16 of lo and hi) added, in order.
RAS_INLINE Out pixelSums(I lo, I hi) {
    return _mm256_hadd_epi32(lo, hi);  // per half: p0 p1 p2 p3 | p4 p5 p6 p7
}

// The stages, written once over the operations above: the combine stages,
#include "tessra/ras_combine_lanes.h"
// then blending and packing, which use them.
#include "tessra/ras_blend_lanes.h"

}  // namespace avx2
}  // namespace tessra
