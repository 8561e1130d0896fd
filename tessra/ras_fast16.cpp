// ras_fast16.cpp: sixteen pixels at a time with AVX-512: the perspective triangles' packed
// blocks and the background picture's copy.
//
// Perspective triangles (the torus's, small ones mostly) are shaded as ras_fast8.cpp
// shades them, their pixels packed into blocks in row order, each lane with its own
// coordinates, but sixteen to a block: the same values, half the instructions per pixel.
// A block's pixels lie in a few runs along rows, each read and written with one masked
// access; lane masks are mask registers.
//
// A screen-aligned picture that is bilinearly filtered and written as it is (the far-plane
// background) is the largest single draw of a frame. Its rows are shaded by the cached-row
// span of ras_fast8.cpp, which hands the whole sixteen-pixel runs of each row to
// copyRuns16: the same values as its eight-lane blocks (same columns, same fractions, same
// rounding), twice as many pixels per instruction.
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

// ---------------------------------------------------------------------------------------
// Perspective triangles.

// A unit's texture and planes for a call, broadcast once.
struct UnitPlan {
    const uint8_t* memory;  // null: nothing bound (opaque white)
    int format, bppShift;   // bytes per texel as a shift: 0 (alpha 8) or 1
    int wrapS, wrapT;
    I offsets;   // byte offsets of levels 0..8
    I lw0, lh0;  // log2 sides of level 0
    F rowS, rowT, scale;
    RhoPlanes rho;  // also gives the planes' x gradients
    F lodScale;
    I top;               // numLevels - 1
    bool perPixelLevel;  // else level 0 throughout
};

// Out of line, as in ras_fast8.cpp: the spans read the fields only for a bound texture.
__attribute__((noinline)) void unitPlanInit(UnitPlan& u, const TexView& t, const TriSetup& tri,
                                            int sPlane, bool mip) {
    u.memory = t.memory;  // every other field is set only for a bound texture
    u.perPixelLevel = false;
    if (!t.memory) return;
    const Plane* P = tri.plane;
    const Plane& ps = P[sPlane];
    const Plane& pt = P[sPlane + 1];
    u.format = t.format;
    u.bppShift = t.format == RAS_TEXFMT_ALPHA_8 ? 0 : 1;
    u.wrapS = t.wrapS;
    u.wrapT = t.wrapT;
    u.offsets = _mm512_zextsi256_si512(_mm256_loadu_si256((const __m256i*)t.levelOffsets));
    if (t.numLevels > 8)
        u.offsets = _mm512_mask_set1_epi32(u.offsets, 1 << 8, (int32_t)t.level[8].offset);
    u.lw0 = splat(t.level[0].lw);
    u.lh0 = splat(t.level[0].lh);
    u.scale = splatf(texScale(t));
    u.rho = RhoPlanes{splatf(texScale(t) * (1.0f / 256.0f)),
                      splatf(ps.dadx),
                      splatf(ps.dady),
                      splatf(pt.dadx),
                      splatf(pt.dady),
                      splatf(P[kPlaneQ].dadx),
                      splatf(P[kPlaneQ].dady)};
    u.lodScale = splatf(t.lodScale);
    u.top = splat(t.numLevels - 1);
    u.perPixelLevel = mip && t.mipmap;
}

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

