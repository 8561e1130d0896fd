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

// One buffer's pixels of a packed block, read and written as a row block's BlockIo.
struct PackedIo {
    const PackedPixels& pixels;
    uint16_t* buffer;
    RAS_INLINE I load() const { return pixels.load(buffer); }
    RAS_INLINE void store(Out v, M mask) const { pixels.store(buffer, v, mask); }
};

// (Internal linkage, so that identical instantiations are folded into one.)
template <int TEX, bool BILINEAR, bool MIP, bool REPLACE>
static void shadePacked(const TriSetup& tri, const DrawState& ds, const Surface& sf, int y0, int y1,
                        const RowSpan* rows) {
    int first = y0;
    while (first < y1 && rows[first - y0].x0 >= rows[first - y0].x1) first++;
    if (first == y1) return;

    const Plane* P = tri.plane;
    SpanState span;
    spanInit<TEX, MIP>(span, tri, ds, sf);
    const F dQdx = splatf(P[kPlaneQ].dadx);

    // The planes' a0 and dady, broadcast once: q, s and t per unit, then the colours (when
    // read): the units' places are known at compile time, and no block recomputes them.
    constexpr int kMaxPlanes = 1 + 4 + 2 * 2;
    int planeIndex[kMaxPlanes];
    int planes = 0;
    planeIndex[planes++] = kPlaneQ;
    for (int i = 0; i < TEX; i++) {
        planeIndex[planes++] = i == 0 ? kPlaneS0 : kPlaneS1;
        planeIndex[planes++] = i == 0 ? kPlaneT0 : kPlaneT1;
    }
    if (span.color)
        for (int i = 0; i < 4; i++) planeIndex[planes++] = kPlaneR + i;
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
        const M mask = firstLanes(count);
        // planeRow and planeCol's offsets, lane by lane.
        const F off = toFloat(lx) + half - X0;
        const F offy = toFloat(ly) + half - Y0;
        auto row = [&](int i) __attribute__((always_inline)) {
            return a0[i] + dy[i] * offy;
        };
        int k = 0;
        const F rowQ = row(k++);
        for (int i = 0; i < TEX; i++) {
            span.unit[i].rowS = row(k++);
            span.unit[i].rowT = row(k++);
        }
        if (span.color)
            for (int i = 0; i < 4; i++) span.colors.row[i] = row(k++);
        const PackedPixels pixels(runs, runCount, lx, ly, sf.width);
        const F w = wFromQ(plane(rowQ, dQdx, off));
        shadeBlock<TEX, REPLACE>(
            span, off, span.depth ? depthFromW(w) : I{}, mask, PackedIo{pixels, span.colorBuffer},
            PackedIo{pixels, span.depthBuffer},
            [&](int i, M m) __attribute__((always_inline)) {
                return samplePixels<BILINEAR, true>(span.unit[i], off, w, m);
            },
            [&]() __attribute__((always_inline)) {
                return spread(span.dither ? ditherThresholds(lx, ly) : splat(127));
            });
    };

    int n = 0;  // lanes filled
    for (int y = first; y < y1; y++) {
        const RowSpan r = rows[y - y0];
        for (int x = r.x0; x < r.x1;) {
            const int take = std::min(kLanes - n, r.x1 - x);
            // Lanes n .. n + take - 1 get the pixels x .. x + take - 1 of row y.
            const M in = laneRange(n, n + take);
            lx = select(in, x - n + lanes(), lx);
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

// shadePacked for each draw state with a fast path, indexed by its fast path.
inline constexpr auto kPackedTable = spanTable<kFastPaths>([](auto k) {
    constexpr FastPath f = decodeFastPath(decltype(k)::value);
    return shadePacked<f.tex, f.bilinear, f.mip, f.replace>;
});
