// ras_fast.cpp: spans specialised for the render states the program draws most.
//
// Each specialisation computes exactly what shadePixel computes (same formulas, same
// order of float operations, same helpers), with the choices that are fixed for a whole
// draw state or triangle taken once: which planes exist, how many units sample, point or
// bilinear, per-pixel level choice, replace or blend, and whether q is constant over
// the triangle (then w, the depth code and the mip level are constant too).
//
// Pixels go four at a time through the vector stages of ras_lanes_sse2.h, in blocks that start
// at each row's first pixel; lanes past the row's end are computed but never written.
// Texel addresses are computed in vectors when the four pixels share a level (else lane
// by lane), texels are fetched one by one and expanded, filtered and combined in vectors.
// One call shades all rows of a triangle within a tile, so what is fixed for the
// triangle is prepared once.
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "tessra/ras_internal.h"
#include "tessra/ras_pixel.h"
#include "tessra/ras_settings.h"
#if RAS_X86
#include "tessra/ras_lanes_sse2.h"
#endif

namespace tessra {
#if RAS_X86
namespace {

using namespace sse2;

// A texel's raw bits: one byte (alpha 8) or two.
RAS_INLINE uint32_t fetchRaw(const uint8_t* p, uint32_t index, bool oneByte) {
    if (oneByte) return p[index];
    uint16_t v;
    std::memcpy(&v, p + 2 * index, 2);
    return v;
}

// sampleLevel on four pixels: level indices, fixed-point coordinates of level 0. The
// texel addresses are found lane by lane, the filter runs on all four at once.
template <bool BILINEAR>
RAS_INLINE I sampleUnit4(const TexView& t, I u0, I v0, I index) {
    alignas(16) int32_t U[4], V[4], L[4];
    alignas(16) uint32_t raw[4][4];
    alignas(16) int32_t fu[4], fv[4];
    _mm_store_si128((I*)U, u0);
    _mm_store_si128((I*)V, v0);
    _mm_store_si128((I*)L, index);
    const bool oneByte = t.format == RAS_TEXFMT_ALPHA_8;
    const int wrapS = t.wrapS, wrapT = t.wrapT;
    for (int i = 0; i < 4; i++) {
        const LevelInfo& l = t.level[L[i]];
        const uint8_t* p = t.memory + l.offset;
        int32_t u = U[i] >> L[i], v = V[i] >> L[i];
        if constexpr (!BILINEAR) {
            int x = addressTexel(u >> 8, l.lw, wrapS), y = addressTexel(v >> 8, l.lh, wrapT);
            raw[0][i] = fetchRaw(p, ((uint32_t)y << l.lw) + (uint32_t)x, oneByte);
        } else {
            u -= 128;  // texel centres lie at half-texel positions
            v -= 128;
            fu[i] = u & 255;
            fv[i] = v & 255;
            int xa = addressTexel(u >> 8, l.lw, wrapS),
                xb = addressTexel((u >> 8) + 1, l.lw, wrapS);
            uint32_t ya = (uint32_t)addressTexel(v >> 8, l.lh, wrapT) << l.lw;
            uint32_t yb = (uint32_t)addressTexel((v >> 8) + 1, l.lh, wrapT) << l.lw;
            raw[0][i] = fetchRaw(p, ya + (uint32_t)xa, oneByte);
            raw[1][i] = fetchRaw(p, yb + (uint32_t)xa, oneByte);
            raw[2][i] = fetchRaw(p, ya + (uint32_t)xb, oneByte);
            raw[3][i] = fetchRaw(p, yb + (uint32_t)xb, oneByte);
        }
    }
    const int f = t.format;
    I t00 = expandTexels(_mm_load_si128((const I*)raw[0]), f);
    if constexpr (!BILINEAR) {
        return t00;
    } else {
        I FV = _mm_load_si128((const I*)fv);
        I left = lerp(t00, expandTexels(_mm_load_si128((const I*)raw[1]), f), FV);
        I right = lerp(expandTexels(_mm_load_si128((const I*)raw[2]), f),
                       expandTexels(_mm_load_si128((const I*)raw[3]), f), FV);
        return lerp(left, right, _mm_load_si128((const I*)fu));
    }
}

// What the stages after texturing read, fixed for a span, and the row's dither thresholds
// spread over the channels.
struct Back : BackEnd {
    I ditherLo, ditherHi;
};

RAS_INLINE void backInit(Back& b, const DrawState& ds) {
    backEndInit(b, ds.rs);
}

// The dither thresholds of the four lanes of every block of a row whose blocks start at
// x0: each lane keeps its column of the matrix. Indexed by y & 3, x0 & 3, lane.
struct DitherLanes {
    alignas(16) int32_t v[4][4][4];
    constexpr DitherLanes() : v() {
        for (int y = 0; y < 4; y++)
            for (int x = 0; x < 4; x++)
                for (int i = 0; i < 4; i++) v[y][x][i] = kBayer[y][(x + i) & 3] * 16 + 7;
    }
};
constexpr DitherLanes kDitherLanes;

// The row's thresholds for blocks that start at x0.
RAS_INLINE void ditherRow(Back& b, int dither, int y, int x0) {
    spread(dither ? _mm_load_si128((const I*)kDitherLanes.v[y & 3][x0 & 3]) : splat(127),
           b.ditherLo, b.ditherHi);
}

template <bool REPLACE>
RAS_INLINE I backEnd(const Back& b, I tex, I vert, I dst, I& mask) {
    return sse2::backEnd<REPLACE>(b, b.ditherLo, b.ditherHi, tex, vert, dst, mask);
}

// Whether a block of four pixels starting at x lies wholly inside x's screen tile. The
// tile's worker alone touches those pixels, so a block that runs past its span's end may
// read them whole and write the lanes past the end back unchanged: no other thread reads
// or writes them meanwhile, and the picture is the same.
RAS_INLINE bool blockInTile(int x, int width) {
    return ((x ^ (x + 3)) & ~(kTileSize - 1)) == 0 && x + 4 <= width;
}

// Four 16-bit values from a row into 32-bit lanes; n < 4 reads only the first n.
RAS_INLINE I load4(const uint16_t* p, int n) {
    if (n >= 4) return _mm_unpacklo_epi16(_mm_loadl_epi64((const I*)p), _mm_setzero_si128());
    alignas(16) int32_t v[4] = {0, 0, 0, 0};
    for (int i = 0; i < n; i++) v[i] = p[i];
    return _mm_load_si128((const I*)v);
}
// The low 16 bits of each 32-bit lane, in the low 64 bits.
RAS_INLINE I narrow16(I v) {
    v = _mm_shufflelo_epi16(v, _MM_SHUFFLE(3, 1, 2, 0));
    v = _mm_shufflehi_epi16(v, _MM_SHUFFLE(3, 1, 2, 0));
    return _mm_shuffle_epi32(v, _MM_SHUFFLE(3, 1, 2, 0));
}
// Writes the lanes of v (32-bit lanes of 16-bit values) that mask selects; n < 4 writes
// only within the first n, so that no pixel outside the span is touched.
RAS_INLINE void store4(uint16_t* p, int n, I v, I mask) {
    if (n >= 4) {
        I old = _mm_loadl_epi64((const I*)p);
        _mm_storel_epi64((I*)p, select(narrow16(mask), narrow16(v), old));
        return;
    }
    alignas(16) int32_t out[4];
    _mm_store_si128((I*)out, v);
    int bits = _mm_movemask_ps(_mm_castsi128_ps(mask));
    for (int i = 0; i < n; i++)
        if (bits & (1 << i)) p[i] = (uint16_t)out[i];
}

// The colour planes of a span, broadcast once.
struct ColorPlanes {
    F row[4], dx[4];
    F a0, dady;  // the four planes' a0 and dady side by side
    bool rgb;    // the colour channels are read (else only alpha)
    void init(const TriSetup& tri, const DrawState& ds) {
        const Plane* p = tri.plane + kPlaneR;
        for (int i = 0; i < 4; i++) dx[i] = _mm_set1_ps(p[i].dadx);
        a0 = _mm_setr_ps(p[0].a0, p[1].a0, p[2].a0, p[3].a0);
        dady = _mm_setr_ps(p[0].dady, p[1].dady, p[2].dady, p[3].dady);
        const RenderState& rs = ds.rs;
        rgb = rs.ccSource == RAS_CC_VERTEX || rs.ccScale == RAS_CC_VERTEX;
    }
    // planeRow of the four planes at once: a0 + dady * ((float)y + 0.5f - y0).
    void setRow(const TriSetup& tri, int y) {
        F r = _mm_add_ps(a0, _mm_mul_ps(dady, _mm_set1_ps((float)y + 0.5f - tri.y0)));
        row[0] = _mm_shuffle_ps(r, r, 0x00);
        row[1] = _mm_shuffle_ps(r, r, 0x55);
        row[2] = _mm_shuffle_ps(r, r, 0xAA);
        row[3] = _mm_shuffle_ps(r, r, 0xFF);
    }
    // The vertex colour of four pixels (planeCol, then colorChannel, then pack). When
    // only its alpha is read, the colour channels are left 0.
    RAS_INLINE I at(F off) const {
        I a = _mm_slli_epi32(colorChannel(_mm_add_ps(row[3], _mm_mul_ps(dx[3], off))), 24);
        if (!rgb) return a;
        I c[3];
        for (int i = 0; i < 3; i++) c[i] = colorChannel(_mm_add_ps(row[i], _mm_mul_ps(dx[i], off)));
        return _mm_or_si128(_mm_or_si128(c[0], _mm_slli_epi32(c[1], 8)),
                            _mm_or_si128(_mm_slli_epi32(c[2], 16), a));
    }
};

// Raw texels at four texel indices (one per lane) of a level's texels.
RAS_INLINE I gatherRaw(const uint8_t* p, I index, bool oneByte) {
    alignas(16) uint32_t i[4];
    _mm_store_si128((I*)i, index);
    if (oneByte) return _mm_set_epi32(p[i[3]], p[i[2]], p[i[1]], p[i[0]]);
    uint16_t t[4];
    for (int k = 0; k < 4; k++) std::memcpy(&t[k], p + 2 * i[k], 2);
    I r = _mm_cvtsi32_si128(t[0]);
    r = _mm_insert_epi16(r, t[1], 2);
    r = _mm_insert_epi16(r, t[2], 4);
    return _mm_insert_epi16(r, t[3], 6);
}

// Raw texels at eight texel indices (four in a, four in b) in 16-bit lanes.
RAS_INLINE I gatherRaw8(const uint8_t* p, I a, I b, bool oneByte) {
    alignas(16) uint32_t i[8];
    _mm_store_si128((I*)i, a);
    _mm_store_si128((I*)(i + 4), b);
    if (oneByte)
        return _mm_set_epi16(p[i[7]], p[i[6]], p[i[5]], p[i[4]], p[i[3]], p[i[2]], p[i[1]],
                             p[i[0]]);
    uint16_t t[8];
    for (int k = 0; k < 8; k++) std::memcpy(&t[k], p + 2 * i[k], 2);
    return _mm_set_epi16((short)t[7], (short)t[6], (short)t[5], (short)t[4], (short)t[3],
                         (short)t[2], (short)t[1], (short)t[0]);
}

// sampleLevel on four pixels that share level `level`: the addresses in vectors.
template <bool BILINEAR>
RAS_INLINE I sampleUniform4(const TexView& t, I u0, I v0, int level) {
    const LevelInfo& l = t.level[level];
    const uint8_t* p = t.memory + l.offset;
    const bool oneByte = t.format == RAS_TEXFMT_ALPHA_8;
    const I shift = _mm_cvtsi32_si128(level), rowShift = _mm_cvtsi32_si128(l.lw);
    const I topW = splat((1 << l.lw) - 1), topH = splat((1 << l.lh) - 1);
    I u = _mm_sra_epi32(u0, shift), v = _mm_sra_epi32(v0, shift);
    if constexpr (!BILINEAR) {
        I x = addressTexels(_mm_srai_epi32(u, 8), topW, t.wrapS);
        I y = addressTexels(_mm_srai_epi32(v, 8), topH, t.wrapT);
        return expandTexels(gatherRaw(p, _mm_add_epi32(_mm_sll_epi32(y, rowShift), x), oneByte),
                            t.format);
    } else {
        u = _mm_sub_epi32(u, splat(128));  // texel centres lie at half-texel positions
        v = _mm_sub_epi32(v, splat(128));
        I xi = _mm_srai_epi32(u, 8), yi = _mm_srai_epi32(v, 8), one = splat(1);
        I xa = addressTexels(xi, topW, t.wrapS);
        I xb = addressTexels(_mm_add_epi32(xi, one), topW, t.wrapS);
        I ya = _mm_sll_epi32(addressTexels(yi, topH, t.wrapT), rowShift);
        I yb = _mm_sll_epi32(addressTexels(_mm_add_epi32(yi, one), topH, t.wrapT), rowShift);
        const int f = t.format;
        I fv = _mm_and_si128(v, splat(255));
        I fu = _mm_and_si128(u, splat(255));
        if (!oneByte && _mm_movemask_epi8(_mm_cmpeq_epi32(xb, _mm_add_epi32(xa, one))) == 0xFFFF) {
            // No lane wraps between its two columns: each row's texel pair is one 32-bit
            // load, giving (left, right) pairs of texels per pixel.
            I pa, pb;
            {
                alignas(16) uint32_t ia[4], ib[4];
                _mm_store_si128((I*)ia, _mm_add_epi32(ya, xa));
                _mm_store_si128((I*)ib, _mm_add_epi32(yb, xa));
                uint32_t ra[4], rb[4];
                for (int k = 0; k < 4; k++) {
                    std::memcpy(&ra[k], p + 2 * ia[k], 4);
                    std::memcpy(&rb[k], p + 2 * ib[k], 4);
                }
                pa = _mm_set_epi32((int)ra[3], (int)ra[2], (int)ra[1], (int)ra[0]);
                pb = _mm_set_epi32((int)rb[3], (int)rb[2], (int)rb[1], (int)rb[0]);
            }
            return filterPairs(pa, pb, f, fu, fv);
        }
        I t00, t01, t10, t11;
        expandTexelPairs(gatherRaw8(p, _mm_add_epi32(ya, xa), _mm_add_epi32(yb, xa), oneByte), f,
                         t00, t01);
        expandTexelPairs(gatherRaw8(p, _mm_add_epi32(ya, xb), _mm_add_epi32(yb, xb), oneByte), f,
                         t10, t11);
        I left = lerp(t00, t01, fv);
        I right = lerp(t10, t11, fv);
        return lerp(left, right, fu);
    }
}

// One unit's sampling plan for a span: its planes broadcast once.
struct UnitPlan {
    const TexView* t;
    F rowS, rowT, dSdx, dTdx, scale, lodScale;
    RhoPlanes rho;
    I top;              // numLevels - 1
    int perPixelLevel;  // the level is chosen per pixel
    int level;          // otherwise this one
};

template <bool BILINEAR, bool PERSP>
RAS_INLINE I sampleSpanUnit(const UnitPlan& u, F off, F w) {
    if (!u.t) return splat(-1);  // nothing bound: opaque white
    F s = _mm_mul_ps(_mm_add_ps(u.rowS, _mm_mul_ps(u.dSdx, off)), w);
    F t = _mm_mul_ps(_mm_add_ps(u.rowT, _mm_mul_ps(u.dTdx, off)), w);
    I fu = fixedFloor(_mm_mul_ps(s, u.scale)), fv = fixedFloor(_mm_mul_ps(t, u.scale));
    if (PERSP && u.perPixelLevel) {
        I index = mipIndex(rhoSquared(u.rho, w, s, t), u.lodScale, u.top);
        int first = _mm_cvtsi128_si32(index);
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(index, splat(first))) != 0xFFFF)
            return sampleUnit4<BILINEAR>(*u.t, fu, fv, index);
        return sampleUniform4<BILINEAR>(*u.t, fu, fv, first);
    }
    return sampleUniform4<BILINEAR>(*u.t, fu, fv, u.level);
}

