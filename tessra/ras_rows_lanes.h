// ras_rows_lanes.h: constant-q triangles' spans in blocks of pixels along each row, a
// register of pixels per block, written once for every target.
//
// Included in each target's namespace (ras_stages_lanes.h), after the stages,
// samplePixels and its BlockIo (how a block's pixels are read and written).
//
// The blocks of a row never leave their tile (a block that would is shifted left): lanes
// outside the span are masked and their pixels written back unchanged, so every block is
// read and written whole. q, so w, the depth code and the level, is constant along a row.

// Dither thresholds over the 16-bit channels of a block (lo and hi pairing), for each
// y & 3 and x & 3 of the block's first pixel; and 127 everywhere when dither is off.
struct DitherTable {
    alignas(64) int16_t v[4][4][2][2 * kLanes];
    constexpr DitherTable(bool on) : v() {
        for (int y = 0; y < 4; y++)
            for (int x = 0; x < 4; x++)
                for (int h = 0; h < 2; h++)
                    for (int j = 0; j < 2 * kLanes; j++) {
                        // Lane j holds a channel of pixel (j / 8) * 4 + 2 h + (j % 8) / 4.
                        const int pixel = (j / 8) * 4 + 2 * h + (j % 8) / 4;
                        v[y][x][h][j] = (int16_t)(on ? kBayer[y][(x + pixel) & 3] * 16 + 7 : 127);
                    }
    }
};
inline constexpr DitherTable kDither{true};
inline constexpr DitherTable kNoDither{false};

// What the stages after texturing read, fixed for a span, and the row's dither.
struct Back : BackEnd {
    const I* dither;  // the row's thresholds: lo and hi for each x & 3 of a block's start
};

RAS_INLINE void backInit(Back& b, const DrawState& ds) {
    backEndInit(b, ds.rs);
    b.dither = (const I*)kNoDither.v[0];
}

RAS_INLINE void ditherRow(Back& b, int dither, int y) {
    if (dither) b.dither = (const I*)kDither.v[y & 3];
}

// The thresholds (lo, hi) of a block that starts at x.
RAS_INLINE const I* blockDither(const Back& b, int x) {
    return b.dither + 2 * (x & 3);
}

// The blocks of a span [x0, x1) of a tile's row: kLanes lanes each, from the span's first
// pixel on, shifted left where a block would leave the tile (the lanes already done are
// masked), so that a block lies inside its tile, whose worker alone touches it, and may be
// read and written whole. Only a tile narrower than a block (a surface width that is not a
// multiple of kLanes) gets blocks that stop at the surface's edge.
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
    // The next block's first pixel, its lanes to shade (those in the span), and its pixels.
    RAS_INLINE bool next(int& x, M& mask, BlockIo& color, BlockIo& depth) {
        if (done >= x1) return false;
        x = done;
        if (x + kLanes > tileEnd && tileEnd - kLanes >= tileStart) x = tileEnd - kLanes;
        const int n = width - x < kLanes ? width - x : kLanes;
        const I xs = add32(splat(x), lanes());
        mask = maskAndNot(cmpgt(splat(done), xs), cmpgt(splat(x1), xs));
        done = x + kLanes;
        color = BlockIo{colorRow + x, n};
        depth = BlockIo{depthRow ? depthRow + x : nullptr, n};
        return true;
    }
};

// Constant-q triangles, row by row.
template <int TEX, bool BILINEAR, bool REPLACE>
static void shadeRows(const TriSetup& tri, const DrawState& ds, const Surface& sf, int y0, int y1,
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
        const float w = tessra::wFromQ(planeRow(P[kPlaneQ], tri.y0, y));
        const F W = splatf(w);
        const I z = splat((int32_t)tessra::depthFromW(w));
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
        M mask;
        BlockIo colorIo, depthIo;
        while (blocks.next(x, mask, colorIo, depthIo)) {
            if (depthTest) {
                mask = maskAnd(mask, compare(depthFunc, z, depthIo.load()));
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
            const I* d = blockDither(b, x);
            const Out out = backEnd<REPLACE>(b, d[0], d[1], tex, vert, dst, mask);
            colorIo.store(out, mask);
            if (depthWrite) depthIo.store(narrowPixels(z), mask);
        }
    }
}

// shadeRows for each draw state with a fast path: tex (3) x bilinear (2) x replace (2).
template <int... K>
constexpr auto rowsTable(std::integer_sequence<int, K...>) {
    return std::array<RowsFn, sizeof...(K)>{
        shadeRows<(K >> 2), ((K >> 1) & 1) != 0, (K & 1) != 0>...};
}
inline constexpr auto kRowsTable = rowsTable(std::make_integer_sequence<int, 3 * 2 * 2>{});
