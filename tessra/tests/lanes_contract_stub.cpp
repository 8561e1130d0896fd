// lanes_contract_stub.cpp: a target of the fast spans, four lanes of SSE2, that leaves out
// names the stages need (gather, the level look-ups) and gives one of the wrong type
// (ditherThresholds): the lanes_contract test compiles it, syntax only, and expects the
// contract's one message with a note naming each of them.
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
namespace stub {

constexpr int kLanes = 4;
#define RAS_MM(op) _mm_##op

#include "tessra/ras_lanes_generic.h"
#include "tessra/ras_lanes_x86.h"

using M = I;
using Out = I;

RAS_INLINE I widen16(I v) {
    return _mm_unpacklo_epi16(v, _mm_setzero_si128());
}
RAS_INLINE I narrow16(I v) {
    return _mm_packs_epi32(v, v);
}
RAS_INLINE I narrowMask(M m) {
    return _mm_packs_epi32(m, m);
}

#include "tessra/ras_lanes_vector_masks.h"

RAS_INLINE bool anyLane(M m) {
    return _mm_movemask_epi8(m) != 0;
}
RAS_INLINE Out pixelSums(I lo, I hi) {
    return pairSums(lo, hi);
}
RAS_INLINE I loadTexels(const uint8_t* q, int) {
    return loadu(q);
}
RAS_INLINE I gatherColumns(const uint32_t* table, I k) {
    return lookupLanes(table, k);
}
RAS_INLINE void columnPairs(const uint32_t* table, I k, I& left, I& right) {
    left = gatherColumns(table, k);
    right = gatherColumns(table + 1, k);
}
RAS_INLINE F ditherThresholds(I x, I) {  // floats, where the stages take integers
    return toFloat(x);
}
RAS_INLINE I shlv32(I a, I) {
    return a;
}
RAS_INLINE I srav32(I a, I) {
    return a;
}
struct LevelTable {
    const int32_t* offsets;
};

#include "tessra/ras_stages_lanes.h"

}  // namespace stub
}  // namespace tessra
