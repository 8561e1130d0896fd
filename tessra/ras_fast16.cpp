// ras_fast16.cpp: the background picture's copy, sixteen pixels at a time with AVX-512.
//
// A screen-aligned picture that is bilinearly filtered and written as it is (the far-plane
// background) is the largest single draw of a frame. Its rows are shaded by the cached-row
// span of ras_fast8.cpp, which hands the whole sixteen-pixel runs of each row to
// copyRuns16: the same values as its eight-lane blocks (same columns, same fractions, same
// rounding), twice as many pixels per instruction. Compiled for AVX-512 (the pragma below)
// and called only when the processor has it.
#include <immintrin.h>

#include "tessra/ras_internal.h"

#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw,avx512vl,avx512dq")
// GCC 12 warns about the undefined first operand that its own AVX-512 headers pass to the
// unmasked conversions.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

namespace tessra {
namespace {

using Z = __m512i;

RAS_INLINE Z splat(int32_t v) {
    return _mm512_set1_epi32(v);
}
RAS_INLINE Z splat16(int16_t v) {
    return _mm512_set1_epi16(v);
}

// lerpPacked on 16-bit channels: (a (256 - f) + b f + 128) >> 8.
RAS_INLINE Z lerp16(Z a, Z b, Z f) {
    Z s = _mm512_add_epi16(_mm512_mullo_epi16(a, _mm512_sub_epi16(splat16(256), f)),
                           _mm512_mullo_epi16(b, f));
    return _mm512_srli_epi16(_mm512_add_epi16(s, splat16(128)), 8);
}

// pack565 of sixteen pixels from 16-bit channels with their dither thresholds, then the
// pixels as sixteen 16-bit values in order.
RAS_INLINE __m256i pack565(Z lo, Z hi, Z dlo, Z dhi) {
    const Z scale = _mm512_set1_epi64(0x0000001F003F001FLL);  // r, g, b, a multipliers
    const Z one = splat16(1);
    Z vlo = _mm512_add_epi16(_mm512_mullo_epi16(lo, scale), dlo);
    Z vhi = _mm512_add_epi16(_mm512_mullo_epi16(hi, scale), dhi);
    vlo = _mm512_srli_epi16(_mm512_add_epi16(_mm512_add_epi16(vlo, one), _mm512_srli_epi16(vlo, 8)),
                            8);
    vhi = _mm512_srli_epi16(_mm512_add_epi16(_mm512_add_epi16(vhi, one), _mm512_srli_epi16(vhi, 8)),
                            8);
    // (r, g) x (2048, 32) and (b, a) x (1, 0): each pixel's two sums in a 64-bit lane, added
    // into its low half; the low halves of lo (pixels 0, 1) and hi (2, 3) of each 128-bit
    // lane, interleaved, give the pixels in order.
    const Z place = _mm512_set1_epi64(0x0000000100200800LL);
    Z plo = _mm512_madd_epi16(vlo, place), phi = _mm512_madd_epi16(vhi, place);
    plo = _mm512_add_epi32(plo, _mm512_srli_epi64(plo, 32));
    phi = _mm512_add_epi32(phi, _mm512_srli_epi64(phi, 32));
    Z p = _mm512_castps_si512(_mm512_shuffle_ps(_mm512_castsi512_ps(plo), _mm512_castsi512_ps(phi),
                                                _MM_SHUFFLE(2, 0, 2, 0)));
    return _mm512_cvtepi32_epi16(p);
}

// table[k] for sixteen indices. The sanitizer build takes plain loads, which it checks.
RAS_INLINE Z gather(const uint32_t* table, Z k) {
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
RAS_INLINE Z twice(const void* p) {
    const __m256i v = _mm256_load_si256((const __m256i*)p);
    return _mm512_inserti64x4(_mm512_castsi256_si512(v), v, 1);
}

}  // namespace

int copyRuns16(const CopyRun& r) {
    const Z zero = _mm512_setzero_si512();
    const __m256i depth = _mm256_set1_epi16((int16_t)r.depth);
    int x = r.from;
    for (; x + 16 <= r.to; x += 16) {
        const Z u =
            _mm512_sub_epi32(_mm512_loadu_si512(r.columnU + (x - r.columnBase)), splat(128));
        const Z k = _mm512_sub_epi32(_mm512_srai_epi32(u, 8), splat(r.lo));
        // Neighbouring pixels of a magnified picture share columns: two loads and two
        // permutes fetch the sixteen pairs when they lie within sixteen columns.
        const int k0 = _mm_cvtsi128_si32(_mm512_castsi512_si128(k));
        const Z rel = _mm512_sub_epi32(k, splat(k0));
        Z left, right;
        if (_mm512_cmpgt_epu32_mask(rel, splat(15)) == 0) {
            left = _mm512_permutexvar_epi32(rel, _mm512_loadu_si512(r.columns + k0));
            right = _mm512_permutexvar_epi32(rel, _mm512_loadu_si512(r.columns + k0 + 1));
        } else {
            left = gather(r.columns, k);
            right = gather(r.columns + 1, k);
        }
        const Z f = _mm512_and_si512(u, splat(255));
        const Z f2 = _mm512_or_si512(f, _mm512_slli_epi32(f, 16));
        const Z lo = lerp16(_mm512_unpacklo_epi8(left, zero), _mm512_unpacklo_epi8(right, zero),
                            _mm512_unpacklo_epi32(f2, f2));
        const Z hi = lerp16(_mm512_unpackhi_epi8(left, zero), _mm512_unpackhi_epi8(right, zero),
                            _mm512_unpackhi_epi32(f2, f2));
        const uint8_t* d = (const uint8_t*)r.dither + 64 * (x & 3);
        _mm256_storeu_si256((__m256i*)(r.colorRow + x), pack565(lo, hi, twice(d), twice(d + 32)));
        if (r.depthRow) _mm256_storeu_si256((__m256i*)(r.depthRow + x), depth);
    }
    return x;
}

}  // namespace tessra

#pragma GCC diagnostic pop
#pragma GCC pop_options
