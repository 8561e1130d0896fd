// ras_fast_avx2.cpp: the fast spans compiled for AVX2: eight pixels, one per 32-bit lane,
// lane masks as vectors (all ones or zero per lane); row blocks, packed blocks and cached
// rows (ras_stages_lanes.h) over the lane operations and memory access below (the names
// ras_lanes_contract.h lists).
//
// Byte and word shuffles, unpacks and packs work within each 128-bit half, so unpacking to
// 16-bit channels gives pixels 0, 1 | 4, 5 ("lo") and 2, 3 | 6, 7 ("hi"), and packing the
// two back restores the order. Everything here is compiled for AVX2 (the pragma below) and
// called only after the processor has been found to have it (ras_fast.cpp chooses).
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
#pragma GCC target("avx2")

namespace tessra {
namespace avx2 {

constexpr int kLanes = 8;
#define RAS_MM(op) _mm256_##op  // the intrinsics of this target

#include "tessra/ras_lanes_generic.h"
#include "tessra/ras_lanes_x86.h"

using M = I;    // a lane mask
using Out = I;  // eight 5:6:5 pixels, one per 32-bit lane

// Eight 16-bit values to 32-bit lanes and back (values 0..65535).
RAS_INLINE I widen16(__m128i v) {
    return _mm256_cvtepu16_epi32(v);
}
RAS_INLINE __m128i narrow16(I v) {
    const I p = _mm256_packus_epi32(v, v);  // per half: v0..v3 v0..v3 | v4..v7 v4..v7
    return _mm256_castsi256_si128(_mm256_permute4x64_epi64(p, _MM_SHUFFLE(3, 1, 2, 0)));
}

// A lane mask (all ones or zero per 32-bit lane) as eight 16-bit lanes.
RAS_INLINE __m128i narrowMask(I m) {
    I p = _mm256_packs_epi32(m, m);
    return _mm256_castsi256_si128(_mm256_permute4x64_epi64(p, _MM_SHUFFLE(3, 1, 2, 0)));
}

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
// the last texel stays inside the allocation): the gather instruction (eight plain loads
// took 2.8 % more instructions per frame); the sanitizer build takes the plain loads, which
// it checks.
RAS_INLINE I gather(const uint8_t* p, I byteOffsets) {
#if defined(__SANITIZE_ADDRESS__)
    return gatherLoads(p, byteOffsets);
#else
    return _mm256_i32gather_epi32((const int*)p, byteOffsets, 1);
#endif
}

// table[k] of each lane.
RAS_INLINE I gatherColumns(const uint32_t* table, I k) {
    return _mm256_i32gather_epi32((const int*)table, k, 4);
}

#include "tessra/ras_lanes_permutes.h"
#include "tessra/ras_stages_lanes.h"

RowsFn chooseSpan(const DrawState& ds, bool affine, bool cached) {
    return pickSpan(ds, affine, cached);
}

}  // namespace avx2
}  // namespace tessra

#pragma GCC pop_options
