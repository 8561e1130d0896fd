// ras_lanes_sse2.h: the lane operations of the SSE2 target (every x86-64 processor): four
// pixels, one per 32-bit lane, lane masks as vectors (all ones or zero per lane).
//
// The written-once stages and spans (ras_*_lanes.h, included at the end) use only these
// and ras_lanes_generic.h's; the memory accesses before them are this target's own forms.
// Unpacking to 16-bit channels gives pixels 0, 1 ("lo") and 2, 3 ("hi"); packing the two
// back restores the order.
#pragma once

#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <utility>

#include "tessra/ras_blend.h"
#include "tessra/ras_internal.h"
#include "tessra/ras_pixel.h"

namespace tessra {
namespace sse2 {

using I = __m128i;
using M = __m128i;    // a lane mask
using Out = __m128i;  // four 5:6:5 pixels, one per 32-bit lane
using F = __m128;     // floats, one per lane

RAS_INLINE I zero() {
    return _mm_setzero_si128();
}
RAS_INLINE I splat(int32_t v) {
    return _mm_set1_epi32(v);
}
RAS_INLINE I splat16(int16_t v) {
    return _mm_set1_epi16(v);
}
RAS_INLINE I splat64(int64_t v) {
    return _mm_set1_epi64x(v);
}
RAS_INLINE F splatf(float v) {
    return _mm_set1_ps(v);
}

// The operations every target writes alike,
#include "tessra/ras_lanes_generic.h"
// and those of this target.

RAS_INLINE I min16(I a, I b) {  // values below 32768
    return _mm_min_epi16(a, b);
}
RAS_INLINE I madd16(I a, I b) {
    return _mm_madd_epi16(a, b);
}
RAS_INLINE I widenLo8(I a) {
    return _mm_unpacklo_epi8(a, _mm_setzero_si128());
}
RAS_INLINE I widenHi8(I a) {
    return _mm_unpackhi_epi8(a, _mm_setzero_si128());
}
RAS_INLINE I pack16(I lo, I hi) {  // unsigned saturation
    return _mm_packus_epi16(lo, hi);
}
// Each 32-bit value repeated into both 16-bit halves of a 64-bit pair: v0 v0 v1 v1 from the
// low (unpacklo) or high (unpackhi) half of each 128-bit part.
RAS_INLINE I pairLo32(I a) {
    return _mm_unpacklo_epi32(a, a);
}
RAS_INLINE I pairHi32(I a) {
    return _mm_unpackhi_epi32(a, a);
}
// A pixel's alpha channel over its four 16-bit channel lanes.
RAS_INLINE I alpha16(I c16) {
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(c16, 0xFF), 0xFF);
}

RAS_INLINE M all() {
    return _mm_set1_epi32(-1);
}
RAS_INLINE M none() {
    return _mm_setzero_si128();
}
RAS_INLINE M cmpeq(I a, I b) {
    return _mm_cmpeq_epi32(a, b);
}
RAS_INLINE M cmpgt(I a, I b) {
    return _mm_cmpgt_epi32(a, b);
}
// a <= b and a != b, lane by lane.
RAS_INLINE M cmple(I a, I b) {
    return _mm_xor_si128(_mm_cmpgt_epi32(a, b), _mm_set1_epi32(-1));
}
RAS_INLINE M cmpne(I a, I b) {
    return _mm_xor_si128(_mm_cmpeq_epi32(a, b), _mm_set1_epi32(-1));
}
RAS_INLINE M maskAnd(M a, M b) {
    return _mm_and_si128(a, b);
}
// The two sums of each pixel's 64-bit lane (from madd16 of lo and hi) added into its low
// half; the low halves of lo (pixels 0, 1) and hi (2, 3), interleaved, give the pixels in
// order (SSE2 has no horizontal add).
RAS_INLINE Out pixelSums(I lo, I hi) {
    lo = _mm_add_epi32(lo, _mm_srli_epi64(lo, 32));
    hi = _mm_add_epi32(hi, _mm_srli_epi64(hi, 32));
    return _mm_castps_si128(
        _mm_shuffle_ps(_mm_castsi128_ps(lo), _mm_castsi128_ps(hi), _MM_SHUFFLE(2, 0, 2, 0)));
}

RAS_INLINE I lanes() {  // 0, 1, 2, 3
    return _mm_setr_epi32(0, 1, 2, 3);
}
RAS_INLINE I select(M m, I a, I b) {  // m ? a : b
    return _mm_or_si128(_mm_and_si128(m, a), _mm_andnot_si128(m, b));
}
// Signed 32-bit minimum and maximum (SSE2 has no pminsd).
RAS_INLINE I min32(I a, I b) {
    return select(_mm_cmplt_epi32(a, b), a, b);
}
RAS_INLINE I max32(I a, I b) {
    return select(_mm_cmpgt_epi32(a, b), a, b);
}
RAS_INLINE I keep(M m, I a) {  // m ? a : 0
    return _mm_and_si128(m, a);
}
RAS_INLINE I decIf(M m, I a) {  // m ? a - 1 : a
    return _mm_add_epi32(a, m);
}
// Bytes (8) or 16-bit values (16) of a and b interleaved, from the low or high half.
RAS_INLINE I interleaveLo8(I a, I b) {
    return _mm_unpacklo_epi8(a, b);
}
RAS_INLINE I interleaveHi8(I a, I b) {
    return _mm_unpackhi_epi8(a, b);
}
RAS_INLINE I interleaveLo16(I a, I b) {
    return _mm_unpacklo_epi16(a, b);
}
RAS_INLINE I interleaveHi16(I a, I b) {
    return _mm_unpackhi_epi16(a, b);
}
// The even (odd) 32-bit lanes of a, then those of b.
RAS_INLINE I evens(I a, I b) {
    return _mm_castps_si128(
        _mm_shuffle_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b), _MM_SHUFFLE(2, 0, 2, 0)));
}
RAS_INLINE I odds(I a, I b) {
    return _mm_castps_si128(
        _mm_shuffle_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b), _MM_SHUFFLE(3, 1, 3, 1)));
}
RAS_INLINE M maskAndNot(M a, M b) {  // ~a & b
    return _mm_andnot_si128(a, b);
}
RAS_INLINE bool anyLane(M m) {
    return _mm_movemask_epi8(m) != 0;
}
RAS_INLINE bool allLanes(M m) {
    return _mm_movemask_epi8(m) == 0xFFFF;
}

