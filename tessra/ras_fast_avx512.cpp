// ras_fast_avx512.cpp: the fast spans compiled for AVX-512: sixteen pixels, one per 32-bit
// lane, lane masks in mask registers (one bit per pixel); the perspective triangles'
// packed blocks (a block's runs along rows each read and written with one masked access)
// and the bilinear copy of a screen-aligned picture (the far-plane background, the largest
// single draw of a frame) over the lane operations and memory access below (the names
// ras_lanes_contract.h lists).
//
// Byte and word shuffles, unpacks and packs work within each 128-bit quarter, so unpacking
// to 16-bit channels gives pixels 0, 1 | 4, 5 | 8, 9 | 12, 13 ("lo") and 2, 3 | 6, 7 |
// 10, 11 | 14, 15 ("hi"); packing the two back restores the order. Everything here is
// compiled for AVX-512 (the pragma below) and called only when the processor has it
// (ras_fast.cpp chooses).
#include <immintrin.h>

#include <algorithm>
#include <array>
#include <concepts>
#include <cstdint>
#include <cstring>
#include <utility>

#include "tessra/ras_blend.h"
#include "tessra/ras_internal.h"
#include "tessra/ras_pixel.h"

#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw,avx512vl,avx512dq")
// GCC 12 warns about the undefined first operand that its own AVX-512 headers pass to the
// unmasked conversions.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

