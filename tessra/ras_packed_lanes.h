// ras_packed_lanes.h: perspective triangles' spans with their pixels packed into blocks, a
// register of pixels per block, written once for every target.
//
// Included in each target's namespace (ras_stages_lanes.h), after
// ras_sample_lanes.h and its PackedPixels (how a block's pixels are read and written).
//
// A perspective triangle (the torus's, small ones mostly) has its pixels within a tile
// packed kLanes to a block in row order, a block taking the end of one row and the start
// of the next: a block of one row, or a square block, sticks out of a small triangle's
// slanted sides, and its idle lanes cost as much as busy ones. Every lane gets its own
// coordinates, plane row values and dither threshold. Lanes past a block's count keep the
// coordinates of a pixel of this call: computed, never read or written.
// (Internal linkage, so that identical instantiations are folded into one.)
template <int TEX, bool BILINEAR, bool MIP, bool REPLACE>
static void shadePacked(const TriSetup& tri, const DrawState& ds, const Surface& sf, int y0, int y1,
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

    I lx = splat(rows[first - y0].x0), ly = splat(first);
    PackedRun runs[kLanes];  // the block's runs along rows
    int runCount = 0;
    // Shades the block's first `count` lanes.
    auto flush = [&](int count) __attribute__((always_inline)) {
        M mask = firstLanes(count);
        // planeRow and planeCol's offsets, lane by lane.
        const F off = subf(addf(toFloat(lx), half), X0);
        const F offy = subf(addf(toFloat(ly), half), Y0);
        auto row = [&](int i) __attribute__((always_inline)) {
            return addf(a0[i], mulf(dy[i], offy));
        };
        int k = 0;
        const F rowQ = row(k++);
        if (color)
            for (int i = 0; i < 4; i++) colors.row[i] = row(k++);
        for (int i = 0; i < TEX; i++) {
            unit[i].rowS = row(k++);
            unit[i].rowT = row(k++);
        }
        const PackedPixels pixels(runs, runCount, lx, ly, sf.width);

        const F w = wFromQ(plane(rowQ, dQdx, off));
        const I z = depth ? depthFromW(w) : zero();
        if (depthTest) {
            mask = maskAnd(mask, compare(depthFunc, z, pixels.load(depthBuffer)));
            if (!anyLane(mask)) return;
        }
        const I vert = color ? colors.at(off) : zero();
        I tex = splat(-1);
        if constexpr (TEX >= 1) {
            const I t0 = samplePixels<BILINEAR, true>(unit[0], off, w, mask);
            I upstream = t0;
            if constexpr (TEX == 2) {
                // Nothing flows into unit 1: its upstream is transparent black.
                upstream = textureStage(
                    rs.unit[1].stage, samplePixels<BILINEAR, true>(unit[1], off, w, mask), zero());
            }
            tex = textureStage(rs.unit[0].stage, t0, upstream);
        }
        const I dst = REPLACE || !b.readsDst ? zero() : pixels.load(colorBuffer);
        I ditherLo, ditherHi;
        spread(ds.dither ? ditherThresholds(lx, ly) : splat(127), ditherLo, ditherHi);
        const Out out = backEnd<REPLACE>(b, ditherLo, ditherHi, tex, vert, dst, mask);
        pixels.store(colorBuffer, out, mask);
        if (depthWrite) pixels.store(depthBuffer, narrowPixels(z), mask);
    };

    int n = 0;  // lanes filled
    for (int y = first; y < y1; y++) {
        const RowSpan r = rows[y - y0];
        for (int x = r.x0; x < r.x1;) {
            const int take = std::min(kLanes - n, r.x1 - x);
            // Lanes n .. n + take - 1 get the pixels x .. x + take - 1 of row y.
            const M in = laneRange(n, n + take);
            lx = select(in, add32(splat(x - n), lanes()), lx);
            ly = select(in, splat(y), ly);
            runs[runCount++] = PackedRun{y * sf.width + x, n, take};
            n += take;
            x += take;
            if (n == kLanes) {
                flush(kLanes);
                n = 0;
                runCount = 0;
            }
        }
    }
    if (n > 0) flush(n);
}

// shadePacked for each draw state with a fast path, indexed by its fast path halved:
// tex (3) x bilinear (2) x mip (2) x replace (2).
template <int... K>
constexpr auto packedTable(std::integer_sequence<int, K...>) {
    return std::array<RowsFn, sizeof...(K)>{
        shadePacked<(K >> 3), ((K >> 2) & 1) != 0, ((K >> 1) & 1) != 0, (K & 1) != 0>...};
}
inline constexpr auto kPackedTable = packedTable(std::make_integer_sequence<int, 3 * 2 * 2 * 2>{});