template <int TEX, bool BILINEAR, bool MIP, bool REPLACE, bool PERSP>
void shadeRowsFast(const TriSetup& tri, const DrawState& ds, const Surface& sf, int y0, int y1,
                   const RowSpan* rows) {
    const RenderState& rs = ds.rs;
    const Plane* P = tri.plane;
    const float fx0 = tri.x0;
    Back b;
    backInit(b, ds);
    UnitPlan unit[2];
    for (int i = 0; i < TEX; i++) {
        UnitPlan& u = unit[i];
        const TexView& t = ds.tex[i];
        const Plane& ps = P[i == 0 ? kPlaneS0 : kPlaneS1];
        const Plane& pt = P[i == 0 ? kPlaneT0 : kPlaneT1];
        u.t = t.memory ? &t : nullptr;
        u.dSdx = _mm_set1_ps(ps.dadx);
        u.dTdx = _mm_set1_ps(pt.dadx);
        u.scale = _mm_set1_ps(texScale(t));
        u.perPixelLevel = MIP && PERSP && t.memory && t.mipmap;
        u.rho = RhoPlanes{_mm_set1_ps(texScale(t) * (1.0f / 256.0f)),
                          _mm_set1_ps(ps.dadx),
                          _mm_set1_ps(ps.dady),
                          _mm_set1_ps(pt.dadx),
                          _mm_set1_ps(pt.dady),
                          _mm_set1_ps(P[kPlaneQ].dadx),
                          _mm_set1_ps(P[kPlaneQ].dady)};
        u.lodScale = _mm_set1_ps(t.lodScale);
        u.top = splat(t.numLevels - 1);
        u.level = 0;
    }
    ColorPlanes colors{};
    const bool color = ds.needColor;
    if (color) colors.init(tri, ds);
    const bool depth = ds.needDepth;
    const int depthFunc = rs.depthTest;
    const bool depthWrite = depth && rs.depthWrite;
    const bool depthTest = depth && depthFunc != RAS_CMP_ALWAYS;  // else nothing to read
    const F dQdx = _mm_set1_ps(P[kPlaneQ].dadx);

    for (int y = y0; y < y1; y++) {
        const int x0 = rows[y - y0].x0, x1 = rows[y - y0].x1;
        if (x0 >= x1) continue;
        SpanTarget target;
        target.color = sf.color[sf.back] + (size_t)y * sf.width;
        target.depth = depth ? sf.depth + (size_t)y * sf.width : nullptr;
        ditherRow(b, ds.dither, y, x0);
        if (color) colors.setRow(tri, y);
        float rowQ = planeRow(P[kPlaneQ], tri.y0, y);
        const F rowQv = _mm_set1_ps(rowQ);
        float rowS[2] = {0, 0}, rowT[2] = {0, 0};
        for (int i = 0; i < TEX; i++) {
            rowS[i] = planeRow(P[i == 0 ? kPlaneS0 : kPlaneS1], tri.y0, y);
            rowT[i] = planeRow(P[i == 0 ? kPlaneT0 : kPlaneT1], tri.y0, y);
            unit[i].rowS = _mm_set1_ps(rowS[i]);
            unit[i].rowT = _mm_set1_ps(rowT[i]);
        }
        // Constant over the triangle when q is.
        F wConst = _mm_setzero_ps();
        I zConst = _mm_setzero_si128();
        if constexpr (!PERSP) {
            float w = wFromQ(rowQ);
            wConst = _mm_set1_ps(w);
            zConst = splat((int32_t)depthFromW(w));
            for (int i = 0; i < TEX; i++) {
                int sPlane = i == 0 ? kPlaneS0 : kPlaneS1;
                unit[i].level = constantLevel(ds.tex[i], tri, sPlane, w,
                                              planeCol(P[sPlane], rowS[i], fx0, x0) * w,
                                              planeCol(P[sPlane + 1], rowT[i], fx0, x0) * w);
            }
        }
        for (int x = x0; x < x1; x += 4) {
            const int n = x1 - x;
            I mask = n >= 4 ? splat(-1) : _mm_cmplt_epi32(lanes(), splat(n));
            // Lanes past the span inside the tile are read and written back unchanged.
            const int m = n >= 4 || blockInTile(x, sf.width) ? 4 : n;
            F off = columnOffset(x, fx0);
            F w = wConst;
            I z = zConst;
            if constexpr (PERSP) {
                w = wFromQ(_mm_add_ps(rowQv, _mm_mul_ps(dQdx, off)));
                if (depth) z = depthFromW(w);
            }
            if (depthTest) {
                mask = _mm_and_si128(mask, compare(depthFunc, z, load4(target.depth + x, m)));
                if (_mm_movemask_ps(_mm_castsi128_ps(mask)) == 0) continue;
            }
            I vert = color ? colors.at(off) : _mm_setzero_si128();
            I tex = splat(-1);
            if constexpr (TEX >= 1) {
                I t0 = sampleSpanUnit<BILINEAR, PERSP>(unit[0], off, w);
                I upstream = t0;
                if constexpr (TEX == 2) {
                    // Nothing flows into unit 1: its upstream is transparent black.
                    upstream = textureStage(b.rs->unit[1].stage,
                                            sampleSpanUnit<BILINEAR, PERSP>(unit[1], off, w),
                                            _mm_setzero_si128());
                }
                tex = textureStage(b.rs->unit[0].stage, t0, upstream);
            }
            I dst = REPLACE || !b.readsDst ? _mm_setzero_si128() : load4(target.color + x, m);
            I out = backEnd<REPLACE>(b, tex, vert, dst, mask);
            store4(target.color + x, m, out, mask);
            if (depthWrite) store4(target.depth + x, m, z, mask);
        }
    }
}

