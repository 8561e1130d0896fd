// ras_rows_lanes.h: constant-q triangles' spans in blocks of pixels along each row, a
// register of pixels per block, written once for every target.
//
// Included in each target's namespace (ras_stages_lanes.h), after the stages,
// samplePixels and its BlockIo (how a block's pixels are read and written).
//
// The blocks of a row never leave their tile (a block that would is shifted left): lanes
// outside the span are masked and their pixels written back unchanged, so every block is
// read and written whole. q, so w, the depth code and the level, is constant along a row.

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
        const I xs = x + lanes();
        mask = maskAndNot(cmpgt(splat(done), xs), cmpgt(splat(x1), xs));
        done = x + kLanes;
        color = BlockIo{colorRow + x, n};
        depth = BlockIo{depthRow ? depthRow + x : nullptr, n};
        return true;
    }
    // shade(x, mask, colorIo, depthIo) for each block.
    template <class Shade>
    RAS_INLINE void each(Shade shade) {
        int x;
        M mask;
        BlockIo colorIo, depthIo;
        while (next(x, mask, colorIo, depthIo)) shade(x, mask, colorIo, depthIo);
    }
};

// Constant-q triangles, row by row.
template <int TEX, bool BILINEAR, bool REPLACE>
static void shadeRows(const TriSetup& tri, const DrawState& ds, const Surface& sf, int y0, int y1,
                      const RowSpan* rows) {
    const Plane* P = tri.plane;
    const float fx0 = tri.x0;
    SpanState span;
    spanInit<TEX>(span, tri, ds, sf);

    for (int y = y0; y < y1; y++) {
        const int x0 = rows[y - y0].x0, x1 = rows[y - y0].x1;
        if (x0 >= x1) continue;
        spanRow(span, tri, y);
        const float w = tessra::wFromQ(planeRow(P[kPlaneQ], tri.y0, y));
        const F W = splatf(w);
        const I z = splat((int32_t)tessra::depthFromW(w));
        for (int i = 0; i < TEX; i++) {
            const int sPlane = i == 0 ? kPlaneS0 : kPlaneS1;
            const float rowS = planeRow(P[sPlane], tri.y0, y);
            const float rowT = planeRow(P[sPlane + 1], tri.y0, y);
            span.unit[i].rowS = splatf(rowS);
            span.unit[i].rowT = splatf(rowT);
            span.unit[i].level = splat(constantLevel(ds.tex[i], tri, sPlane, w,
                                                     planeCol(P[sPlane], rowS, fx0, x0) * w,
                                                     planeCol(P[sPlane + 1], rowT, fx0, x0) * w));
        }
        SpanBlocks(x0, x1, sf.width, span.colorBuffer + (size_t)y * sf.width,
                   span.depth ? span.depthBuffer + (size_t)y * sf.width : nullptr)
            .each([&](int x, M mask, const BlockIo& colorIo,
                      const BlockIo& depthIo) __attribute__((always_inline)) {
                const F off = columnOffset(x, fx0);
                shadeBlock<TEX, REPLACE>(
                    span, off, z, mask, colorIo, depthIo,
                    [&](int i, M m) __attribute__((always_inline)) {
                        return samplePixels<BILINEAR, false>(span.unit[i], off, W, m);
                    },
                    [&]() __attribute__((always_inline)) { return blockDither(span, x); });
            });
    }
}

// shadeRows for each draw state with a fast path, indexed by its fast path (mip maps
// take the same span: the level is chosen per row).
inline constexpr auto kRowsTable = spanTable<kFastPaths>([](auto k) {
    constexpr FastPath f = decodeFastPath(decltype(k)::value);
    return shadeRows<f.tex, f.bilinear, f.replace>;
});
