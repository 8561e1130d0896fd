// ras_fast8.cpp: the specialised spans of ras_fast.cpp, eight pixels at a time with AVX2.
//
// The same specialisations (units, filter, per-pixel level, replace or blend, constant q)
// and the same values as shadePixel, with what AVX2 adds:
//  - constant-q triangles in runs of eight pixels along a row that never leave their
//    tile (a run that would is shifted left): lanes outside the span are masked
//    and their pixels written back unchanged, so every run is read and written whole;
//  - perspective triangles (mostly small) with their pixels packed eight to a block in
//    row order, each lane with its own coordinates, read and written alone;
//  - texels fetched lane by lane from any level, so that pixels of one block may use
//    different mip levels at no extra cost; for bilinear filtering one 32-bit load per
//    texel row fetches each pixel's left and right texels together;
//  - the 5:6:5 packing done on 16-bit channels, and for a plain texture copy (the
//    background picture) nothing but the filter and the packing.
// Everything here is compiled for AVX2 (the pragma below) and called only after the
// processor has been found to have it (ras_fast.cpp chooses).
#include <immintrin.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "tessra/ras_internal.h"
#include "tessra/ras_pixel.h"

#pragma GCC push_options
#pragma GCC target("avx2")

#include "tessra/ras_lanes_avx2.h"

