// ras_lanes_x86.h: the lane operations that the compiler's vector extensions compile to
// more instructions (broadcasts, widening unpacks, shifts by one variable count, float
// minimum and maximum, the alpha shuffle) or cannot write (madd, saturating packs),
// written once with the x86 intrinsics (the web toolchain's SSE2 intrinsics too) through
// their prefix: RAS_MM(op) is _mm_op, _mm256_op or _mm512_op.
//
// Included by each x86 ras_fast_<target>.cpp inside its namespace, after
// ras_lanes_generic.h, once it has defined RAS_MM.

RAS_INLINE I splat(int32_t v) {
    return RAS_MM(set1_epi32)(v);
}
RAS_INLINE I splat16(int16_t v) {
    return RAS_MM(set1_epi16)(v);
}
RAS_INLINE F splatf(float v) {
    return RAS_MM(set1_ps)(v);
}
// The bytes of the low or high half of each 128-bit part as 16-bit values.
RAS_INLINE I widenLo8(I a) {
    return RAS_MM(unpacklo_epi8)(a, I{});
}
RAS_INLINE I widenHi8(I a) {
    return RAS_MM(unpackhi_epi8)(a, I{});
}
// Shifts of every 32-bit lane by one count n (logical left, arithmetic right).
RAS_INLINE I shl32n(I a, int n) {
    return RAS_MM(sll_epi32)(a, _mm_cvtsi32_si128(n));
}
RAS_INLINE I sra32n(I a, int n) {
    return RAS_MM(sra_epi32)(a, _mm_cvtsi32_si128(n));
}
// A pixel's alpha channel over its four 16-bit channel lanes.
RAS_INLINE I alpha16(I c16) {
    return RAS_MM(shufflehi_epi16)(RAS_MM(shufflelo_epi16)(c16, 0xFF), 0xFF);
}
// Float minimum and maximum: a < b ? a : b, a > b ? a : b.
RAS_INLINE F minf(F a, F b) {
    return RAS_MM(min_ps)(a, b);
}
RAS_INLINE F maxf(F a, F b) {
    return RAS_MM(max_ps)(a, b);
}
// Each pixel's two pairs of 16-bit products summed into a 32-bit lane.
RAS_INLINE I madd16(I a, I b) {
    return RAS_MM(madd_epi16)(a, b);
}
RAS_INLINE I pack16(I lo, I hi) {  // unsigned saturation
    return RAS_MM(packus_epi16)(lo, hi);
}
