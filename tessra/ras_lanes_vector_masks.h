// ras_lanes_vector_masks.h: the lane-mask operations and the pixel access of the targets
// whose masks are vectors (all ones or zero per 32-bit lane: SSE2, AVX2), written once.
//
// Included by those targets' ras_fast_<target>.cpp inside their namespace, after
// ras_lanes_generic.h, ras_lanes_x86.h and their widen16, narrow16 and narrowMask (kLanes
// 16-bit values in the low lanes of an SSE register, to 32-bit lanes and back).
RAS_INLINE M all() {
    return I{} - 1;
}
RAS_INLINE M none() {
    return M{};
}
RAS_INLINE M cmpeq(I a, I b) {
    return a == b;
}
RAS_INLINE M cmpgt(I a, I b) {
    return a > b;
}
// a <= b and a != b, lane by lane.
RAS_INLINE M cmple(I a, I b) {
    return a <= b;
}
RAS_INLINE M cmpne(I a, I b) {
    return a != b;
}
RAS_INLINE M maskAnd(M a, M b) {
    return a & b;
}
RAS_INLINE M maskAndNot(M a, M b) {  // ~a & b
    return ~a & b;
}
RAS_INLINE bool allLanes(M m) {  // a bit per byte
    return RAS_MM(movemask_epi8)(m) == (int)(~0ull >> (64 - 4 * kLanes));
}
RAS_INLINE I select(M m, I a, I b) {  // m ? a : b
    return m ? a : b;
}
RAS_INLINE I keep(M m, I a) {  // m ? a : 0
    return m & a;
}
RAS_INLINE I decIf(M m, I a) {  // m ? a - 1 : a
    return a + m;
}
RAS_INLINE M firstLanes(int n) {  // lanes 0 .. n - 1
    return cmpgt(splat(n), lanes());
}
RAS_INLINE M laneRange(int from, int to) {  // lanes from .. to - 1
    return maskAndNot(cmpgt(splat(from), lanes()), firstLanes(to));
}

// Float compares (false where either is not a number) and selection.
RAS_INLINE M cmpgtf(F a, F b) {
    return a > b;
}
RAS_INLINE M cmpltf(F a, F b) {
    return a < b;
}
RAS_INLINE M cmpgef(F a, F b) {
    return a >= b;
}
RAS_INLINE F selectf(M m, F a, F b) {  // m ? a : b
    return m ? a : b;
}

// Pixel values as the stores take them: one per 32-bit lane (BlockIo and PackedPixels
// narrow them).
RAS_INLINE Out narrowPixels(I v) {
    return v;
}

// A block's pixels: kLanes lanes of one row from p. Whole when the block lies inside the
// surface (it then lies inside one tile, whose worker alone touches it); otherwise only
// the lanes inside the surface are read and written.
struct BlockIo {
    uint16_t* p;
    int n;  // lanes inside the surface: 1..kLanes
    RAS_INLINE __m128i read() const {
        __m128i v{};
        if (n == kLanes)
            std::memcpy(&v, p, kLanes * 2);
        else
            std::memcpy(&v, p, (size_t)n * 2);
        return v;
    }
    RAS_INLINE I load() const { return widen16(read()); }
    // Writes the lanes that mask selects.
    RAS_INLINE void store(Out v, M mask) const {
        if (n == kLanes) {
            __m128i nv = narrow16(v);
            if (!allLanes(mask)) {
                // Each byte by its sign (vpblendvb where the target has it).
                using Bytes = int8_t __attribute__((vector_size(16)));
                nv = (__m128i)((Bytes)narrowMask(mask) < 0 ? (Bytes)nv : (Bytes)read());
            }
            std::memcpy(p, &nv, kLanes * 2);
            return;
        }
        const LaneValues out = lanesOf(v), m = lanesOf(mask);
        for (int i = 0; i < n; i++)
            if (m.v[i]) p[i] = (uint16_t)out.v[i];
    }
};

// The pixels of a packed block: lane i is the pixel at[i] of a buffer (row-major), read and
// written one lane at a time, each exactly its two bytes: a wider read would overlap a
// neighbour just written and wait for that store.
struct PackedPixels {
    LaneValues at;
    RAS_INLINE PackedPixels(const PackedRun*, int, I x, I y, int width)
        : at(lanesOf(y * width + x)) {}
    template <size_t... K>
    RAS_INLINE I load(const uint16_t* buffer, std::index_sequence<K...>) const {
        __m128i v{};
        ((v = _mm_insert_epi16(v, buffer[at.v[K]], K)), ...);
        return widen16(v);
    }
    RAS_INLINE I load(const uint16_t* buffer) const {
        return load(buffer, std::make_index_sequence<kLanes>());
    }
    // Writes the lanes that mask selects.
    RAS_INLINE void store(uint16_t* buffer, Out v, M mask) const {
        uint16_t out[8];
        const __m128i narrow = narrow16(v);
        std::memcpy(out, &narrow, sizeof out);
        const int m = RAS_MM(movemask_ps)((F)mask);
        if (m == (1 << kLanes) - 1) {
            for (int i = 0; i < kLanes; i++) buffer[at.v[i]] = out[i];
            return;
        }
        for (int i = 0; i < kLanes; i++)
            if (m & (1 << i)) buffer[at.v[i]] = out[i];
    }
};