// Unit 0 alone on a row along which t is constant (q constant too): the two texel rows
// and the row fraction are fixed for the span, so each texel column's vertical blend is
// made once for the span, and the pixels blend neighbouring columns. Same values as
// sampleLevel: the filter is separable and rounds in the same order.
constexpr int kMaxColumns = 1024;

template <bool BILINEAR, bool REPLACE>
void shadeRowsCached(const TriSetup& tri, const DrawState& ds, const Surface& sf, int y0, int y1,
                     const RowSpan* rows) {
    const RenderState& rs = ds.rs;
    const Plane* P = tri.plane;
    const float fx0 = tri.x0;
    const TexView& tv = ds.tex[0];
    const float scale = texScale(tv);
    const float dSdx = P[kPlaneS0].dadx;
    const F SCALE = _mm_set1_ps(scale), DSDX = _mm_set1_ps(dSdx);
    const bool oneByte = tv.format == RAS_TEXFMT_ALPHA_8;
    Back b;
    backInit(b, ds);
    ColorPlanes colors{};
    const bool color = ds.needColor;
    if (color) colors.init(tri, ds);
    const bool depth = ds.needDepth;
    const int depthFunc = rs.depthTest;
    const bool depthWrite = depth && rs.depthWrite;
    const bool depthTest = depth && depthFunc != RAS_CMP_ALWAYS;  // else nothing to read
    alignas(16) uint32_t cols[kMaxColumns + 4];

    for (int y = y0; y < y1; y++) {
        const int x0 = rows[y - y0].x0, x1 = rows[y - y0].x1;
        if (x0 >= x1) continue;
        float w = wFromQ(planeRow(P[kPlaneQ], tri.y0, y));
        uint32_t zs = depthFromW(w);
        float rowS = planeRow(P[kPlaneS0], tri.y0, y), rowT = planeRow(P[kPlaneT0], tri.y0, y);
        float t = planeCol(P[kPlaneT0], rowT, fx0, x0) * w;  // the same at every x
        int index =
            constantLevel(tv, tri, kPlaneS0, w, planeCol(P[kPlaneS0], rowS, fx0, x0) * w, t);
        const LevelInfo& l = tv.level[index];
        // Texel columns of every lane of every block, so that the lanes past the span's end
        // read inside the table as well.
        const CachedRow cr =
            cachedRow<BILINEAR>(tv, tri, index, w, rowS, t, x0, x0 + ((x1 - x0 + 3) & ~3) - 1);
        const int lo = cr.lo, count = cr.count, ty0 = cr.ty0, ty1 = cr.ty1;
        const uint32_t fv = cr.fv;
        if (count > kMaxColumns) {
            shadeRowsFast<1, BILINEAR, false, REPLACE, false>(tri, ds, sf, y, y + 1, &rows[y - y0]);
            continue;
        }
        // The columns' vertical blends, four at a time.
        {
            const uint8_t* p = tv.memory + l.offset;
            const I row0 = splat((int32_t)((uint32_t)ty0 << l.lw)),
                    row1 = splat((int32_t)((uint32_t)ty1 << l.lw));
            const I FV = splat((int32_t)fv), top = splat((1 << l.lw) - 1);
            for (int c = 0; c < count; c += 4) {
                I xi = addressTexels(_mm_add_epi32(splat(lo + c), lanes()), top, tv.wrapS);
                I a;
                if constexpr (BILINEAR) {
                    I b0;
                    expandTexelPairs(
                        gatherRaw8(p, _mm_add_epi32(row0, xi), _mm_add_epi32(row1, xi), oneByte),
                        tv.format, a, b0);
                    a = lerp(a, b0, FV);
                } else {
                    a = expandTexels(gatherRaw(p, _mm_add_epi32(row0, xi), oneByte), tv.format);
                }
                _mm_store_si128((I*)(cols + c), a);
            }
        }
        SpanTarget target;
        target.color = sf.color[sf.back] + (size_t)y * sf.width;
        target.depth = depth ? sf.depth + (size_t)y * sf.width : nullptr;
        ditherRow(b, ds.dither, y, x0);
        if (color) colors.setRow(tri, y);
        const I z = splat((int32_t)zs);
        const F W = _mm_set1_ps(w), ROWS = _mm_set1_ps(rowS);
        const I shift = _mm_cvtsi32_si128(index), LO = splat(lo);
        for (int x = x0; x < x1; x += 4) {
            const int n = x1 - x;
            I mask = n >= 4 ? splat(-1) : _mm_cmplt_epi32(lanes(), splat(n));
            // Lanes past the span inside the tile are read and written back unchanged.
            const int m = n >= 4 || blockInTile(x, sf.width) ? 4 : n;
            if (depthTest) {
                mask = _mm_and_si128(mask, compare(depthFunc, z, load4(target.depth + x, m)));
                if (_mm_movemask_ps(_mm_castsi128_ps(mask)) == 0) continue;
            }
            F off = columnOffset(x, fx0);
            I vert = color ? colors.at(off) : _mm_setzero_si128();
            F s = _mm_mul_ps(_mm_add_ps(ROWS, _mm_mul_ps(DSDX, off)), W);
            I u = _mm_sra_epi32(fixedFloor(_mm_mul_ps(s, SCALE)), shift);
            alignas(16) int32_t k[4];
            I texel;
            if constexpr (BILINEAR) {
                u = _mm_sub_epi32(u, splat(128));
                _mm_store_si128((I*)k, _mm_sub_epi32(_mm_srai_epi32(u, 8), LO));
                I left = _mm_set_epi32((int32_t)cols[k[3]], (int32_t)cols[k[2]],
                                       (int32_t)cols[k[1]], (int32_t)cols[k[0]]);
                I right = _mm_set_epi32((int32_t)cols[k[3] + 1], (int32_t)cols[k[2] + 1],
                                        (int32_t)cols[k[1] + 1], (int32_t)cols[k[0] + 1]);
                texel = lerp(left, right, _mm_and_si128(u, splat(255)));
            } else {
                _mm_store_si128((I*)k, _mm_sub_epi32(_mm_srai_epi32(u, 8), LO));
                texel = _mm_set_epi32((int32_t)cols[k[3]], (int32_t)cols[k[2]], (int32_t)cols[k[1]],
                                      (int32_t)cols[k[0]]);
            }
            I tex = textureStage(b.rs->unit[0].stage, texel, texel);
            I dst = REPLACE || !b.readsDst ? _mm_setzero_si128() : load4(target.color + x, m);
            I out = backEnd<REPLACE>(b, tex, vert, dst, mask);
            store4(target.color + x, m, out, mask);
            if (depthWrite) store4(target.depth + x, m, z, mask);
        }
    }
}