// sampleLevel on sixteen pixels: level L per lane, fixed-point coordinates of level 0.
template <bool BILINEAR>
RAS_INLINE I sample16(const UnitPlan& p, I u0, I v0, I L, M mask) {
    const I zero = _mm512_setzero_si512(), one = splat(1);
    const I lw = _mm512_max_epi32(_mm512_sub_epi32(p.lw0, L), zero);
    const I lh = _mm512_max_epi32(_mm512_sub_epi32(p.lh0, L), zero);
    const I topW = _mm512_sub_epi32(_mm512_sllv_epi32(one, lw), one);
    const I topH = _mm512_sub_epi32(_mm512_sllv_epi32(one, lh), one);
    const I base = _mm512_permutexvar_epi32(L, p.offsets);
    const __m128i bpp = _mm_cvtsi32_si128(p.bppShift);
    I u = _mm512_srav_epi32(u0, L), v = _mm512_srav_epi32(v0, L);
    const I rawMask = splat(p.bppShift ? 0xFFFF : 0xFF);
    if constexpr (!BILINEAR) {
        const I x = addressTexels(_mm512_srai_epi32(u, 8), topW, p.wrapS);
        const I y = addressTexels(_mm512_srai_epi32(v, 8), topH, p.wrapT);
        const I index = _mm512_add_epi32(_mm512_sllv_epi32(y, lw), x);
        const I raw = gather(p.memory, _mm512_add_epi32(base, _mm512_sll_epi32(index, bpp)));
        return expandTexels(_mm512_and_si512(raw, rawMask), p.format);
    } else {
        u = _mm512_sub_epi32(u, splat(128));  // texel centres lie at half-texel positions
        v = _mm512_sub_epi32(v, splat(128));
        const I fu = _mm512_and_si512(u, splat(255)), fv = _mm512_and_si512(v, splat(255));
        const I xi = _mm512_srai_epi32(u, 8), yi = _mm512_srai_epi32(v, 8);
        const I xa = addressTexels(xi, topW, p.wrapS);
        const I xb = addressTexels(_mm512_add_epi32(xi, one), topW, p.wrapS);
        const I ya = _mm512_sllv_epi32(addressTexels(yi, topH, p.wrapT), lw);
        const I yb = _mm512_sllv_epi32(addressTexels(_mm512_add_epi32(yi, one), topH, p.wrapT), lw);
        const I ia = _mm512_add_epi32(base, _mm512_sll_epi32(_mm512_add_epi32(ya, xa), bpp));
        const I ib = _mm512_add_epi32(base, _mm512_sll_epi32(_mm512_add_epi32(yb, xa), bpp));
        if ((M)(mask & ~_mm512_cmpeq_epi32_mask(xb, _mm512_add_epi32(xa, one))) == 0) {
            // No lane wraps between its two columns: one load per texel row gives each
            // pixel's (left, right) texels, in the 16-bit halves of its lane.
            I pa = gather(p.memory, ia), pb = gather(p.memory, ib);
            if (!p.bppShift) {  // two alpha bytes to two 16-bit halves
                pa = alphaPairs(pa);
                pb = alphaPairs(pb);
            }
            return filterPairs(pa, pb, p.format, fu, fv);
        }
        const I dx = _mm512_sll_epi32(_mm512_sub_epi32(xb, xa), bpp);
        const int f = p.format;
        auto texels = [&](I at) __attribute__((always_inline)) {
            return expandTexels(_mm512_and_si512(gather(p.memory, at), rawMask), f);
        };
        const I t00 = texels(ia), t01 = texels(ib);
        const I t10 = texels(_mm512_add_epi32(ia, dx)), t11 = texels(_mm512_add_epi32(ib, dx));
        return lerp(lerp(t00, t01, fv), lerp(t10, t11, fv), fu);
    }
}

// One unit's texel for sixteen pixels at column offsets off, with w = 1 / q.
template <bool BILINEAR>
RAS_INLINE I sampleUnit(const UnitPlan& u, F off, F w, M mask) {
    if (!u.memory) return splat(-1);  // nothing bound: opaque white
    const F s = _mm512_mul_ps(plane(u.rowS, u.rho.dSdx, off), w);
    const F t = _mm512_mul_ps(plane(u.rowT, u.rho.dTdx, off), w);
    const I fu = fixedFloor(_mm512_mul_ps(s, u.scale));
    const I fv = fixedFloor(_mm512_mul_ps(t, u.scale));
    I level = _mm512_setzero_si512();
    if (u.perPixelLevel) level = mipIndex(rhoSquared(u.rho, w, s, t), u.lodScale, u.top);
    return sample16<BILINEAR>(u, fu, fv, level, mask);
}

// A run of a packed block: the lanes lane .. lane + count - 1 hold the pixels at ..
// at + count - 1 of the buffer (along one row).
struct Run {
    int32_t at, lane, count;
};

