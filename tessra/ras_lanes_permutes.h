// ras_lanes_permutes.h: the operations of the targets that shift and permute each 32-bit
// lane by its own count or index (AVX2, AVX-512), written once: per-lane shifts, the level
// and dither look-ups, the cached rows' texel loads and column pairs.
//
// Included by those targets' ras_fast_<target>.cpp inside their namespace, after their lane
// masks and gatherColumns.
RAS_INLINE I shlv32(I a, I n) {  // each lane by its own count
    return RAS_MM(sllv_epi32)(a, n);
}
RAS_INLINE I srav32(I a, I n) {  // arithmetic
    return RAS_MM(srav_epi32)(a, n);
}

// The byte offsets of a texture's levels, looked up per lane: by a permute of the table's
// first kLanes entries, and with eight lanes of the next eight for a texture of more levels.
struct LevelTable {
    I lower, upper;  // entries 0.., 16 - kLanes..
    bool more;       // more than kLanes levels
};
RAS_INLINE LevelTable levelTable(const TexView& t) {
    return LevelTable{loadu(t.levelOffsets), loadu(t.levelOffsets + 16 - kLanes),
                      t.numLevels > kLanes};
}
RAS_INLINE I levelBase(const LevelTable& t, I level) {
    const I base = __builtin_shuffle(t.lower, level);
    if (kLanes == 16 || !t.more) return base;
    return select(cmpgt(level, splat(kLanes - 1)), __builtin_shuffle(t.upper, level), base);
}

// ditherThreshold of each lane's pixel: kDitherThresholds[(y & 3) x 4 + (x & 3)], by permutes
// of the table's one (sixteen lanes) or two (eight) registers.
RAS_INLINE I ditherThresholds(I x, I y) {
    const I i = (y & 3) << 2 | (x & 3);
    const int32_t* t = kDitherThresholds.data();
    if constexpr (kLanes == 16)
        return __builtin_shuffle(loadu(t), i);
    else
        return __builtin_shuffle(loadu(t), loadu(t + 8), i);
}

// kLanes raw texels from q (two bytes each, or one when bppShift is 0) in 32-bit lanes.
RAS_INLINE I loadTexels(const uint8_t* q, int bppShift) {
    if (bppShift) {
        long long __attribute__((vector_size(sizeof(I) / 2))) v;  // kLanes 16-bit values
        std::memcpy(&v, q, sizeof v);
        return RAS_MM(cvtepu16_epi32)(v);
    }
    __m128i v{};
    std::memcpy(&v, q, kLanes);
    return RAS_MM(cvtepu8_epi32)(v);
}

// The cached columns k and k + 1 of each lane. When the lanes' columns lie within kLanes
// of the first lane's (a magnified picture: neighbouring pixels share columns), two loads
// and two in-register permutes replace the gathers.
RAS_INLINE void columnPairs(const uint32_t* table, I k, I& left, I& right) {
    const int k0 = k[0];
    const I rel = k - k0;
    if (allLanes(cmpeq(rel & -kLanes, I{}))) {
        left = __builtin_shuffle(loadu(table + k0), rel);
        right = __builtin_shuffle(loadu(table + k0 + 1), rel);
        return;
    }
    left = gatherColumns(table, k);
    right = gatherColumns(table + 1, k);
}