// Table index: tex (3) x bilinear (2) x mip (2) x replace (2) x persp (2).
constexpr int kFastCount = 3 * 2 * 2 * 2 * 2;

template <int I>
constexpr RowsFn entry() {
    constexpr int persp = I & 1, replace = (I >> 1) & 1, mip = (I >> 2) & 1, bil = (I >> 3) & 1,
                  tex = I >> 4;
    return shadeRowsFast<tex, bil != 0, mip != 0, replace != 0, persp != 0>;
}

template <int... I>
constexpr auto makeTable(std::integer_sequence<int, I...>) {
    return std::array<RowsFn, sizeof...(I)>{entry<I>()...};
}

const auto kFastTable = makeTable(std::make_integer_sequence<int, kFastCount>{});

}  // namespace
#endif

// -1 when the state needs the generic path: units that filter differently or switch
// filters between magnification and minification.
int classifyFastPath(const DrawState& ds) {
    int tex = ds.needTexture ? (ds.needUnit1 ? 2 : 1) : 0;
    int bil = 0, mip = 0;
    for (int u = 0; u < tex; u++) {
        const TexView& t = ds.tex[u];
        if (!t.memory) continue;
        if (t.filterMin != t.filterMag) return -1;
        int b = t.filterMag;
        if (u == 1 && ds.tex[0].memory && b != bil) return -1;
        bil = b;
        mip |= t.mipmap;
    }
    int replace = ds.rs.blendSrc == RAS_BLEND_ONE && ds.rs.blendDst == RAS_BLEND_ZERO;
    return (((tex * 2 + bil) * 2 + mip) * 2 + replace) * 2;
}