RAS_INLINE F minf(F a, F b) {  // a < b ? a : b
    return _mm_min_ps(a, b);
}
RAS_INLINE F maxf(F a, F b) {  // a > b ? a : b
    return _mm_max_ps(a, b);
}
RAS_INLINE M cmpgtf(F a, F b) {  // false where either is not a number
    return _mm_castps_si128(_mm_cmpgt_ps(a, b));
}
RAS_INLINE M cmpltf(F a, F b) {
    return _mm_castps_si128(_mm_cmplt_ps(a, b));
}
RAS_INLINE M cmpgef(F a, F b) {
    return _mm_castps_si128(_mm_cmpge_ps(a, b));
}
RAS_INLINE F selectf(M m, F a, F b) {  // m ? a : b
    const F mf = _mm_castsi128_ps(m);
    return _mm_or_ps(_mm_and_ps(mf, a), _mm_andnot_ps(mf, b));
}
RAS_INLINE I toInt(F v) {  // (int32_t)v, truncating
    return _mm_cvttps_epi32(v);
}
RAS_INLINE F toFloat(I v) {
    return _mm_cvtepi32_ps(v);
}
RAS_INLINE I bitsOf(F v) {
    return _mm_castps_si128(v);
}

// The stages, written once over the operations above: interpolation and level choice,
#include "tessra/ras_interp_lanes.h"
// the combine stages,
#include "tessra/ras_combine_lanes.h"
// blending and packing,
#include "tessra/ras_blend_lanes.h"
// then texel addressing, expansion and filtering.
#include "tessra/ras_texel_lanes.h"

