// ras_fast_sse2.cpp: the fast spans compiled for SSE2 (every x86-64 processor): four
// pixels, one per 32-bit lane, lane masks as vectors (all ones or zero per lane); row
// blocks, packed blocks and cached rows (ras_stages_lanes.h) over the lane operations and
// memory access below.
//
// Unpacking to 16-bit channels gives pixels 0, 1 ("lo") and 2, 3 ("hi"); packing the two
// back restores the order.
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
constexpr int kLanes = 4;
#define RAS_MM(op) _mm_##op  // the intrinsics of this target

#include "tessra/ras_lanes_generic.h"
#include "tessra/ras_lanes_vector_masks.h"

RAS_INLINE bool anyLane(M m) {
    return _mm_movemask_epi8(m) != 0;
}

// The two sums of each pixel's 64-bit lane (from madd16 of lo and hi), in order.
RAS_INLINE Out pixelSums(I lo, I hi) {
    return pairSums(lo, hi);
}

// Memory access and per-lane shifts, each target its own as measured.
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
            const I m = narrow16(mask);  // 16-bit lanes
            _mm_storel_epi64((I*)p, or_(and_(m, narrow16(v)), andnot(m, read())));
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

#include "tessra/ras_stages_lanes.h"

RowsFn chooseSpan(const DrawState& ds, bool affine, bool cached, bool bilinear) {
    return pickSpan(ds, affine, cached, bilinear);
}

}  // namespace sse2
}  // namespace tessra
