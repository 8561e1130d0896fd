// ras_fast_sse2.cpp: the fast spans compiled for SSE2 (every x86-64 processor): four
// pixels, one per 32-bit lane, lane masks as vectors (all ones or zero per lane); row
// blocks, packed blocks and cached rows (ras_stages_lanes.h) over the lane operations and
// memory access below (the names ras_lanes_contract.h lists).
//
// Unpacking to 16-bit channels gives pixels 0, 1 ("lo") and 2, 3 ("hi"); packing the two
// back restores the order.
#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <concepts>
#include <cstdint>
#include <cstring>
#include <utility>

#include "tessra/ras_blend.h"
#include "tessra/ras_internal.h"
#include "tessra/ras_pixel.h"

namespace tessra {
namespace sse2 {

constexpr int kLanes = 4;
#define RAS_MM(op) _mm_##op  // the intrinsics of this target

#include "tessra/ras_lanes_generic.h"
#include "tessra/ras_lanes_x86.h"

using M = I;    // a lane mask
using Out = I;  // four 5:6:5 pixels, one per 32-bit lane

// Four 16-bit values (the low 64 bits) to 32-bit lanes, and back.
RAS_INLINE I widen16(I v) {
    return _mm_unpacklo_epi16(v, _mm_setzero_si128());
}
RAS_INLINE I narrow16(I v) {
    v = _mm_shufflelo_epi16(v, _MM_SHUFFLE(3, 1, 2, 0));
    v = _mm_shufflehi_epi16(v, _MM_SHUFFLE(3, 1, 2, 0));
    return _mm_shuffle_epi32(v, _MM_SHUFFLE(3, 1, 2, 0));
}
// A lane mask as four 16-bit lanes (the shuffles keep each lane's low half).
RAS_INLINE I narrowMask(M m) {
    return narrow16(m);
}

#include "tessra/ras_lanes_vector_masks.h"

RAS_INLINE bool anyLane(M m) {
    return _mm_movemask_epi8(m) != 0;
}

// The two sums of each pixel's 64-bit lane (from madd16 of lo and hi), in order.
RAS_INLINE Out pixelSums(I lo, I hi) {
    return pairSums(lo, hi);
}

// Memory access and per-lane shifts, each target its own as measured.
RAS_INLINE I gather(const uint8_t* p, I byteOffsets) {
    return gatherLoads(p, byteOffsets);
}
// Four raw texels from q (two bytes each, or one when bppShift is 0) in 32-bit lanes.
RAS_INLINE I loadTexels(const uint8_t* q, int bppShift) {
    const I z = _mm_setzero_si128();
    if (bppShift) return _mm_unpacklo_epi16(_mm_loadl_epi64((const __m128i*)q), z);
    int32_t v;
    std::memcpy(&v, q, 4);
    return _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(v), z), z);
}
// table[k] of each lane; and table[k], table[k + 1].
RAS_INLINE I gatherColumns(const uint32_t* table, I k) {
    return lookupLanes(table, k);
}
RAS_INLINE void columnPairs(const uint32_t* table, I k, I& left, I& right) {
    left = gatherColumns(table, k);
    right = gatherColumns(table + 1, k);
}

// ditherThreshold of each lane's pixel.
RAS_INLINE I ditherThresholds(I x, I y) {
    return lookupLanes(kDitherThresholds.data(), (y & 3) << 2 | (x & 3));
}

// Each lane shifted by its own count. SSE2 shifts a register by one count: by that one
// when every lane has it (a level shared by the register's pixels, the common case), else
// lane by lane.
RAS_INLINE bool sameLanes(I v, int& first) {
    first = _mm_cvtsi128_si32(v);
    return allLanes(cmpeq(v, splat(first)));
}
template <bool LEFT>
RAS_INLINE I shiftv32(I a, I n) {
    int n0;
    if (sameLanes(n, n0))
        return LEFT ? _mm_sll_epi32(a, _mm_cvtsi32_si128(n0))
                    : _mm_sra_epi32(a, _mm_cvtsi32_si128(n0));
    const LaneValues v = lanesOf(a), c = lanesOf(n);
    return perLane([&](int i) __attribute__((always_inline)) {
        return LEFT ? v.v[i] << c.v[i] : v.v[i] >> c.v[i];
    });
}
RAS_INLINE I shlv32(I a, I n) {
    return shiftv32<true>(a, n);
}
RAS_INLINE I srav32(I a, I n) {  // arithmetic
    return shiftv32<false>(a, n);
}

// The byte offsets of a texture's levels, looked up per lane (one look-up when the lanes
// share a level).
struct LevelTable {
    const int32_t* offsets;
};
RAS_INLINE LevelTable levelTable(const TexView& t) {
    return LevelTable{t.levelOffsets};
}
RAS_INLINE I levelBase(const LevelTable& t, I level) {
    int l0;
    return sameLanes(level, l0) ? splat(t.offsets[l0]) : lookupLanes(t.offsets, level);
}

#include "tessra/ras_stages_lanes.h"

RowsFn chooseSpan(const DrawState& ds, bool affine, bool cached) {
    return pickSpan(ds, affine, cached);
}

}  // namespace sse2
}  // namespace tessra