namespace tessra {
namespace {

using namespace avx2;

// Eight 16-bit values to 32-bit lanes and back (values 0..65535).
RAS_INLINE I widen16(__m128i v) {
    return _mm256_cvtepu16_epi32(v);
}
RAS_INLINE __m128i narrow16(I v) {
    I p = _mm256_packus_epi32(v, v);  // per half: v0..v3 v0..v3 | v4..v7 v4..v7
    return _mm256_castsi256_si128(_mm256_permute4x64_epi64(p, _MM_SHUFFLE(3, 1, 2, 0)));
}
// A lane mask (all ones or zero per 32-bit lane) as eight 16-bit lanes.
RAS_INLINE __m128i narrowMask(I m) {
    I p = _mm256_packs_epi32(m, m);
    return _mm256_castsi256_si128(_mm256_permute4x64_epi64(p, _MM_SHUFFLE(3, 1, 2, 0)));
}

// A unit's texture and planes for a span, broadcast once.
struct UnitPlan {
    const uint8_t* memory;  // null: nothing bound (opaque white)
    int format, bppShift;   // bytes per texel as a shift: 0 (alpha 8) or 1
    int wrapS, wrapT;
    I offsets;        // byte offsets of levels 0..7
    int32_t offset8;  // and of level 8
    bool nineLevels;
    I lw0, lh0;  // log2 sides of level 0
    F rowS, rowT, scale;
    RhoPlanes rho;  // also gives the planes' x gradients to the span
    F lodScale;
    I top;               // numLevels - 1
    bool perPixelLevel;  // the level is chosen per pixel
    I level;             // otherwise this one
};

// Out of line: the spans read the fields only where the unit has a texture, which the
// compiler cannot follow through an inlined copy.
__attribute__((noinline)) void unitPlanInit(UnitPlan& u, const TexView& t, const TriSetup& tri,
                                            int sPlane) {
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
    u.offsets = _mm256_loadu_si256((const I*)t.levelOffsets);
    u.nineLevels = t.numLevels > 8;
    u.offset8 = u.nineLevels ? (int32_t)t.level[8].offset : 0;
    u.lw0 = splat(t.level[0].lw);
    u.lh0 = splat(t.level[0].lh);
    u.scale = _mm256_set1_ps(texScale(t));
    u.rho = RhoPlanes{_mm256_set1_ps(texScale(t) * (1.0f / 256.0f)),
                      _mm256_set1_ps(ps.dadx),
                      _mm256_set1_ps(ps.dady),
                      _mm256_set1_ps(pt.dadx),
                      _mm256_set1_ps(pt.dady),
                      _mm256_set1_ps(P[kPlaneQ].dadx),
                      _mm256_set1_ps(P[kPlaneQ].dady)};
    u.lodScale = _mm256_set1_ps(t.lodScale);
    u.top = splat(t.numLevels - 1);
    u.level = _mm256_setzero_si256();
}

// 32-bit loads at eight byte offsets from p (texture memory has slack past its end, so a
// load at the last texel stays inside the allocation). The gather instruction and eight
// plain loads measure alike here; the sanitizer build takes the plain loads, which it
// checks.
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

// sampleLevel on eight pixels: level L per lane, fixed-point coordinates of level 0.
template <bool BILINEAR>
RAS_INLINE I sample8(const UnitPlan& p, I u0, I v0, I L) {
    const I zero = _mm256_setzero_si256(), one = splat(1);
    I lw = _mm256_max_epi32(_mm256_sub_epi32(p.lw0, L), zero);
    I lh = _mm256_max_epi32(_mm256_sub_epi32(p.lh0, L), zero);
    I topW = _mm256_sub_epi32(_mm256_sllv_epi32(one, lw), one);
    I topH = _mm256_sub_epi32(_mm256_sllv_epi32(one, lh), one);
    I base = _mm256_permutevar8x32_epi32(p.offsets, L);
    if (p.nineLevels) base = select(_mm256_cmpeq_epi32(L, splat(8)), splat(p.offset8), base);
    const __m128i bpp = _mm_cvtsi32_si128(p.bppShift);
    I u = _mm256_srav_epi32(u0, L), v = _mm256_srav_epi32(v0, L);
    const I rawMask = splat(p.bppShift ? 0xFFFF : 0xFF);
    if constexpr (!BILINEAR) {
        I x = addressTexels(_mm256_srai_epi32(u, 8), topW, p.wrapS);
        I y = addressTexels(_mm256_srai_epi32(v, 8), topH, p.wrapT);
        I index = _mm256_add_epi32(_mm256_sllv_epi32(y, lw), x);
        I raw = gather(p.memory, _mm256_add_epi32(base, _mm256_sll_epi32(index, bpp)));
        return expandTexels(_mm256_and_si256(raw, rawMask), p.format);
    } else {
        u = _mm256_sub_epi32(u, splat(128));  // texel centres lie at half-texel positions
        v = _mm256_sub_epi32(v, splat(128));
        I fu = _mm256_and_si256(u, splat(255)), fv = _mm256_and_si256(v, splat(255));
        I xi = _mm256_srai_epi32(u, 8), yi = _mm256_srai_epi32(v, 8);
        I xa = addressTexels(xi, topW, p.wrapS);
        I xb = addressTexels(_mm256_add_epi32(xi, one), topW, p.wrapS);
        I ya = _mm256_sllv_epi32(addressTexels(yi, topH, p.wrapT), lw);
        I yb = _mm256_sllv_epi32(addressTexels(_mm256_add_epi32(yi, one), topH, p.wrapT), lw);
        I ia = _mm256_add_epi32(base, _mm256_sll_epi32(_mm256_add_epi32(ya, xa), bpp));
        I ib = _mm256_add_epi32(base, _mm256_sll_epi32(_mm256_add_epi32(yb, xa), bpp));
        if (allLanes(_mm256_cmpeq_epi32(xb, _mm256_add_epi32(xa, one)))) {
            // No lane wraps between its two columns: one load per texel row gives each
            // pixel's (left, right) texels, in the 16-bit halves of its lane.
            I pa = gather(p.memory, ia), pb = gather(p.memory, ib);
            if (!p.bppShift) {  // two alpha bytes to two 16-bit halves
                pa = alphaPairs(pa);
                pb = alphaPairs(pb);
            }
            return filterPairs(pa, pb, p.format, fu, fv);
        }
        const I dx = _mm256_sll_epi32(_mm256_sub_epi32(xb, xa), bpp);
        const int f = p.format;
        I t00 = expandTexels(_mm256_and_si256(gather(p.memory, ia), rawMask), f);
        I t01 = expandTexels(_mm256_and_si256(gather(p.memory, ib), rawMask), f);
        I t10 =
            expandTexels(_mm256_and_si256(gather(p.memory, _mm256_add_epi32(ia, dx)), rawMask), f);
        I t11 =
            expandTexels(_mm256_and_si256(gather(p.memory, _mm256_add_epi32(ib, dx)), rawMask), f);
        return lerp(lerp(t00, t01, fv), lerp(t10, t11, fv), fu);
    }
}

template <bool BILINEAR, bool PERSP>
RAS_INLINE I sampleSpanUnit(const UnitPlan& u, F off, F w) {
    if (!u.memory) return splat(-1);  // nothing bound: opaque white
    F s = _mm256_mul_ps(plane(u.rowS, u.rho.dSdx, off), w);
    F t = _mm256_mul_ps(plane(u.rowT, u.rho.dTdx, off), w);
    I fu = fixedFloor(_mm256_mul_ps(s, u.scale));
    I fv = fixedFloor(_mm256_mul_ps(t, u.scale));
    I level = u.level;
    if (PERSP && u.perPixelLevel) level = mipIndex(rhoSquared(u.rho, w, s, t), u.lodScale, u.top);
    return sample8<BILINEAR>(u, fu, fv, level);
}

// Dither thresholds over the 16-bit channels of a block (lo and hi pairing), for each
// y & 3 and x & 3 of the block's first pixel; and 127 everywhere when dither is off.
struct DitherTable {
    alignas(32) int16_t v[4][4][2][16];
    constexpr DitherTable(bool on) : v() {
        for (int y = 0; y < 4; y++)
            for (int x = 0; x < 4; x++)
                for (int h = 0; h < 2; h++)
                    for (int j = 0; j < 16; j++) {
                        // Lane j holds a channel of pixel (j / 8) * 4 + 2 h + (j % 8) / 4.
                        int pixel = (j / 8) * 4 + 2 * h + (j % 8) / 4;
                        v[y][x][h][j] = (int16_t)(on ? kBayer[y][(x + pixel) & 3] * 16 + 7 : 127);
                    }
    }
};
constexpr DitherTable kDither{true};
constexpr DitherTable kNoDither{false};

// What the stages after texturing read, fixed for a span, and the row's dither.
struct Back : BackEnd {
    const I* dither;  // the row's thresholds: lo and hi for each x & 3 of a block's start
};

void backInit(Back& b, const DrawState& ds) {
    backEndInit(b, ds.rs);
    b.dither = (const I*)kNoDither.v[0];
}

RAS_INLINE void ditherRow(Back& b, int dither, int y) {
    if (dither) b.dither = (const I*)kDither.v[y & 3];
}

// backEnd with a block's thresholds (lo, hi) from the row's table.
template <bool REPLACE>
RAS_INLINE I backEnd(const Back& b, const I* d, I tex, I vert, I dst, I& mask) {
    return avx2::backEnd<REPLACE>(b, _mm256_load_si256(d), _mm256_load_si256(d + 1), tex, vert, dst,
                                  mask);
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
    RAS_INLINE void store(I v, I mask) const {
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

// The pixels of a packed block: lane i is the pixel at[i] of the buffer (row-major), read
// and written one lane at a time, each exactly its two bytes: a wider read would overlap
// a neighbour just written and wait for that store.
struct LaneIo {
    uint16_t* buffer;
    const int32_t* at;
    RAS_INLINE I load() const {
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
    RAS_INLINE void store(I v, I mask) const {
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

// ditherThreshold of each lane's pixel.
RAS_INLINE I ditherThresholds(I x, I y) {
    const I three = splat(3);
    const I i = _mm256_or_si256(_mm256_slli_epi32(_mm256_and_si256(y, three), 2),
                                _mm256_and_si256(x, three));
    const I low = _mm256_permutevar8x32_epi32(
        _mm256_loadu_si256((const I*)kDitherThresholds.data()), i);  // rows 0 and 1
    const I high = _mm256_permutevar8x32_epi32(
        _mm256_loadu_si256((const I*)(kDitherThresholds.data() + 8)), i);  // rows 2 and 3
    return select(_mm256_cmpgt_epi32(i, splat(7)), high, low);
}

// The colour planes of a span, broadcast once.
struct ColorPlanes {
    F row[4], dx[4];
    bool rgb;  // the colour channels are read (else only alpha)
    // Zero, in registers: the compiler's block clear (rep stos) costs more than the span
    // of a small triangle's call.
    ColorPlanes() : rgb(false) {
        for (int i = 0; i < 4; i++) row[i] = dx[i] = _mm256_setzero_ps();
    }
    void init(const TriSetup& tri, const DrawState& ds) {
        const Plane* p = tri.plane + kPlaneR;
        for (int i = 0; i < 4; i++) dx[i] = _mm256_set1_ps(p[i].dadx);
        const RenderState& rs = ds.rs;
        rgb = rs.ccSource == RAS_CC_VERTEX || rs.ccScale == RAS_CC_VERTEX;
    }
    void setRow(const TriSetup& tri, int y) {
        const Plane* p = tri.plane + kPlaneR;
        for (int i = 0; i < 4; i++) row[i] = _mm256_set1_ps(planeRow(p[i], tri.y0, y));
    }
    // The vertex colour of eight pixels (planeCol, colorChannel, pack). When only its
    // alpha is read, the colour channels are left 0.
    RAS_INLINE I at(F off) const {
        I a = _mm256_slli_epi32(colorChannel(plane(row[3], dx[3], off)), 24);
        if (!rgb) return a;
        I c[3];
        for (int i = 0; i < 3; i++) c[i] = colorChannel(plane(row[i], dx[i], off));
        return _mm256_or_si256(_mm256_or_si256(c[0], _mm256_slli_epi32(c[1], 8)),
                               _mm256_or_si256(_mm256_slli_epi32(c[2], 16), a));
    }
};

// The blocks of a span [x0, x1) of a tile's row: eight lanes each, from the span's first
// pixel on, shifted left where a block would leave the tile (the lanes already done are
// masked), so that a block lies inside its tile, whose worker alone touches it, and may be
// read and written whole. Only a tile narrower than eight pixels (a surface width that is
// not a multiple of eight) gets blocks that stop at the surface's edge.
struct SpanBlocks {
    int done, x1, tileStart, tileEnd, width;
    uint16_t *colorRow, *depthRow;  // the row's pixels in the colour and depth buffers
    SpanBlocks(int x0, int x1_, int surfaceWidth, uint16_t* colorRow_, uint16_t* depthRow_)
        : done(x0),
          x1(x1_),
          tileStart(x0 & ~(kTileSize - 1)),
          width(surfaceWidth),
          colorRow(colorRow_),
          depthRow(depthRow_) {
        tileEnd = tileStart + kTileSize < width ? tileStart + kTileSize : width;
    }
    // The next block's first pixel, its lanes to shade, and its pixels.
    RAS_INLINE bool next(int& x, I& mask, BlockIo& color, BlockIo& depth);
};

// The lanes of the block at x that lie in the span [x0, x1).
RAS_INLINE I spanMask(int x, int x0, int x1) {
    I xs = _mm256_add_epi32(splat(x), lanes());
    return _mm256_andnot_si256(_mm256_cmpgt_epi32(splat(x0), xs),
                               _mm256_cmpgt_epi32(splat(x1), xs));
}

RAS_INLINE bool SpanBlocks::next(int& x, I& mask, BlockIo& color, BlockIo& depth) {
    if (done >= x1) return false;
    x = done;
    if (x + 8 > tileEnd && tileEnd - 8 >= tileStart) x = tileEnd - 8;
    const int n = width - x < 8 ? width - x : 8;
    mask = spanMask(x, done, x1);
    done = x + 8;
    color = BlockIo{colorRow + x, n};
    depth = BlockIo{depthRow ? depthRow + x : nullptr, n};
    return true;
}

template <int TEX, bool BILINEAR, bool MIP, bool REPLACE, bool PERSP>
void shadeRows8(const TriSetup& tri, const DrawState& ds, const Surface& sf, int y0, int y1,
                const RowSpan* rows) {
    const RenderState& rs = ds.rs;
    const Plane* P = tri.plane;
    const float fx0 = tri.x0;
    Back b;
    backInit(b, ds);
    UnitPlan unit[2];
    for (int i = 0; i < TEX; i++) {
        const TexView& t = ds.tex[i];
        unitPlanInit(unit[i], t, tri, i == 0 ? kPlaneS0 : kPlaneS1);
        unit[i].perPixelLevel = MIP && PERSP && t.memory && t.mipmap;
    }
    ColorPlanes colors;
    const bool color = ds.needColor;
    if (color) colors.init(tri, ds);
    const bool depth = ds.needDepth;
    const int depthFunc = rs.depthTest;
    const bool depthWrite = depth && rs.depthWrite;
    const bool depthTest = depth && depthFunc != RAS_CMP_ALWAYS;  // else nothing to read
    const F dQdx = _mm256_set1_ps(P[kPlaneQ].dadx);
    uint16_t* const colorBuffer = sf.color[sf.back];
    F rowQ = _mm256_setzero_ps();  // the row values of the q plane (per lane)
    F wConst = _mm256_setzero_ps();
    I zConst = _mm256_setzero_si256();

    // One block: planes at column offsets off, the lanes of mask, its pixels, its
    // dither thresholds (lo, hi).
    auto shade = [&](F off, I mask, const auto& colorIo, const auto& depthIo, const I* dither)
        __attribute__((always_inline)) {
        F w = wConst;
        I z = zConst;
        if constexpr (PERSP) {
            w = wFromQ(plane(rowQ, dQdx, off));
            if (depth) z = depthFromW(w);
        }
        if (depthTest) {
            mask = _mm256_and_si256(mask, compare(depthFunc, z, depthIo.load()));
            if (!anyLane(mask)) return;
        }
        I vert = color ? colors.at(off) : _mm256_setzero_si256();
        I tex = splat(-1);
        if constexpr (TEX >= 1) {
            I t0 = sampleSpanUnit<BILINEAR, PERSP>(unit[0], off, w);
            I upstream = t0;
            if constexpr (TEX == 2) {
                // Nothing flows into unit 1: its upstream is transparent black.
                upstream = textureStage(b.rs->unit[1].stage,
                                        sampleSpanUnit<BILINEAR, PERSP>(unit[1], off, w),
                                        _mm256_setzero_si256());
            }
            tex = textureStage(b.rs->unit[0].stage, t0, upstream);
        }
        I dst = REPLACE || !b.readsDst ? _mm256_setzero_si256() : colorIo.load();
        I out = backEnd<REPLACE>(b, dither, tex, vert, dst, mask);
        colorIo.store(out, mask);
        if (depthWrite) depthIo.store(z, mask);
    };

    // Perspective triangles (the torus's small ones) have their pixels packed eight to a
    // block in row order, a block taking the end of one row and the start of the next: a
    // block of one row, or a 4 x 2 block, sticks out of a small triangle's slanted sides,
    // and its idle lanes cost as much as busy ones. Every lane gets its own coordinates,
    // plane row values and dither threshold, and its pixel is read and written alone.
    // Constant-q triangles go row by row: their level is chosen once per row.
    if constexpr (PERSP) {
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
            a0[i] = _mm256_set1_ps(P[planeIndex[i]].a0);
            dy[i] = _mm256_set1_ps(P[planeIndex[i]].dady);
        }
        const F half = _mm256_set1_ps(0.5f), X0 = _mm256_set1_ps(fx0), Y0 = _mm256_set1_ps(tri.y0);
        const I width = splat(sf.width);
        uint16_t* const depthBuffer = depth ? sf.depth : nullptr;
        // The lanes' pixels, all the call's first pixel to begin with: lanes past a block's
        // count keep a pixel of this call (of this tile), which is read but not written.
        int first = y0;
        while (first < y1 && rows[first - y0].x0 >= rows[first - y0].x1) first++;
        if (first == y1) return;
        I lx = splat(rows[first - y0].x0), ly = splat(first);
        // Shades the block's first `count` lanes.
        auto flush = [&](int count) __attribute__((always_inline)) {
            const I mask = _mm256_cmpgt_epi32(splat(count), lanes());
            // planeRow and planeCol's offsets, lane by lane.
            const F offx = _mm256_sub_ps(_mm256_add_ps(_mm256_cvtepi32_ps(lx), half), X0);
            const F offy = _mm256_sub_ps(_mm256_add_ps(_mm256_cvtepi32_ps(ly), half), Y0);
            auto row = [&](int i) __attribute__((always_inline)) {
                return _mm256_add_ps(a0[i], _mm256_mul_ps(dy[i], offy));
            };
            int k = 0;
            rowQ = row(k++);
            if (color)
                for (int i = 0; i < 4; i++) colors.row[i] = row(k++);
            for (int i = 0; i < TEX; i++) {
                unit[i].rowS = row(k++);
                unit[i].rowT = row(k++);
            }
            alignas(32) int32_t at[8];
            _mm256_store_si256((I*)at, _mm256_add_epi32(_mm256_mullo_epi32(ly, width), lx));
            const LaneIo colorIo{colorBuffer, at};
            const LaneIo depthIo{depthBuffer, at};
            alignas(32) I dither[2];
            spread(ds.dither ? ditherThresholds(lx, ly) : splat(127), dither[0], dither[1]);
            shade(offx, mask, colorIo, depthIo, dither);
        };
        int n = 0;  // lanes filled
        for (int y = first; y < y1; y++) {
            const RowSpan r = rows[y - y0];
            for (int x = r.x0; x < r.x1;) {
                const int take = std::min(8 - n, r.x1 - x);
                // Lanes n .. n + take - 1 get the pixels x .. x + take - 1 of row y.
                const I in = _mm256_andnot_si256(_mm256_cmpgt_epi32(splat(n), lanes()),
                                                 _mm256_cmpgt_epi32(splat(n + take), lanes()));
                lx = select(in, _mm256_add_epi32(splat(x - n), lanes()), lx);
                ly = select(in, splat(y), ly);
                n += take;
                x += take;
                if (n == 8) {
                    flush(8);
                    n = 0;
                }
            }
        }
        if (n > 0) flush(n);
        return;
    }

    for (int y = y0; y < y1; y++) {
        const int x0 = rows[y - y0].x0, x1 = rows[y - y0].x1;
        if (x0 >= x1) continue;
        uint16_t* colorRow = colorBuffer + (size_t)y * sf.width;
        uint16_t* depthRow = depth ? sf.depth + (size_t)y * sf.width : nullptr;
        ditherRow(b, ds.dither, y);
        if (color) colors.setRow(tri, y);
        float rowQs = planeRow(P[kPlaneQ], tri.y0, y);
        rowQ = _mm256_set1_ps(rowQs);
        float rowS[2] = {0, 0}, rowT[2] = {0, 0};
        for (int i = 0; i < TEX; i++) {
            rowS[i] = planeRow(P[i == 0 ? kPlaneS0 : kPlaneS1], tri.y0, y);
            rowT[i] = planeRow(P[i == 0 ? kPlaneT0 : kPlaneT1], tri.y0, y);
            unit[i].rowS = _mm256_set1_ps(rowS[i]);
            unit[i].rowT = _mm256_set1_ps(rowT[i]);
        }
        // Constant over the triangle when q is.
        if constexpr (!PERSP) {
            float w = wFromQ(rowQs);
            wConst = _mm256_set1_ps(w);
            zConst = splat((int32_t)depthFromW(w));
            for (int i = 0; i < TEX; i++) {
                int sPlane = i == 0 ? kPlaneS0 : kPlaneS1;
                unit[i].level = splat(constantLevel(ds.tex[i], tri, sPlane, w,
                                                    planeCol(P[sPlane], rowS[i], fx0, x0) * w,
                                                    planeCol(P[sPlane + 1], rowT[i], fx0, x0) * w));
            }
        }
        SpanBlocks blocks(x0, x1, sf.width, colorRow, depthRow);
        int x;
        I mask;
        BlockIo colorIo, depthIo;
        while (blocks.next(x, mask, colorIo, depthIo)) {
            shade(columnOffset(x, fx0), mask, colorIo, depthIo, b.dither + 2 * (x & 3));
        }
    }
}

// The cached columns k and k + 1 of eight lanes. When the lanes' columns lie within
// eight of the first lane's (a magnified picture: neighbouring pixels share columns), two
// loads and two in-register permutes replace the gathers.
RAS_INLINE void columnPairs(const int* table, I k, I& left, I& right) {
    int k0 = _mm256_cvtsi256_si32(k);
    I rel = _mm256_sub_epi32(k, splat(k0));
    I outside = _mm256_or_si256(_mm256_cmpgt_epi32(rel, splat(7)),
                                _mm256_cmpgt_epi32(_mm256_setzero_si256(), rel));
    if (!anyLane(outside)) {
        left = _mm256_permutevar8x32_epi32(_mm256_loadu_si256((const I*)(table + k0)), rel);
        right = _mm256_permutevar8x32_epi32(_mm256_loadu_si256((const I*)(table + k0 + 1)), rel);
        return;
    }
    left = _mm256_i32gather_epi32(table, k, 4);
    right = _mm256_i32gather_epi32(table + 1, k, 4);
}

// Unit 0 alone on a row along which t is constant (q constant too): as in ras_fast.cpp,
// each texel column's vertical blend is made once for the row, and the pixels blend
// neighbouring columns.
constexpr int kMaxColumns = 1024;

// COPY: the texel itself is written (texel stage, colour = texture, replacing, no alpha
// test): the stages reduce to the 5:6:5 packing of the filtered channels.
template <bool BILINEAR, bool REPLACE, bool COPY>
void shadeRowsCached8(const TriSetup& tri, const DrawState& ds, const Surface& sf, int y0, int y1,
                      const RowSpan* rows) {
    const RenderState& rs = ds.rs;
    const Plane* P = tri.plane;
    const float fx0 = tri.x0;
    const TexView& tv = ds.tex[0];
    const float scale = texScale(tv);
    const F SCALE = _mm256_set1_ps(scale), DSDX = _mm256_set1_ps(P[kPlaneS0].dadx);
    const int bppShift = tv.format == RAS_TEXFMT_ALPHA_8 ? 0 : 1;
    const I rawMask = splat(bppShift ? 0xFFFF : 0xFF);
    Back b;
    backInit(b, ds);
    ColorPlanes colors;
    const bool color = !COPY && ds.needColor;  // a copy reads no vertex colour
    if (color) colors.init(tri, ds);
    const bool depth = ds.needDepth;
    const int depthFunc = rs.depthTest;
    const bool depthWrite = depth && rs.depthWrite;
    const bool depthTest = depth && depthFunc != RAS_CMP_ALWAYS;  // else nothing to read
    alignas(32) uint32_t cols[kMaxColumns + 16];  // room for whole loads past the end
    // The expanded texels of the two texel rows last read (columns from cachedLo on).
    alignas(32) uint32_t texelsA[kMaxColumns + 8], texelsB[BILINEAR ? kMaxColumns + 8 : 1];
    int cachedTy0 = -1, cachedTy1 = -1, cachedLo = 0, cachedCount = 0;
    // q is the same all over the triangle (rows of constant q come here): so are w, the
    // depth code and, the coordinates' gradients being constant, the level.
    const float w = wFromQ(planeRow(P[kPlaneQ], tri.y0, y0));
    const uint32_t zs = depthFromW(w);
    int index = -1;  // chosen at the first row with pixels
    // When s does not change down the triangle (a screen-aligned picture), every row has
    // the same s at a given x: the s of the tile's columns (and of the seven past its end,
    // which a block at the surface's edge may reach) are found once.
    const bool sharedColumns = P[kPlaneS0].dady == 0.0f;
    alignas(32) int32_t columnU[kTileSize + 8];
    int columnBase = -1;

    for (int y = y0; y < y1; y++) {
        const int x0 = rows[y - y0].x0, x1 = rows[y - y0].x1;
        if (x0 >= x1) continue;
        float rowS = planeRow(P[kPlaneS0], tri.y0, y), rowT = planeRow(P[kPlaneT0], tri.y0, y);
        float t = planeCol(P[kPlaneT0], rowT, fx0, x0) * w;  // the same at every x
        if (index < 0)
            index =
                constantLevel(tv, tri, kPlaneS0, w, planeCol(P[kPlaneS0], rowS, fx0, x0) * w, t);
        const LevelInfo& l = tv.level[index];
        // Texel columns of every lane of every block (blocks may start up to seven pixels
        // before the span and end up to seven after it).
        const CachedRow cr = cachedRow<BILINEAR>(tv, tri, index, w, rowS, t, x0 - 7, x1 + 6);
        const int lo = cr.lo, count = cr.count, ty0 = cr.ty0, ty1 = cr.ty1;
        const uint32_t fv = cr.fv;
        if (count > kMaxColumns) {
            shadeRows8<1, BILINEAR, false, REPLACE, false>(tri, ds, sf, y, y + 1, &rows[y - y0]);
            continue;
        }
        // The columns' vertical blends, eight at a time.
        {
            const uint8_t* p = tv.memory + l.offset;
            const __m128i bpp = _mm_cvtsi32_si128(bppShift);
            const I row0 = splat((int32_t)((uint32_t)ty0 << l.lw)),
                    row1 = splat((int32_t)((uint32_t)ty1 << l.lw));
            const int side = 1 << l.lw;
            const I top = splat(side - 1), FV = splat((int32_t)fv);
            // Eight texels of a texel row: one plain load when the columns run inside the
            // level (then wrap and clamp leave them as they are), else gathered.
            auto texels = [&](I row, int first, I xi) __attribute__((always_inline)) {
                if (first >= 0 && first + 7 < side) {
                    const uint8_t* q =
                        p + (((size_t)_mm256_cvtsi256_si32(row) + first) << bppShift);
                    return expandTexels(
                        bppShift ? _mm256_cvtepu16_epi32(_mm_loadu_si128((const __m128i*)q))
                                 : _mm256_cvtepu8_epi32(_mm_loadl_epi64((const __m128i*)q)),
                        tv.format);
                }
                return expandTexels(
                    _mm256_and_si256(gather(p, _mm256_sll_epi32(_mm256_add_epi32(row, xi), bpp)),
                                     rawMask),
                    tv.format);
            };
            // A magnified picture has several screen rows between the same two texel rows:
            // their texels are expanded once (only the blend by the row fraction differs).
            const bool same =
                ty0 == cachedTy0 && ty1 == cachedTy1 && lo == cachedLo && count <= cachedCount;
            if (!same) {
                for (int c = 0; c < count; c += 8) {
                    I xi = addressTexels(_mm256_add_epi32(splat(lo + c), lanes()), top, tv.wrapS);
                    _mm256_store_si256((I*)(texelsA + c), texels(row0, lo + c, xi));
                    if constexpr (BILINEAR)
                        _mm256_store_si256((I*)(texelsB + c), texels(row1, lo + c, xi));
                }
                cachedTy0 = ty0;
                cachedTy1 = ty1;
                cachedLo = lo;
                cachedCount = count;
            }
            if constexpr (BILINEAR) {
                for (int c = 0; c < count; c += 8)
                    _mm256_store_si256((I*)(cols + c),
                                       lerp(_mm256_load_si256((const I*)(texelsA + c)),
                                            _mm256_load_si256((const I*)(texelsB + c)), FV));
            }
        }
        uint16_t* colorRow = sf.color[sf.back] + (size_t)y * sf.width;
        uint16_t* depthRow = depth ? sf.depth + (size_t)y * sf.width : nullptr;
        ditherRow(b, ds.dither, y);
        if (color) colors.setRow(tri, y);
        const I z = splat((int32_t)zs);
        const F W = _mm256_set1_ps(w), ROWS = _mm256_set1_ps(rowS);
        const __m128i shift = _mm_cvtsi32_si128(index);
        const I LO = splat(lo);
        const int* table = (const int*)(BILINEAR ? cols : texelsA);
        // The level's fixed-point s of the pixels x .. x + 7.
        auto columnAt = [&](int x) __attribute__((always_inline)) {
            F s = _mm256_mul_ps(plane(ROWS, DSDX, columnOffset(x, fx0)), W);
            return _mm256_sra_epi32(fixedFloor(_mm256_mul_ps(s, SCALE)), shift);
        };
        if (sharedColumns && columnBase < 0) {
            columnBase = x0 & ~(kTileSize - 1);
            for (int c = 0; c < kTileSize + 8; c += 8)
                _mm256_store_si256((I*)(columnU + c), columnAt(columnBase + c));
        }
        // One block of eight pixels from x.
        auto shade = [&](int x, I mask, const BlockIo& colorIo, const BlockIo& depthIo)
            __attribute__((always_inline)) {
            if (depthTest) {
                mask = _mm256_and_si256(mask, compare(depthFunc, z, depthIo.load()));
                if (!anyLane(mask)) return;
            }
            I vert = color ? colors.at(columnOffset(x, fx0)) : _mm256_setzero_si256();
            I u = sharedColumns ? _mm256_loadu_si256((const I*)(columnU + (x - columnBase)))
                                : columnAt(x);
            const I z16 = _mm256_setzero_si256();
            I texel, lo, hi;  // packed texels, or (COPY) their 16-bit channels
            if constexpr (BILINEAR) {
                u = _mm256_sub_epi32(u, splat(128));
                I k = _mm256_sub_epi32(_mm256_srai_epi32(u, 8), LO);
                I left, right;
                columnPairs(table, k, left, right);
                I flo, fhi;
                spread(_mm256_and_si256(u, splat(255)), flo, fhi);
                lo = lerpChannels(_mm256_unpacklo_epi8(left, z16), _mm256_unpacklo_epi8(right, z16),
                                  flo);
                hi = lerpChannels(_mm256_unpackhi_epi8(left, z16), _mm256_unpackhi_epi8(right, z16),
                                  fhi);
                if constexpr (!COPY) texel = _mm256_packus_epi16(lo, hi);
            } else {
                texel =
                    _mm256_i32gather_epi32(table, _mm256_sub_epi32(_mm256_srai_epi32(u, 8), LO), 4);
                lo = _mm256_unpacklo_epi8(texel, z16);
                hi = _mm256_unpackhi_epi8(texel, z16);
            }
            I out;
            if constexpr (COPY) {
                const I* d = b.dither + 2 * (x & 3);
                out = pack565(lo, hi, _mm256_load_si256(d), _mm256_load_si256(d + 1));
            } else {
                I tex = textureStage(b.rs->unit[0].stage, texel, texel);
                I dst = REPLACE || !b.readsDst ? _mm256_setzero_si256() : colorIo.load();
                out = backEnd<REPLACE>(b, b.dither + 2 * (x & 3), tex, vert, dst, mask);
            }
            colorIo.store(out, mask);
            if (depthWrite) depthIo.store(z, mask);
        };
        int from = x0;
        if (!depthTest) {
            // Whole blocks first, without masks (a span lies inside one tile, so they do
            // too), then the rest as the span blocks hand it out.
            if constexpr (COPY && BILINEAR) {
                if (sharedColumns && gCopyRuns16)
                    from = copyRuns16(CopyRun{from, x1, columnU, columnBase, lo, cols, b.dither,
                                              colorRow, depthWrite ? depthRow : nullptr, zs});
            }
            const I all = splat(-1);
            for (; from + 8 <= x1; from += 8)
                shade(from, all, BlockIo{colorRow + from, 8},
                      BlockIo{depthRow ? depthRow + from : nullptr, 8});
        }
        if (from < x1) {
            SpanBlocks blocks(from, x1, sf.width, colorRow, depthRow);
            int x;
            I mask;
            BlockIo colorIo, depthIo;
            while (blocks.next(x, mask, colorIo, depthIo)) shade(x, mask, colorIo, depthIo);
        }
    }
}

// Table index as in ras_fast.cpp: tex (3) x bilinear (2) x mip (2) x replace (2) x persp (2).
constexpr int kFastCount = 3 * 2 * 2 * 2 * 2;

template <int I>
constexpr RowsFn entry() {
    constexpr int persp = I & 1, replace = (I >> 1) & 1, mip = (I >> 2) & 1, bil = (I >> 3) & 1,
                  tex = I >> 4;
    return shadeRows8<tex, bil != 0, mip != 0, replace != 0, persp != 0>;
}

template <int... I>
constexpr auto makeTable(std::integer_sequence<int, I...>) {
    return std::array<RowsFn, sizeof...(I)>{entry<I>()...};
}

const auto kFastTable8 = makeTable(std::make_integer_sequence<int, kFastCount>{});

}  // namespace

RowsFn chooseRows8(const DrawState& ds, bool affine, bool cached, bool bilinear, bool replace) {
    if (cached) {
        const RenderState& rs = ds.rs;
        const bool copy = replace && rs.unit[0].stage == RAS_TS_TEXEL &&
                          rs.ccSource == RAS_CC_TEXTURE && rs.ccScale != RAS_CC_TEXTURE &&
                          rs.ccScale != RAS_CC_VERTEX && rs.ccScale != RAS_CC_CONSTANT &&
                          rs.ccAdd != RAS_CC_ADD_VERTEX_ALPHA && rs.alphaTest == RAS_CMP_ALWAYS;
        if (copy)
            return bilinear ? shadeRowsCached8<true, true, true>
                            : shadeRowsCached8<false, true, true>;
        if (bilinear)
            return replace ? shadeRowsCached8<true, true, false>
                           : shadeRowsCached8<true, false, false>;
        return replace ? shadeRowsCached8<false, true, false>
                       : shadeRowsCached8<false, false, false>;
    }
    return kFastTable8[ds.fastPath + (affine ? 0 : 1)];
}

}  // namespace tessra

#pragma GCC pop_options