// ---------------------------------------------------------------------------------------
// What sampling and the blocks need beyond the stages above, per target as measured.

constexpr int kLanes = 4;
constexpr bool kCopyRuns = false;  // whole runs of a picture's copy handed to AVX-512

RAS_INLINE I shl32n(I a, int n) {  // every lane by n
    return _mm_sll_epi32(a, _mm_cvtsi32_si128(n));
}
RAS_INLINE I sra32n(I a, int n) {
    return _mm_sra_epi32(a, _mm_cvtsi32_si128(n));
}
RAS_INLINE I loadu(const void* p) {
    return _mm_loadu_si128((const __m128i*)p);
}
RAS_INLINE M firstLanes(int n) {  // lanes 0 .. n - 1
    return _mm_cmpgt_epi32(_mm_set1_epi32(n), lanes());
}
RAS_INLINE M laneRange(int from, int to) {  // lanes from .. to - 1
    return _mm_andnot_si128(_mm_cmpgt_epi32(_mm_set1_epi32(from), lanes()),
                            _mm_cmpgt_epi32(_mm_set1_epi32(to), lanes()));
}

// 32-bit loads at byte offsets from p (texture memory has slack past its end).
RAS_INLINE I gather(const uint8_t* p, I byteOffsets) {
    alignas(16) int32_t o[4];
    _mm_store_si128((I*)o, byteOffsets);
    int32_t v[4];
    for (int i = 0; i < 4; i++) std::memcpy(&v[i], p + o[i], 4);
    return _mm_setr_epi32(v[0], v[1], v[2], v[3]);
}
// Four raw texels from q (two bytes each, or one when bppShift is 0) in 32-bit lanes.
RAS_INLINE I loadTexels(const uint8_t* q, int bppShift) {
    const I z = _mm_setzero_si128();
    if (bppShift) return _mm_unpacklo_epi16(_mm_loadl_epi64((const I*)q), z);
    int32_t v;
    std::memcpy(&v, q, 4);
    return _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(v), z), z);
}
// table[k] of each lane; and table[k], table[k + 1].
RAS_INLINE I gatherColumns(const uint32_t* table, I k) {
    alignas(16) int32_t i[4];
    _mm_store_si128((I*)i, k);
    return _mm_setr_epi32((int32_t)table[i[0]], (int32_t)table[i[1]], (int32_t)table[i[2]],
                          (int32_t)table[i[3]]);
}
RAS_INLINE void columnPairs(const uint32_t* table, I k, I& left, I& right) {
    left = gatherColumns(table, k);
    right = gatherColumns(table + 1, k);
}

// ditherThreshold of each lane's pixel.
RAS_INLINE I ditherThresholds(I x, I y) {
    const I three = splat(3);
    alignas(16) int32_t i[4];
    _mm_store_si128((I*)i, or_(shl32<2>(and_(y, three)), and_(x, three)));
    const int32_t* t = kDitherThresholds.data();
    return _mm_setr_epi32(t[i[0]], t[i[1]], t[i[2]], t[i[3]]);
}

// Four 16-bit values (the low 64 bits) to 32-bit lanes, and back.
RAS_INLINE I widen16(I v) {
    return _mm_unpacklo_epi16(v, _mm_setzero_si128());
}
RAS_INLINE I narrow16(I v) {
    v = _mm_shufflelo_epi16(v, _MM_SHUFFLE(3, 1, 2, 0));
    v = _mm_shufflehi_epi16(v, _MM_SHUFFLE(3, 1, 2, 0));
    return _mm_shuffle_epi32(v, _MM_SHUFFLE(3, 1, 2, 0));
}
// Pixel values as the stores take them (one per 32-bit lane here).
RAS_INLINE Out narrowPixels(I v) {
    return v;
}