namespace tessra {
namespace avx512 {

constexpr int kLanes = 16;
#define RAS_MM(op) _mm512_##op  // the intrinsics of this target

#include "tessra/ras_lanes_generic.h"
#include "tessra/ras_lanes_x86.h"

using M = __mmask16;  // a lane mask
using Out = __m256i;  // sixteen 5:6:5 pixels in order

// The two sums of each pixel's 64-bit lane (from madd16 of lo and hi), in order, narrowed
// to 16 bits.
RAS_INLINE Out pixelSums(I lo, I hi) {
    return _mm512_cvtepi32_epi16(pairSums(lo, hi));
}

// Lane masks: one bit per lane.
RAS_INLINE M all() {
    return 0xFFFF;
}
RAS_INLINE M none() {
    return 0;
}
RAS_INLINE M cmpeq(I a, I b) {
    return _mm512_cmpeq_epi32_mask(a, b);
}
RAS_INLINE M cmpgt(I a, I b) {
    return _mm512_cmpgt_epi32_mask(a, b);
}
// a <= b and a != b, lane by lane.
RAS_INLINE M cmple(I a, I b) {
    return _mm512_cmple_epi32_mask(a, b);
}
RAS_INLINE M cmpne(I a, I b) {
    return _mm512_cmpneq_epi32_mask(a, b);
}
RAS_INLINE M maskAnd(M a, M b) {
    return a & b;
}
RAS_INLINE M maskAndNot(M a, M b) {  // ~a & b
    return (M)(~a & b);
}
RAS_INLINE bool anyLane(M m) {
    return m != 0;
}
RAS_INLINE bool allLanes(M m) {
    return m == 0xFFFF;
}
RAS_INLINE I select(M m, I a, I b) {  // m ? a : b
    return _mm512_mask_blend_epi32(m, b, a);
}
RAS_INLINE I keep(M m, I a) {  // m ? a : 0
    return _mm512_maskz_mov_epi32(m, a);
}
RAS_INLINE I decIf(M m, I a) {  // m ? a - 1 : a
    return _mm512_mask_sub_epi32(a, m, a, _mm512_set1_epi32(1));
}
RAS_INLINE M firstLanes(int n) {  // lanes 0 .. n - 1
    return (M)((1u << n) - 1);
}
RAS_INLINE M laneRange(int from, int to) {  // lanes from .. to - 1
    return (M)(((1u << (to - from)) - 1) << from);
}

// Float compares (false where either is not a number) and selection.
RAS_INLINE M cmpgtf(F a, F b) {
    return _mm512_cmp_ps_mask(a, b, _CMP_GT_OQ);
}
RAS_INLINE M cmpltf(F a, F b) {
    return _mm512_cmp_ps_mask(a, b, _CMP_LT_OQ);
}
RAS_INLINE M cmpgef(F a, F b) {
    return _mm512_cmp_ps_mask(a, b, _CMP_GE_OQ);
}
RAS_INLINE F selectf(M m, F a, F b) {  // m ? a : b
    return _mm512_mask_blend_ps(m, b, a);
}

// Memory access, each target its own as measured.
// 32-bit loads at sixteen byte offsets from p. Texture memory has slack past its end, so a
// load at the last texel stays inside the allocation. Sixteen plain loads: the gather
// instruction takes a third longer per frame here. Every lane is loaded (its offset is a
// texel of the texture whether or not the lane is shaded), so nothing waits on the mask.
RAS_INLINE I gather(const uint8_t* p, I byteOffsets) {
    alignas(64) int32_t o[16];
    _mm512_store_si512(o, byteOffsets);
    uint32_t v[16];
    for (int i = 0; i < 16; i++) std::memcpy(&v[i], p + o[i], 4);
    __m128i q[4];
    for (int k = 0; k < 4; k++) {
        q[k] = _mm_cvtsi32_si128((int)v[4 * k]);
        q[k] = _mm_insert_epi32(q[k], (int)v[4 * k + 1], 1);
        q[k] = _mm_insert_epi32(q[k], (int)v[4 * k + 2], 2);
        q[k] = _mm_insert_epi32(q[k], (int)v[4 * k + 3], 3);
    }
    const __m256i a = _mm256_inserti128_si256(_mm256_castsi128_si256(q[0]), q[1], 1);
    const __m256i b = _mm256_inserti128_si256(_mm256_castsi128_si256(q[2]), q[3], 1);
    return _mm512_inserti64x4(_mm512_castsi256_si512(a), b, 1);
}

// Pixel values as the stores take them (sixteen 16-bit values in order here).
RAS_INLINE Out narrowPixels(I v) {
    return _mm512_cvtepi32_epi16(v);
}

// The pixels of a packed block, run by run: each run is read with one masked load and
// written with one masked store, of exactly its pixels.
struct PackedPixels {
    const PackedRun* runs;
    int count;
    RAS_INLINE PackedPixels(const PackedRun* runs_, int count_, I, I, int)
        : runs(runs_), count(count_) {}
    static RAS_INLINE __m256i lanes16() {
        return _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    }
    RAS_INLINE I load(const uint16_t* buffer) const {
        __m256i v = _mm256_setzero_si256();
        for (int k = 0; k < count; k++) {
            const PackedRun r = runs[k];
            const unsigned first = (1u << r.count) - 1;  // the run's pixels from lane 0
            const __m256i part = _mm256_maskz_loadu_epi16((__mmask16)first, buffer + r.at);
            // Block lane i takes the run's pixel i - lane.
            v = _mm256_mask_permutexvar_epi16(
                v, (__mmask16)(first << r.lane),
                _mm256_sub_epi16(lanes16(), _mm256_set1_epi16((short)r.lane)), part);
        }
        return _mm512_cvtepu16_epi32(v);
    }
    // Writes the lanes that mask selects.
    RAS_INLINE void store(uint16_t* buffer, Out v, M mask) const {
        for (int k = 0; k < count; k++) {
            const PackedRun r = runs[k];
            const unsigned m = ((unsigned)mask >> r.lane) & ((1u << r.count) - 1);
            // The run's pixel i is block lane lane + i.
            _mm256_mask_storeu_epi16(
                buffer + r.at, (__mmask16)m,
                _mm256_permutexvar_epi16(
                    _mm256_add_epi16(lanes16(), _mm256_set1_epi16((short)r.lane)), v));
        }
    }
};

// table[k] of each lane. The sanitizer build takes plain loads, which it checks.
RAS_INLINE I gatherColumns(const uint32_t* table, I k) {
#if defined(__SANITIZE_ADDRESS__)
    return lookupLanes(table, k);
#else
    return _mm512_i32gather_epi32(k, table, 4);
#endif
}
#include "tessra/ras_lanes_permutes.h"

// A block's pixels: sixteen lanes of one row from p, of which the first n lie inside the
// surface, read and written by masked accesses of exactly those.
struct BlockIo {
    uint16_t* p;
    int n;  // lanes inside the surface: 1..16
    RAS_INLINE I load() const {
        return _mm512_cvtepu16_epi32(_mm256_maskz_loadu_epi16(firstLanes(n), p));
    }
    // Writes the lanes that mask selects.
    RAS_INLINE void store(Out v, M mask) const {
        _mm256_mask_storeu_epi16(p, maskAnd(mask, firstLanes(n)), v);
    }
};

#include "tessra/ras_stages_lanes.h"

RowsFn chooseSpan(const DrawState& ds, bool affine, bool cached) {
    if (!affine) return kPackedTable[ds.fastPath];
    const bool bilinear = decodeFastPath(ds.fastPath).bilinear;
    return cached && bilinear && copiesTexels(ds) ? shadeRowsCached<true, true, true> : nullptr;
}

}  // namespace avx512
}  // namespace tessra

#pragma GCC diagnostic pop
#pragma GCC pop_options
