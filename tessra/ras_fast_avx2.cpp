// ras_fast_avx2.cpp: the fast spans compiled for AVX2: eight pixels, one per 32-bit lane,
// lane masks as vectors (all ones or zero per lane); row blocks, packed blocks and cached
// rows (ras_stages_lanes.h) over the lane operations and memory access below.
//
// Byte and word shuffles, unpacks and packs work within each 128-bit half, so unpacking to
// 16-bit channels gives pixels 0, 1 | 4, 5 ("lo") and 2, 3 | 6, 7 ("hi"), and packing the
// two back restores the order. Everything here is compiled for AVX2 (the pragma below) and
// called only after the processor has been found to have it (ras_fast.cpp chooses).
#include <immintrin.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <utility>

#include "tessra/ras_blend.h"
#include "tessra/ras_internal.h"
#include "tessra/ras_pixel.h"

#pragma GCC push_options
#pragma GCC target("avx2")

namespace tessra {
namespace avx2 {

using I = __m256i;
using M = __m256i;    // a lane mask
using Out = __m256i;  // eight 5:6:5 pixels, one per 32-bit lane
using F = __m256;     // floats, one per lane
constexpr int kLanes = 8;
#define RAS_MM(op) _mm256_##op  // the intrinsics of this target

#include "tessra/ras_lanes_generic.h"
#include "tessra/ras_lanes_vector_masks.h"

RAS_INLINE bool anyLane(M m) {
    return !_mm256_testz_si256(m, m);
}

// The two sums of each pixel's 64-bit lane (from madd16 of lo and hi) added, in order.
RAS_INLINE Out pixelSums(I lo, I hi) {
    return _mm256_hadd_epi32(lo, hi);  // per half: p0 p1 p2 p3 | p4 p5 p6 p7
}

// Memory access, each target its own as measured.
// 32-bit loads at byte offsets from p (texture memory has slack past its end, so a load at
// the last texel stays inside the allocation). The gather instruction and eight plain loads
// measure alike here; the sanitizer build takes the plain loads, which it checks.
RAS_INLINE I gather(const uint8_t* p, I byteOffsets) {
#if defined(__SANITIZE_ADDRESS__)
    alignas(32) int32_t o[8];
    _mm256_store_si256((I*)o, byteOffsets);
    int32_t v[8];
    for (int i = 0; i < 8; i++) std::memcpy(&v[i], p + o[i], 4);
    return _mm256_setr_epi32(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]);
#else
    return _mm256_i32gather_epi32((const int*)p, byteOffsets, 1);
#endif
}

// Eight 16-bit values to 32-bit lanes and back (values 0..65535).
RAS_INLINE I widen16(__m128i v) {
    return _mm256_cvtepu16_epi32(v);
}
RAS_INLINE __m128i narrow16(I v) {
    const I p = _mm256_packus_epi32(v, v);  // per half: v0..v3 v0..v3 | v4..v7 v4..v7
    return _mm256_castsi256_si128(_mm256_permute4x64_epi64(p, _MM_SHUFFLE(3, 1, 2, 0)));
}
// Pixel values as the stores take them (one per 32-bit lane here).
RAS_INLINE Out narrowPixels(I v) {
    return v;
}

// The pixels of a packed block: lane i is the pixel at[i] of a buffer (row-major), read and
// written one lane at a time, each exactly its two bytes: a wider read would overlap a
// neighbour just written and wait for that store.
struct PackedPixels {
    alignas(32) int32_t at[8];
    RAS_INLINE PackedPixels(const PackedRun*, int, I x, I y, int width) {
        _mm256_store_si256((I*)at, _mm256_add_epi32(_mm256_mullo_epi32(y, splat(width)), x));
    }
    RAS_INLINE I load(const uint16_t* buffer) const {
        __m128i v = _mm_cvtsi32_si128(buffer[at[0]]);
        v = _mm_insert_epi16(v, buffer[at[1]], 1);
        v = _mm_insert_epi16(v, buffer[at[2]], 2);
        v = _mm_insert_epi16(v, buffer[at[3]], 3);
        v = _mm_insert_epi16(v, buffer[at[4]], 4);
        v = _mm_insert_epi16(v, buffer[at[5]], 5);
        v = _mm_insert_epi16(v, buffer[at[6]], 6);
        v = _mm_insert_epi16(v, buffer[at[7]], 7);
        return widen16(v);
    }
    // Writes the lanes that mask selects.
    RAS_INLINE void store(uint16_t* buffer, Out v, M mask) const {
        alignas(16) uint16_t out[8];
        _mm_store_si128((__m128i*)out, narrow16(v));
        const int m = _mm256_movemask_ps(_mm256_castsi256_ps(mask));
        if (m == 0xFF) {
            for (int i = 0; i < 8; i++) buffer[at[i]] = out[i];
            return;
        }
        for (int i = 0; i < 8; i++)
            if (m & (1 << i)) buffer[at[i]] = out[i];
    }
};

// table[k] of each lane.
RAS_INLINE I gatherColumns(const uint32_t* table, I k) {
    return _mm256_i32gather_epi32((const int*)table, k, 4);
}
#include "tessra/ras_lanes_permutes.h"

// A lane mask (all ones or zero per 32-bit lane) as eight 16-bit lanes.
RAS_INLINE __m128i narrowMask(I m) {
    I p = _mm256_packs_epi32(m, m);
    return _mm256_castsi256_si128(_mm256_permute4x64_epi64(p, _MM_SHUFFLE(3, 1, 2, 0)));
}

// A block's pixels: eight lanes of one row from p. Whole when the block lies inside the
// surface (it then lies inside one tile, whose worker alone touches it); otherwise only
// the lanes inside the surface are read and written.
struct BlockIo {
    uint16_t* p;
    int n;  // lanes inside the surface: 1..8
    RAS_INLINE __m128i read() const {
        if (n == 8) return _mm_loadu_si128((const __m128i*)p);
        alignas(16) uint16_t v[8] = {};
        std::memcpy(v, p, (size_t)n * 2);
        return _mm_load_si128((const __m128i*)v);
    }
    RAS_INLINE I load() const { return widen16(read()); }
    // Writes the lanes that mask selects.
    RAS_INLINE void store(Out v, M mask) const {
        __m128i nv = narrow16(v);
        if (n == 8) {
            if (!allLanes(mask)) nv = _mm_blendv_epi8(read(), nv, narrowMask(mask));
            _mm_storeu_si128((__m128i*)p, nv);
            return;
        }
        alignas(32) int32_t out[8], m[8];
        _mm256_store_si256((I*)out, v);
        _mm256_store_si256((I*)m, mask);
        for (int i = 0; i < n; i++)
            if (m[i]) p[i] = (uint16_t)out[i];
    }
};

#include "tessra/ras_stages_lanes.h"

RowsFn chooseSpan(const DrawState& ds, bool affine, bool cached, bool bilinear) {
    return pickSpan(ds, affine, cached, bilinear);
}

}  // namespace avx2
}  // namespace tessra

#pragma GCC pop_options
