// ras_fast_avx512.cpp: the fast spans compiled for AVX-512, sixteen pixels at a time:
// the perspective triangles' packed blocks (ras_packed_lanes.h; a block's runs along rows
// are each read and written with one masked access) and the background picture's copy.
//
// A screen-aligned picture that is bilinearly filtered and written as it is (the far-plane
// background) is the largest single draw of a frame. Its rows are shaded by AVX2's
// cached-row span, which hands the whole sixteen-pixel runs of each row to copyRuns: the
// same values as its eight-lane blocks (same columns, same fractions, same rounding),
// twice as many pixels per instruction.
//
// Everything here is compiled for AVX-512 (the pragma below) and called only when the
// processor has it (ras_fast.cpp chooses).
#include <immintrin.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "tessra/ras_internal.h"
#include "tessra/ras_pixel.h"

#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw,avx512vl,avx512dq")
// GCC 12 warns about the undefined first operand that its own AVX-512 headers pass to the
// unmasked conversions.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include "tessra/ras_lanes_avx512.h"

namespace tessra {
namespace {

using namespace avx512;

// table[k] for sixteen indices. The sanitizer build takes plain loads, which it checks.
RAS_INLINE I gatherColumns(const uint32_t* table, I k) {
#if defined(__SANITIZE_ADDRESS__)
    alignas(64) int32_t index[16], v[16];
    _mm512_store_si512(index, k);
    for (int i = 0; i < 16; i++) v[i] = (int32_t)table[index[i]];
    return _mm512_load_si512(v);
#else
    return _mm512_i32gather_epi32(k, table, 4);
#endif
}

// The 8-lane thresholds (lo, hi) repeated over both 256-bit halves: pixels 8 apart share
// x & 3.
RAS_INLINE I twice(const void* p) {
    const __m256i v = _mm256_load_si256((const __m256i*)p);
    return _mm512_inserti64x4(_mm512_castsi256_si512(v), v, 1);
}

}  // namespace

RowsFn avx512::chooseSpan(const DrawState& ds, bool affine, bool, bool, bool) {
    return affine ? nullptr : kPackedTable[ds.fastPath >> 1];
}

int avx512::copyRuns(const CopyRun& r) {
    const I zero = _mm512_setzero_si512();
    const __m256i depth = _mm256_set1_epi16((int16_t)r.depth);
    int x = r.from;
    for (; x + 16 <= r.to; x += 16) {
        const I u =
            _mm512_sub_epi32(_mm512_loadu_si512(r.columnU + (x - r.columnBase)), splat(128));
        const I k = _mm512_sub_epi32(_mm512_srai_epi32(u, 8), splat(r.lo));
        // Neighbouring pixels of a magnified picture share columns: two loads and two
        // permutes fetch the sixteen pairs when they lie within sixteen columns.
        const int k0 = _mm_cvtsi128_si32(_mm512_castsi512_si128(k));
        const I rel = _mm512_sub_epi32(k, splat(k0));
        I left, right;
        if (_mm512_cmpgt_epu32_mask(rel, splat(15)) == 0) {
            left = _mm512_permutexvar_epi32(rel, _mm512_loadu_si512(r.columns + k0));
            right = _mm512_permutexvar_epi32(rel, _mm512_loadu_si512(r.columns + k0 + 1));
        } else {
            left = gatherColumns(r.columns, k);
            right = gatherColumns(r.columns + 1, k);
        }
        I flo, fhi;
        spread(_mm512_and_si512(u, splat(255)), flo, fhi);
        const I lo =
            lerpChannels(_mm512_unpacklo_epi8(left, zero), _mm512_unpacklo_epi8(right, zero), flo);
        const I hi =
            lerpChannels(_mm512_unpackhi_epi8(left, zero), _mm512_unpackhi_epi8(right, zero), fhi);
        const uint8_t* d = (const uint8_t*)r.dither + 64 * (x & 3);
        _mm256_storeu_si256((__m256i*)(r.colorRow + x), pack565(lo, hi, twice(d), twice(d + 32)));
        if (r.depthRow) _mm256_storeu_si256((__m256i*)(r.depthRow + x), depth);
    }
    return x;
}

}  // namespace tessra

#pragma GCC diagnostic pop
#pragma GCC pop_options
