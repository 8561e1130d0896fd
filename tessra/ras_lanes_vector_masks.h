// ras_lanes_vector_masks.h: the lane-mask operations of the targets whose masks are
// vectors (all ones or zero per 32-bit lane: SSE2, AVX2), written once with the compiler's
// vector extensions.
//
// Included by those targets' ras_fast_<target>.cpp inside their namespace, after
// ras_lanes_generic.h.
RAS_INLINE M all() {
    return (M)(V32{} - 1);
}
RAS_INLINE M none() {
    return M{};
}
RAS_INLINE M cmpeq(I a, I b) {
    return (M)((V32)a == (V32)b);
}
RAS_INLINE M cmpgt(I a, I b) {
    return (M)((V32)a > (V32)b);
}
// a <= b and a != b, lane by lane.
RAS_INLINE M cmple(I a, I b) {
    return (M)((V32)a <= (V32)b);
}
RAS_INLINE M cmpne(I a, I b) {
    return (M)((V32)a != (V32)b);
}
RAS_INLINE M maskAnd(M a, M b) {
    return and_(a, b);
}
RAS_INLINE M maskAndNot(M a, M b) {  // ~a & b
    return andnot(a, b);
}
RAS_INLINE bool allLanes(M m) {  // a bit per byte
    return RAS_MM(movemask_epi8)(m) == (int)(~0ull >> (64 - 4 * kLanes));
}
RAS_INLINE I select(M m, I a, I b) {  // m ? a : b
    return (I)((V32)m ? (V32)a : (V32)b);
}
RAS_INLINE I keep(M m, I a) {  // m ? a : 0
    return and_(m, a);
}
RAS_INLINE I decIf(M m, I a) {  // m ? a - 1 : a
    return add32(a, m);
}
RAS_INLINE M firstLanes(int n) {  // lanes 0 .. n - 1
    return cmpgt(splat(n), lanes());
}
RAS_INLINE M laneRange(int from, int to) {  // lanes from .. to - 1
    return maskAndNot(cmpgt(splat(from), lanes()), firstLanes(to));
}

// Float compares (false where either is not a number) and selection.
RAS_INLINE M cmpgtf(F a, F b) {
    return (M)(a > b);
}
RAS_INLINE M cmpltf(F a, F b) {
    return (M)(a < b);
}
RAS_INLINE M cmpgef(F a, F b) {
    return (M)(a >= b);
}
RAS_INLINE F selectf(M m, F a, F b) {  // m ? a : b
    return (V32)m ? a : b;
}
