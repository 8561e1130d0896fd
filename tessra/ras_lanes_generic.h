// ras_lanes_generic.h: the target's registers (I: integers, F: floats) and the lane
// operations that every target writes alike, written once with the compiler's vector
// extensions, which pick the target's instructions (ras_lanes_contract.h lists what a
// target adds).
//
// Included by each ras_fast_<target>.cpp inside its namespace, once it has set kLanes.

// The registers, kLanes lanes of 32 bits: I of integers (a pixel per lane), F of floats.
// Their operators act lane by lane as on int32_t and float (>> on I is arithmetic), a
// scalar operand in every lane; no formula here overflows (the sanitizer build checks
// vector sums too). The intrinsics take I as their own integer registers (the same bits):
// the fast-path files are compiled with -flax-vector-conversions, which still keeps
// integers and floats apart.
using I = int32_t __attribute__((vector_size(4 * kLanes), may_alias));
using F = float __attribute__((vector_size(4 * kLanes), may_alias));
// The same bits seen as other lanes.
using V8 = int8_t __attribute__((vector_size(sizeof(I))));
using V16 = int16_t __attribute__((vector_size(sizeof(I))));
using U16 = uint16_t __attribute__((vector_size(sizeof(I))));
using U32 = uint32_t __attribute__((vector_size(sizeof(I))));
using V64 = int64_t __attribute__((vector_size(sizeof(I))));
using U64 = uint64_t __attribute__((vector_size(sizeof(I))));

// A logical shift by a constant of 32-bit lanes (>> on I is arithmetic; 16-bit lanes are
// U16, whose >> is logical).
template <int N>
RAS_INLINE I shr32(I a) {
    return (I)((U32)a >> N);
}
// Signed minimum and maximum of 16-bit lanes and of 32-bit lanes.
RAS_INLINE I min16(I a, I b) {
    return (I)((V16)a < (V16)b ? (V16)a : (V16)b);
}
RAS_INLINE I min32(I a, I b) {
    return a < b ? a : b;
}
RAS_INLINE I max32(I a, I b) {
    return a > b ? a : b;
}

// Shuffles within each 128-bit part (the unpacks and shuffles every target has): element
// i of the result is element pick(i) of a, or of b from n on.
enum class Pick { lo, hi, evens, odds };
template <typename V, Pick P>
constexpr int pick(int i) {
    constexpr int n = sizeof(V) / sizeof(V{}[0]), e = 16 / sizeof(V{}[0]);  // all, per part
    const int part = i / e * e, j = i % e;
    switch (P) {
        case Pick::lo:  // the low halves of a and b interleaved
            return part + j / 2 + j % 2 * n;
        case Pick::hi:  // the high halves
            return part + e / 2 + j / 2 + j % 2 * n;
        case Pick::evens:  // 32-bit elements 0, 2 of a, then of b
            return part + j % 2 * 2 + j / 2 * n;
        default:  // Pick::odds: 1, 3
            return part + j % 2 * 2 + 1 + j / 2 * n;
    }
}
template <typename V, Pick P, size_t... K>
RAS_INLINE I shuffle(I a, I b, std::index_sequence<K...>) {
    return (I)__builtin_shufflevector((V)a, (V)b, pick<V, P>(K)...);
}
template <typename V, Pick P>
RAS_INLINE I shuffle(I a, I b) {
    return shuffle<V, P>(a, b, std::make_index_sequence<sizeof(V) / sizeof(V{}[0])>());
}
// Bytes (8) or 16-bit values (16) of a and b interleaved, from the low or high half of
// each 128-bit part.
RAS_INLINE I interleaveLo8(I a, I b) {
    return shuffle<V8, Pick::lo>(a, b);
}
RAS_INLINE I interleaveHi8(I a, I b) {
    return shuffle<V8, Pick::hi>(a, b);
}
RAS_INLINE I interleaveLo16(I a, I b) {
    return shuffle<V16, Pick::lo>(a, b);
}
RAS_INLINE I interleaveHi16(I a, I b) {
    return shuffle<V16, Pick::hi>(a, b);
}
// Each 32-bit value repeated into both 16-bit halves of a 64-bit pair: v0 v0 v1 v1 from the
// low or high half of each 128-bit part.
RAS_INLINE I pairLo32(I a) {
    return shuffle<I, Pick::lo>(a, a);
}
RAS_INLINE I pairHi32(I a) {
    return shuffle<I, Pick::hi>(a, a);
}
// The even (odd) 32-bit lanes of a, then those of b, per 128-bit part (as floats: one
// shufps at every width).
RAS_INLINE I evens(I a, I b) {
    return shuffle<F, Pick::evens>(a, b);
}
RAS_INLINE I odds(I a, I b) {
    return shuffle<F, Pick::odds>(a, b);
}

template <size_t... K>
RAS_INLINE I lanes(std::index_sequence<K...>) {
    return I{(int32_t)K...};
}
RAS_INLINE I lanes() {  // 0, 1, 2, ...
    return lanes(std::make_index_sequence<sizeof(I) / 4>());
}
// Memory access one lane at a time: the lanes of a register in order (stored, and read back
// from memory: GCC would extract each from the register, in more instructions; stored as
// floats, as the x86 store_ps does: GCC orders the code around an integer store
// otherwise), and a register built from lane i = f(i).
struct LaneValues {
    alignas(sizeof(I)) int32_t v[kLanes];
};
RAS_INLINE LaneValues lanesOf(I a) {
    LaneValues l;
    *(F*)l.v = (F)a;
    return l;
}
template <typename Fn, size_t... K>
RAS_INLINE I perLane(Fn f, std::index_sequence<K...>) {
    return I{(int32_t)f((int)K)...};
}
template <typename Fn>
RAS_INLINE I perLane(Fn f) {
    return perLane(f, std::make_index_sequence<kLanes>());
}
// table[index] of each lane, one lane at a time.
template <typename T>
RAS_INLINE I lookupLanes(const T* table, I index) {
    const LaneValues i = lanesOf(index);
    return perLane([&](int l) __attribute__((always_inline)) { return table[i.v[l]]; });
}
// 32-bit loads at byte offsets from p, one lane at a time (texture memory has slack past
// its end, so a load at the last texel stays inside the allocation).
RAS_INLINE I gatherLoads(const uint8_t* p, I byteOffsets) {
    const LaneValues o = lanesOf(byteOffsets);
    return perLane([&](int i) __attribute__((always_inline)) {
        uint32_t v;
        std::memcpy(&v, p + o.v[i], 4);
        return v;
    });
}
RAS_INLINE I loadu(const void* p) {
    I v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Floats take the operators (+ - * /, with a float operand broadcast): the same IEEE
// operations as the scalar code.
RAS_INLINE I toInt(F v) {  // (int32_t)v, truncating
    return __builtin_convertvector(v, I);
}
RAS_INLINE F toFloat(I v) {
    return __builtin_convertvector(v, F);
}
RAS_INLINE I bitsOf(F v) {
    return (I)v;
}
// The two 32-bit sums of each 64-bit lane added into its low half; those of a, then those
// of b, per 128-bit part.
RAS_INLINE I pairSums(I a, I b) {
    return evens(a + (I)((U64)a >> 32), b + (I)((U64)b >> 32));
}
RAS_INLINE I splat64(int64_t v) {
    return (I)(V64{} + v);
}