// The pixels of a packed block, run by run: each run is read with one masked load and
// written with one masked store, of exactly its pixels.
struct RunIo {
    uint16_t* buffer;
    const Run* runs;
    int count;
    static RAS_INLINE __m256i lanes16() {
        return _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    }
    RAS_INLINE I load() const {
        __m256i v = _mm256_setzero_si256();
        for (int k = 0; k < count; k++) {
            const Run r = runs[k];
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
    RAS_INLINE void store(__m256i v, M mask) const {
        for (int k = 0; k < count; k++) {
            const Run r = runs[k];
            const unsigned m = ((unsigned)mask >> r.lane) & ((1u << r.count) - 1);
            // The run's pixel i is block lane lane + i.
            _mm256_mask_storeu_epi16(
                buffer + r.at, (__mmask16)m,
                _mm256_permutexvar_epi16(
                    _mm256_add_epi16(lanes16(), _mm256_set1_epi16((short)r.lane)), v));
        }
    }
};

// The colour planes of a call, broadcast once; their row values per block.
struct ColorPlanes {
    F row[4], dx[4];
    bool rgb;  // the colour channels are read (else only alpha)
    ColorPlanes() : rgb(false) {
        for (int i = 0; i < 4; i++) row[i] = dx[i] = _mm512_setzero_ps();
    }
    void init(const TriSetup& tri, const DrawState& ds) {
        const Plane* p = tri.plane + kPlaneR;
        for (int i = 0; i < 4; i++) dx[i] = splatf(p[i].dadx);
        const RenderState& rs = ds.rs;
        rgb = rs.ccSource == RAS_CC_VERTEX || rs.ccScale == RAS_CC_VERTEX;
    }
    // The vertex colour of sixteen pixels (planeCol, colorChannel, pack). When only its
    // alpha is read, the colour channels are left 0.
    RAS_INLINE I at(F off) const {
        const I a = _mm512_slli_epi32(colorChannel(plane(row[3], dx[3], off)), 24);
        if (!rgb) return a;
        I c[3];
        for (int i = 0; i < 3; i++) c[i] = colorChannel(plane(row[i], dx[i], off));
        return _mm512_or_si512(_mm512_or_si512(c[0], _mm512_slli_epi32(c[1], 8)),
                               _mm512_or_si512(_mm512_slli_epi32(c[2], 16), a));
    }
};

// A perspective triangle's pixels within a tile, packed sixteen to a block in row order, a
// block taking the end of one row and the start of the next. Lanes past a block's count
// keep the coordinates of a pixel of this call: computed, never read or written.
template <int TEX, bool BILINEAR, bool MIP, bool REPLACE>
void shadePacked16(const TriSetup& tri, const DrawState& ds, const Surface& sf, int y0, int y1,
                   const RowSpan* rows) {
    int first = y0;
    while (first < y1 && rows[first - y0].x0 >= rows[first - y0].x1) first++;
    if (first == y1) return;

    const RenderState& rs = ds.rs;
    const Plane* P = tri.plane;
    BackEnd b;
    backEndInit(b, rs);
    UnitPlan unit[2];
    for (int i = 0; i < TEX; i++)
        unitPlanInit(unit[i], ds.tex[i], tri, i == 0 ? kPlaneS0 : kPlaneS1, MIP);
    ColorPlanes colors;
    const bool color = ds.needColor;
    if (color) colors.init(tri, ds);
    const bool depth = ds.needDepth;
    const int depthFunc = rs.depthTest;
    const bool depthWrite = depth && rs.depthWrite;
    const bool depthTest = depth && depthFunc != RAS_CMP_ALWAYS;  // else nothing to read
    const F dQdx = splatf(P[kPlaneQ].dadx);
    uint16_t* const colorBuffer = sf.color[sf.back];
    uint16_t* const depthBuffer = depth ? sf.depth : nullptr;

    // The planes' a0 and dady, broadcast once: q, the colours, then s and t per unit.
    constexpr int kMaxPlanes = 1 + 4 + 2 * 2;
    int planeIndex[kMaxPlanes];
    int planes = 0;
    planeIndex[planes++] = kPlaneQ;
    if (color)
        for (int i = 0; i < 4; i++) planeIndex[planes++] = kPlaneR + i;
    for (int i = 0; i < TEX; i++) {
        planeIndex[planes++] = i == 0 ? kPlaneS0 : kPlaneS1;
        planeIndex[planes++] = i == 0 ? kPlaneT0 : kPlaneT1;
    }
    F a0[kMaxPlanes], dy[kMaxPlanes];
    for (int i = 0; i < planes; i++) {
        a0[i] = splatf(P[planeIndex[i]].a0);
        dy[i] = splatf(P[planeIndex[i]].dady);
    }
    const F half = splatf(0.5f), X0 = splatf(tri.x0), Y0 = splatf(tri.y0);
    const I dither = ds.dither ? _mm512_load_si512(kDitherThresholds.data()) : splat(127);

    I lx = splat(rows[first - y0].x0), ly = splat(first);
    Run runs[16];  // the block's runs
    int runCount = 0;
    // Shades the block's first `count` lanes.
    auto flush = [&](int count) __attribute__((always_inline)) {
        M mask = (M)((1u << count) - 1);
        // planeRow and planeCol's offsets, lane by lane.
        const F off = _mm512_sub_ps(_mm512_add_ps(_mm512_cvtepi32_ps(lx), half), X0);
        const F offy = _mm512_sub_ps(_mm512_add_ps(_mm512_cvtepi32_ps(ly), half), Y0);
        auto row = [&](int i) __attribute__((always_inline)) {
            return _mm512_add_ps(a0[i], _mm512_mul_ps(dy[i], offy));
        };
        int k = 0;
        const F rowQ = row(k++);
        if (color)
            for (int i = 0; i < 4; i++) colors.row[i] = row(k++);
        for (int i = 0; i < TEX; i++) {
            unit[i].rowS = row(k++);
            unit[i].rowT = row(k++);
        }
        const RunIo colorIo{colorBuffer, runs, runCount};
        const RunIo depthIo{depthBuffer, runs, runCount};

        const F w = wFromQ(plane(rowQ, dQdx, off));
        const I z = depth ? depthFromW(w) : _mm512_setzero_si512();
        if (depthTest) {
            mask = maskAnd(mask, compare(depthFunc, z, depthIo.load()));
            if (!mask) return;
        }
        const I vert = color ? colors.at(off) : _mm512_setzero_si512();
        I tex = splat(-1);
        if constexpr (TEX >= 1) {
            const I t0 = sampleUnit<BILINEAR>(unit[0], off, w, mask);
            I upstream = t0;
            if constexpr (TEX == 2) {
                // Nothing flows into unit 1: its upstream is transparent black.
                upstream =
                    textureStage(rs.unit[1].stage, sampleUnit<BILINEAR>(unit[1], off, w, mask),
                                 _mm512_setzero_si512());
            }
            tex = textureStage(rs.unit[0].stage, t0, upstream);
        }
        const I dst = REPLACE || !b.readsDst ? _mm512_setzero_si512() : colorIo.load();
        const I threshold = _mm512_permutexvar_epi32(
            _mm512_or_si512(_mm512_slli_epi32(_mm512_and_si512(ly, splat(3)), 2),
                            _mm512_and_si512(lx, splat(3))),
            dither);
        I ditherLo, ditherHi;
        spread(threshold, ditherLo, ditherHi);
        const __m256i out = backEnd<REPLACE>(b, ditherLo, ditherHi, tex, vert, dst, mask);
        colorIo.store(out, mask);
        if (depthWrite) depthIo.store(_mm512_cvtepi32_epi16(z), mask);
    };

    int n = 0;  // lanes filled
    for (int y = first; y < y1; y++) {
        const RowSpan r = rows[y - y0];
        for (int x = r.x0; x < r.x1;) {
            const int take = std::min(16 - n, r.x1 - x);
            // Lanes n .. n + take - 1 get the pixels x .. x + take - 1 of row y.
            const M in = (M)(((1u << take) - 1) << n);
            lx = _mm512_mask_add_epi32(lx, in, splat(x - n), lanes());
            ly = _mm512_mask_mov_epi32(ly, in, splat(y));
            runs[runCount++] = Run{y * sf.width + x, n, take};
            n += take;
            x += take;
            if (n == 16) {
                flush(16);
                n = 0;
                runCount = 0;
            }
        }
    }
    if (n > 0) flush(n);
}

// Table index as the draw state's fast path, halved: tex (3) x bilinear (2) x mip (2) x
// replace (2).
constexpr int kPackedCount = 3 * 2 * 2 * 2;

template <int I>
constexpr RowsFn packedEntry() {
    constexpr int replace = I & 1, mip = (I >> 1) & 1, bil = (I >> 2) & 1, tex = I >> 3;
    return shadePacked16<tex, bil != 0, mip != 0, replace != 0>;
}

template <int... I>
constexpr auto makePackedTable(std::integer_sequence<int, I...>) {
    return std::array<RowsFn, sizeof...(I)>{packedEntry<I>()...};
}

const auto kPackedTable = makePackedTable(std::make_integer_sequence<int, kPackedCount>{});

// ---------------------------------------------------------------------------------------
// The background picture's copy.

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

RowsFn choosePacked16(const DrawState& ds) {
    return kPackedTable[ds.fastPath >> 1];
}

int copyRuns16(const CopyRun& r) {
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