// A block's pixels: four lanes of one row from p. Whole when the block lies inside the
// surface (it then lies inside one tile, whose worker alone touches it); otherwise only
// the lanes inside the surface are read and written.
struct BlockIo {
    uint16_t* p;
    int n;  // lanes inside the surface: 1..4
    RAS_INLINE I read() const {
        if (n == 4) return _mm_loadl_epi64((const I*)p);
        alignas(16) uint16_t v[8] = {};
        std::memcpy(v, p, (size_t)n * 2);
        return _mm_load_si128((const I*)v);
    }
    RAS_INLINE I load() const { return widen16(read()); }
    // Writes the lanes that mask selects.
    RAS_INLINE void store(Out v, M mask) const {
        if (n == 4) {
            _mm_storel_epi64((I*)p, select(narrow16(mask), narrow16(v), read()));
            return;
        }
        alignas(16) int32_t out[4], m[4];
        _mm_store_si128((I*)out, v);
        _mm_store_si128((I*)m, mask);
        for (int i = 0; i < n; i++)
            if (m[i]) p[i] = (uint16_t)out[i];
    }
};

// The pixels of a packed block: lane i is the pixel at[i] of a buffer (row-major), read and
// written one lane at a time.
struct PackedPixels {
    alignas(16) int32_t at[4];
    RAS_INLINE PackedPixels(const PackedRun*, int, I x, I y, int width) {
        alignas(16) int32_t xs[4], ys[4];
        _mm_store_si128((I*)xs, x);
        _mm_store_si128((I*)ys, y);
        for (int i = 0; i < 4; i++) at[i] = ys[i] * width + xs[i];
    }
    RAS_INLINE I load(const uint16_t* buffer) const {
        return _mm_setr_epi32(buffer[at[0]], buffer[at[1]], buffer[at[2]], buffer[at[3]]);
    }
    // Writes the lanes that mask selects.
    RAS_INLINE void store(uint16_t* buffer, Out v, M mask) const {
        alignas(16) int32_t out[4];
        _mm_store_si128((I*)out, v);
        const int m = _mm_movemask_ps(_mm_castsi128_ps(mask));
        for (int i = 0; i < 4; i++)
            if (m & (1 << i)) buffer[at[i]] = (uint16_t)out[i];
    }
};

// Each lane shifted by its own count. SSE2 shifts a register by one count: by that one
// when every lane has it (a level shared by the register's pixels, the common case), else
// lane by lane.
RAS_INLINE bool sameLanes(I v, int& first) {
    first = _mm_cvtsi128_si32(v);
    return allLanes(_mm_cmpeq_epi32(v, _mm_set1_epi32(first)));
}
template <bool LEFT>
RAS_INLINE I shiftv32(I a, I n) {
    int n0;
    if (sameLanes(n, n0))
        return LEFT ? _mm_sll_epi32(a, _mm_cvtsi32_si128(n0))
                    : _mm_sra_epi32(a, _mm_cvtsi32_si128(n0));
    alignas(16) int32_t v[4], c[4];
    _mm_store_si128((I*)v, a);
    _mm_store_si128((I*)c, n);
    for (int i = 0; i < 4; i++) v[i] = LEFT ? v[i] << c[i] : v[i] >> c[i];
    return _mm_load_si128((const I*)v);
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
    const LevelInfo* level;
};
RAS_INLINE LevelTable levelTable(const TexView& t) {
    return LevelTable{t.level};
}
RAS_INLINE I levelBase(const LevelTable& t, I level) {
    int l0;
    if (sameLanes(level, l0)) return splat((int32_t)t.level[l0].offset);
    alignas(16) int32_t l[4];
    _mm_store_si128((I*)l, level);
    return _mm_setr_epi32((int32_t)t.level[l[0]].offset, (int32_t)t.level[l[1]].offset,
                          (int32_t)t.level[l[2]].offset, (int32_t)t.level[l[3]].offset);
}

// Sampling with a level per lane,
#include "tessra/ras_sample_lanes.h"
// then the spans: row blocks,
#include "tessra/ras_rows_lanes.h"
// packed blocks,
#include "tessra/ras_packed_lanes.h"
// and cached rows (after the row blocks, whose parts they use).
#include "tessra/ras_cached_lanes.h"

}  // namespace sse2
}  // namespace tessra
