// ras_fast8.cpp: the specialised spans of ras_fast.cpp, eight pixels at a time with AVX2.
//
// The same specialisations (units, filter, per-pixel level, replace or blend, constant q)
// and the same values as shadePixel, with what AVX2 adds:
//  - constant-q triangles in runs of eight pixels along a row that never leave their
//    tile (a run that would is shifted left): lanes outside the span are masked
//    and their pixels written back unchanged, so every run is read and written whole;
//  - perspective triangles (mostly small) with their pixels packed eight to a block
//    (ras_packed_lanes.h), each lane read and written alone;
//  - texels fetched lane by lane from any level (ras_sample_lanes.h);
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

// A lane mask (all ones or zero per 32-bit lane) as eight 16-bit lanes.
RAS_INLINE __m128i narrowMask(I m) {
    I p = _mm256_packs_epi32(m, m);
    return _mm256_castsi256_si128(_mm256_permute4x64_epi64(p, _MM_SHUFFLE(3, 1, 2, 0)));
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

// Constant-q triangles, row by row: w, the depth code and the level are constant along a
// row; the row's blocks are read and written whole.
template <int TEX, bool BILINEAR, bool REPLACE>
void shadeRows8(const TriSetup& tri, const DrawState& ds, const Surface& sf, int y0, int y1,
                const RowSpan* rows) {
    const RenderState& rs = ds.rs;
    const Plane* P = tri.plane;
    const float fx0 = tri.x0;
    Back b;
    backInit(b, ds);
    UnitPlan unit[2];
    for (int i = 0; i < TEX; i++)
        unitPlanInit(unit[i], ds.tex[i], tri, i == 0 ? kPlaneS0 : kPlaneS1, false);
    ColorPlanes colors;
    const bool color = ds.needColor;
    if (color) colors.init(tri, ds);
    const bool depth = ds.needDepth;
    const int depthFunc = rs.depthTest;
    const bool depthWrite = depth && rs.depthWrite;
    const bool depthTest = depth && depthFunc != RAS_CMP_ALWAYS;  // else nothing to read
    uint16_t* const colorBuffer = sf.color[sf.back];

    for (int y = y0; y < y1; y++) {
        const int x0 = rows[y - y0].x0, x1 = rows[y - y0].x1;
        if (x0 >= x1) continue;
        uint16_t* colorRow = colorBuffer + (size_t)y * sf.width;
        uint16_t* depthRow = depth ? sf.depth + (size_t)y * sf.width : nullptr;
        ditherRow(b, ds.dither, y);
        if (color) colors.setRow(tri, y);
        const float w = wFromQ(planeRow(P[kPlaneQ], tri.y0, y));
        const F W = splatf(w);
        const I z = splat((int32_t)depthFromW(w));
        for (int i = 0; i < TEX; i++) {
            const int sPlane = i == 0 ? kPlaneS0 : kPlaneS1;
            const float rowS = planeRow(P[sPlane], tri.y0, y);
            const float rowT = planeRow(P[sPlane + 1], tri.y0, y);
            unit[i].rowS = splatf(rowS);
            unit[i].rowT = splatf(rowT);
            unit[i].level = splat(constantLevel(ds.tex[i], tri, sPlane, w,
                                                planeCol(P[sPlane], rowS, fx0, x0) * w,
                                                planeCol(P[sPlane + 1], rowT, fx0, x0) * w));
        }
        SpanBlocks blocks(x0, x1, sf.width, colorRow, depthRow);
        int x;
        I mask;
        BlockIo colorIo, depthIo;
        while (blocks.next(x, mask, colorIo, depthIo)) {
            if (depthTest) {
                mask = _mm256_and_si256(mask, compare(depthFunc, z, depthIo.load()));
                if (!anyLane(mask)) continue;
            }
            const F off = columnOffset(x, fx0);
            const I vert = color ? colors.at(off) : zero();
            I tex = splat(-1);
            if constexpr (TEX >= 1) {
                const I t0 = samplePixels<BILINEAR, false>(unit[0], off, W, mask);
                I upstream = t0;
                if constexpr (TEX == 2) {
                    // Nothing flows into unit 1: its upstream is transparent black.
                    upstream =
                        textureStage(rs.unit[1].stage,
                                     samplePixels<BILINEAR, false>(unit[1], off, W, mask), zero());
                }
                tex = textureStage(rs.unit[0].stage, t0, upstream);
            }
            const I dst = REPLACE || !b.readsDst ? zero() : colorIo.load();
            const I out = backEnd<REPLACE>(b, b.dither + 2 * (x & 3), tex, vert, dst, mask);
            colorIo.store(out, mask);
            if (depthWrite) depthIo.store(z, mask);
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
            shadeRows8<1, BILINEAR, REPLACE>(tri, ds, sf, y, y + 1, &rows[y - y0]);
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

// shadeRows8 for each draw state with a fast path: tex (3) x bilinear (2) x replace (2).
template <int... K>
constexpr auto rowsTable(std::integer_sequence<int, K...>) {
    return std::array<RowsFn, sizeof...(K)>{
        shadeRows8<(K >> 2), ((K >> 1) & 1) != 0, (K & 1) != 0>...};
}
const auto kRowsTable = rowsTable(std::make_integer_sequence<int, 3 * 2 * 2>{});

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
    const int fast = ds.fastPath >> 1;  // tex, bilinear, mip, replace
    if (!affine) return kPackedTable[fast];
    return kRowsTable[(fast >> 2) * 2 + (fast & 1)];
}

}  // namespace tessra

#pragma GCC pop_options
