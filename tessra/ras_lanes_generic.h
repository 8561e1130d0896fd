// ras_lanes_generic.h: the lane operations that every target writes alike, written once
// with the compiler's vector extensions over the target's registers (I: integers, F:
// floats); the compiler picks the target's instructions for them.
//
// Included by each ras_lanes_<target>.h inside its namespace, once it has named I and F.
using V32 = int32_t __attribute__((vector_size(sizeof(I))));
using U32 = uint32_t __attribute__((vector_size(sizeof(I))));
using V16 = int16_t __attribute__((vector_size(sizeof(I))));
using U16 = uint16_t __attribute__((vector_size(sizeof(I))));
using V64 = int64_t __attribute__((vector_size(sizeof(I))));

RAS_INLINE I and_(I a, I b) {
    return (I)((V32)a & (V32)b);
}
RAS_INLINE I or_(I a, I b) {
    return (I)((V32)a | (V32)b);
}
RAS_INLINE I xor_(I a, I b) {
    return (I)((V32)a ^ (V32)b);
}
RAS_INLINE I andnot(I a, I b) {  // ~a & b
    return (I)(~(V32)a & (V32)b);
}
// Shifts by a constant: of 32-bit lanes (logical, or arithmetic: sra32) and 16-bit lanes.
template <int N>
RAS_INLINE I shr32(I a) {
    return (I)((U32)a >> N);
}
template <int N>
RAS_INLINE I sra32(I a) {
    return (I)((V32)a >> N);
}
template <int N>
RAS_INLINE I shl32(I a) {
    return (I)((U32)a << N);
}
template <int N>
RAS_INLINE I shr16(I a) {
    return (I)((U16)a >> N);
}
template <int N>
RAS_INLINE I shl16(I a) {
    return (I)((U16)a << N);
}
// Sums, differences and products modulo 2^32 (32-bit lanes) or 2^16 (16-bit lanes).
RAS_INLINE I add32(I a, I b) {
    return (I)((U32)a + (U32)b);
}
RAS_INLINE I sub32(I a, I b) {
    return (I)((U32)a - (U32)b);
}
RAS_INLINE I add16(I a, I b) {
    return (I)((U16)a + (U16)b);
}
RAS_INLINE I sub16(I a, I b) {
    return (I)((U16)a - (U16)b);
}
RAS_INLINE I mul16(I a, I b) {
    return (I)((U16)a * (U16)b);
}

// Floats: the same IEEE operations as the scalar code.
RAS_INLINE F addf(F a, F b) {
    return a + b;
}
RAS_INLINE F subf(F a, F b) {
    return a - b;
}
RAS_INLINE F mulf(F a, F b) {
    return a * b;
}
RAS_INLINE F divf(F a, F b) {
    return a / b;
}
