// ras_cached_lanes.h: unit 0 alone on rows along which t is constant (q constant too), and
// the plain copy of a picture, a register of pixels per block, written once for every
// target.
//
// Included in each target's namespace (ras_stages_lanes.h), after
// ras_rows_lanes.h and its texel loads (loadTexels, gatherColumns, columnPairs).
//
// The two texel rows and the row fraction are fixed for a row, so each texel column's
// vertical blend is made once for the row, and the pixels blend neighbouring columns: the
// same values as sampleLevel, the filter being separable and rounding in the same order.
constexpr int kMaxColumns = 1024;

// COPY: the texel itself is written (texel stage, colour = texture, replacing, no alpha
// test): the stages reduce to the 5:6:5 packing of the filtered channels.
template <bool BILINEAR, bool REPLACE, bool COPY>
static void shadeRowsCached(const TriSetup& tri, const DrawState& ds, const Surface& sf, int y0,
                            int y1, const RowSpan* rows) {
    const Plane* P = tri.plane;
    const float fx0 = tri.x0;
    const TexView& tv = ds.tex[0];
    const F SCALE = splatf(texScale(tv)), DSDX = splatf(P[kPlaneS0].dadx);
    const int bppShift = tv.format == RAS_TEXFMT_ALPHA_8 ? 0 : 1;
    const I rawMask = splat(bppShift ? 0xFFFF : 0xFF);
    SpanState span;
    spanInit<0>(span, tri, ds, sf, !COPY);                // a copy reads no vertex colour
    alignas(64) uint32_t cols[kMaxColumns + 2 * kLanes];  // room for whole loads past the end
    // The expanded texels of the two texel rows last read (columns from cachedLo on).
    alignas(64) uint32_t texelsA[kMaxColumns + kLanes];
    alignas(64) uint32_t texelsB[BILINEAR ? kMaxColumns + kLanes : 1];
    int cachedTy0 = -1, cachedTy1 = -1, cachedLo = 0, cachedCount = 0;
    // q is the same all over the triangle (rows of constant q come here): so are w, the
    // depth code and, the coordinates' gradients being constant, the level.
    const float w = tessra::wFromQ(planeRow(P[kPlaneQ], tri.y0, y0));
    const uint32_t zs = tessra::depthFromW(w);
    int index = -1;  // chosen at the first row with pixels
    // When s does not change down the triangle (a screen-aligned picture), every row has
    // the same s at a given x: the s of the tile's columns (and of the block past its end,
    // which a block at the surface's edge may reach) are found once.
    const bool sharedColumns = P[kPlaneS0].dady == 0.0f;
    alignas(64) int32_t columnU[kTileSize + kLanes];
    // The blocks test columnBase rather than sharedColumns, whose float compare GCC made
    // again in every block.
    int columnBase = -1;  // the first of columnU's columns, once found

    for (int y = y0; y < y1; y++) {
        const int x0 = rows[y - y0].x0, x1 = rows[y - y0].x1;
        if (x0 >= x1) continue;
        float rowS = planeRow(P[kPlaneS0], tri.y0, y), rowT = planeRow(P[kPlaneT0], tri.y0, y);
        float t = planeCol(P[kPlaneT0], rowT, fx0, x0) * w;  // the same at every x
        if (index < 0)
            index =
                constantLevel(tv, tri, kPlaneS0, w, planeCol(P[kPlaneS0], rowS, fx0, x0) * w, t);
        const LevelInfo& l = tv.level[index];
        // Texel columns of every lane of every block (blocks may start up to kLanes - 1
        // pixels before the span and end up to kLanes - 1 after it).
        const CachedRow cr =
            cachedRow<BILINEAR>(tv, tri, index, w, rowS, t, x0 - (kLanes - 1), x1 + kLanes - 2);
        const int lo = cr.lo, count = cr.count, ty0 = cr.ty0, ty1 = cr.ty1;
        if (count > kMaxColumns) {
            shadeRows<1, BILINEAR, REPLACE>(tri, ds, sf, y, y + 1, &rows[y - y0]);
            continue;
        }
        // The columns' vertical blends, a register at a time.
        {
            const uint8_t* p = tv.memory + l.offset;
            const int row0 = (int)((uint32_t)ty0 << l.lw), row1 = (int)((uint32_t)ty1 << l.lw);
            const int side = 1 << l.lw;
            const I top = splat(side - 1), FV = splat((int32_t)cr.fv);
            // A register of texels of a texel row: one plain load when the columns run
            // inside the level (then wrap and clamp leave them as they are), else gathered.
            auto texels = [&](int row, int first, I xi) __attribute__((always_inline)) {
                if (first >= 0 && first + kLanes - 1 < side)
                    return expandTexels(
                        loadTexels(p + ((size_t)(row + first) << bppShift), bppShift), tv.format);
                return expandTexels(gather(p, shl32n(row + xi, bppShift)) & rawMask, tv.format);
            };
            // A magnified picture has several screen rows between the same two texel rows:
            // their texels are expanded once (only the blend by the row fraction differs).
            const bool same =
                ty0 == cachedTy0 && ty1 == cachedTy1 && lo == cachedLo && count <= cachedCount;
            if (!same) {
                for (int c = 0; c < count; c += kLanes) {
                    const I xi = addressTexels(lo + c + lanes(), top, tv.wrapS);
                    *(I*)(texelsA + c) = texels(row0, lo + c, xi);
                    if constexpr (BILINEAR) *(I*)(texelsB + c) = texels(row1, lo + c, xi);
                }
                cachedTy0 = ty0;
                cachedTy1 = ty1;
                cachedLo = lo;
                cachedCount = count;
            }
            if constexpr (BILINEAR) {
                for (int c = 0; c < count; c += kLanes)
                    *(I*)(cols + c) = lerp(*(const I*)(texelsA + c), *(const I*)(texelsB + c), FV);
            }
        }
        uint16_t* colorRow = span.colorBuffer + (size_t)y * sf.width;
        uint16_t* depthRow = span.depth ? span.depthBuffer + (size_t)y * sf.width : nullptr;
        spanRow(span, tri, y);
        const I z = splat((int32_t)zs);
        const F W = splatf(w), ROWS = splatf(rowS);
        const I LO = splat(lo);
        const uint32_t* table = BILINEAR ? cols : texelsA;
        // The level's fixed-point s of the pixels x, x + 1, ...
        auto columnAt = [&](int x) __attribute__((always_inline)) {
            const F sx = plane(ROWS, DSDX, columnOffset(x, fx0)) * W;
            return sra32n(fixedFloor(sx * SCALE), index);
        };
        if (sharedColumns && columnBase < 0) {
            columnBase = x0 & ~(kTileSize - 1);
            for (int c = 0; c < kTileSize + kLanes; c += kLanes)
                *(I*)(columnU + c) = columnAt(columnBase + c);
        }
        // One block of pixels from x.
        auto shade = [&](int x, M mask, const BlockIo& colorIo, const BlockIo& depthIo)
            __attribute__((always_inline)) {
            // The column offsets, read by the vertex colour alone.
            const F off = span.color ? columnOffset(x, fx0) : splatf(0.0f);
            // The texel of each lane, or (COPY) its 16-bit channels.
            auto texels = [&](int, M) __attribute__((always_inline)) {
                I u = columnBase >= 0 ? loadu(columnU + (x - columnBase)) : columnAt(x);
                if constexpr (BILINEAR) {
                    u -= 128;
                    I left, right;
                    columnPairs(table, (u >> 8) - LO, left, right);
                    const Channels c = lerpChannels(left, right, u & 255);
                    if constexpr (COPY)
                        return c;
                    else
                        return pack(c);
                } else {
                    const I texel = gatherColumns(table, (u >> 8) - LO);
                    if constexpr (COPY)
                        return widen(texel);
                    else
                        return texel;
                }
            };
            shadeBlock<1, REPLACE, COPY>(
                span, off, z, mask, colorIo, depthIo,
                texels, [&]() __attribute__((always_inline)) { return blockDither(span, x); });
        };
        int from = x0;
        if (!span.depthTest) {
            // Whole blocks first, without masks (a span lies inside one tile, so they do
            // too), then the rest as the span blocks hand it out.
            for (; from + kLanes <= x1; from += kLanes)
                shade(from, all(), BlockIo{colorRow + from, kLanes},
                      BlockIo{depthRow ? depthRow + from : nullptr, kLanes});
        }
        if (from < x1) SpanBlocks(from, x1, sf.width, colorRow, depthRow).each(shade);
    }
}