#if RAS_X86
namespace {

// 16: the eight-pixel spans with sixteen-pixel perspective blocks and background copy
// (processors with AVX-512); 8: the eight-pixel spans of ras_fast8.cpp (AVX2); 4: the four-pixel
// spans here. TESSRA_SIMD=avx2 or sse2 keeps to eight or four (for comparing them on one machine).
bool hasAvx512() {
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512dq");
}
// The widest of 16, 8 and 4 that is at most lanes and that the processor has.
int supportedLanes(int lanes) {
    if (lanes >= 16 && __builtin_cpu_supports("avx2") && hasAvx512()) return 16;
    if (lanes >= 8 && __builtin_cpu_supports("avx2")) return 8;
    return 4;
}
int gFastLanes = supportedLanes(simdLanesSetting(supportedLanes(16)));

}  // namespace

bool gCopyRuns16 = gFastLanes == 16;

int setFastLanes(int lanes) {
    gFastLanes = supportedLanes(lanes);
    gCopyRuns16 = gFastLanes == 16;
    return gFastLanes;
}

RowsFn chooseRows(const DrawState& ds, const TriSetup& t) {
    if (ds.fastPath < 0) return shadeRowsGeneric;
    // q constant over the triangle (a screen-aligned or far-plane quad): w is constant.
    // Only for sane magnitudes, where the generic path's products stay finite as well.
    const Plane& q = t.plane[kPlaneQ];
    bool affine = q.dadx == 0.0f && q.dady == 0.0f && q.a0 > 1e-20f;
    if (affine) {
        for (int p = kPlaneS0; p <= kPlaneT1; p++) {
            const Plane& pl = t.plane[p];
            if (!(std::fabs(pl.a0) + (std::fabs(pl.dadx) + std::fabs(pl.dady)) * 65536.0f < 1e12f))
                affine = false;
        }
    }
    // Unit 0 alone with t constant along rows: each row's texel columns can be cached.
    const bool cached = affine && !ds.needUnit1 && ds.needTexture && ds.tex[0].memory &&
                        t.plane[kPlaneT0].dadx == 0.0f;
    const bool bil = ds.tex[0].memory && ds.tex[0].filterMag, replace = (ds.fastPath >> 1) & 1;
    if (gFastLanes == 16 && !affine) return choosePacked16(ds);
    if (gFastLanes >= 8) return chooseRows8(ds, affine, cached, bil, replace);
    if (cached) {
        if (bil) return replace ? shadeRowsCached<true, true> : shadeRowsCached<true, false>;
        return replace ? shadeRowsCached<false, true> : shadeRowsCached<false, false>;
    }
    return kFastTable[ds.fastPath + (affine ? 0 : 1)];
}

#else
// Without the x86 vector units every pixel takes the generic path.
bool gCopyRuns16 = false;

int setFastLanes(int) {
    return 0;
}

RowsFn chooseRows(const DrawState&, const TriSetup&) {
    return shadeRowsGeneric;
}
#endif

}  // namespace tessra