// Whether a draw state writes unit 0's texel as it is (see COPY above).
inline bool copiesTexels(const DrawState& ds) {
    const RenderState& rs = ds.rs;
    return decodeFastPath(ds.fastPath).replace && rs.unit[0].stage == RAS_TS_TEXEL &&
           rs.ccSource == RAS_CC_TEXTURE && rs.ccScale != RAS_CC_TEXTURE &&
           rs.ccScale != RAS_CC_VERTEX && rs.ccScale != RAS_CC_CONSTANT &&
           rs.ccAdd != RAS_CC_ADD_VERTEX_ALPHA && rs.alphaTest == RAS_CMP_ALWAYS;
}

// shadeRowsCached for each draw state with a fast path and for whether it copies its
// texels (see COPY), indexed by cachedIndex. Only bilinear and replace choose (a copy
// replaces).
constexpr int cachedIndex(bool copy, int fastPath) {
    return copy * kFastPaths + fastPath;
}
inline constexpr auto kCachedTable = spanTable<2 * kFastPaths>([](auto k) {
    constexpr bool copy = decltype(k)::value >= kFastPaths;
    constexpr FastPath f = decodeFastPath(decltype(k)::value - copy * kFastPaths);
    constexpr bool replace = copy || f.replace;
    return shadeRowsCached<f.bilinear, replace, copy>;
});

// The span of a draw state with a fast path: affine when q is constant over the triangle,
// cached when its rows can be cached as above (chooseRows decides both).
inline RowsFn pickSpan(const DrawState& ds, bool affine, bool cached) {
    if (!affine) return kPackedTable[ds.fastPath];
    if (!cached) return kRowsTable[ds.fastPath];
    return kCachedTable[cachedIndex(copiesTexels(ds), ds.fastPath)];
}
