// ras_span_lanes.h: what the three traversals (row blocks, packed blocks, cached rows)
// share, written once for every target: a span's fixed state, set once per call, and the
// work on one block of pixels from the depth test to the stores.
//
// Included in each target's namespace (ras_stages_lanes.h), after the stages and
// ras_sample_lanes.h.

// Dither thresholds over the 16-bit channels of a row block (lo and hi pairing), for each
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

// A span's fixed state, set once per call: what every block of it reads. The traversal
// sets the row values (the units' rowS, rowT and level, the colour planes' rows) as it
// goes.
struct SpanState {
    BackEnd back;  // the stages after texturing
    UnitPlan unit[2];
    ColorPlanes colors;
    bool color;  // the vertex colour is read (colors holds its planes)
    bool depth, depthWrite;
    bool depthTest;  // depth is read: a depth function other than always
    int depthFunc;
    bool dither;
    uint16_t *colorBuffer, *depthBuffer;  // depthBuffer: null without depth
    const I* ditherRow;  // row blocks: the row's thresholds, lo and hi for each x & 3
};

// For a span whose first TEX units sample (MIP: a level per pixel where they have mip
// maps) and that reads the vertex colour where the draw state needs it (unless color is
// false).
template <int TEX, bool MIP = false>
RAS_INLINE void spanInit(SpanState& span, const TriSetup& tri, const DrawState& ds,
                         const Surface& sf, bool color = true) {
    const RenderState& rs = ds.rs;
    backEndInit(span.back, rs);
    for (int i = 0; i < TEX; i++)
        unitPlanInit(span.unit[i], ds.tex[i], tri, i == 0 ? kPlaneS0 : kPlaneS1, MIP);
    span.color = color && ds.needColor;
    if (span.color) span.colors.init(tri, ds);
    span.depth = ds.needDepth;
    span.depthFunc = rs.depthTest;
    span.depthWrite = span.depth && rs.depthWrite;
    span.depthTest = span.depth && span.depthFunc != RAS_CMP_ALWAYS;
    span.dither = ds.dither;
    span.colorBuffer = sf.color[sf.back];
    span.depthBuffer = span.depth ? sf.depth : nullptr;
    span.ditherRow = (const I*)kNoDither.v[0];
}

// What changes per row for row blocks: the dither thresholds and the colour planes' rows.
RAS_INLINE void spanRow(SpanState& span, const TriSetup& tri, int y) {
    if (span.dither) span.ditherRow = (const I*)kDither.v[y & 3];
    if (span.color) span.colors.setRow(tri, y);
}

// The thresholds of a row block that starts at x.
RAS_INLINE Channels blockDither(const SpanState& span, int x) {
    const I* d = span.ditherRow + 2 * (x & 3);
    return {d[0], d[1]};
}

// The lanes of mask of one block of a span, every traversal's per-block work: the depth
// test (z: the lanes' depth codes; a block whose lanes all fail ends there), the vertex
// colour at the column offsets off, the units' texels (texels(i, mask): unit i's, from the
// traversal's own source) and texture stages, the destination if blending reads it, the
// back end with the block's thresholds (dither(), asked for only here), and the
// colour and depth stores (colorIo, depthIo: the block's pixels, load() and store(Out, M)).
// COPY: texels(0, mask) gives unit 0's texel as 16-bit channels, written as they are (the
// texel stage, colour = texture, replacing, no alpha test: nothing else changes them).
template <int TEX, bool REPLACE, bool COPY = false, class Texels, class Dither, class ColorIo,
          class DepthIo>
RAS_INLINE void shadeBlock(const SpanState& span, F off, I z, M mask, const ColorIo& colorIo,
                           const DepthIo& depthIo, Texels texels, Dither dither) {
    if (span.depthTest) {
        mask = maskAnd(mask, compare(span.depthFunc, z, depthIo.load()));
        if (!anyLane(mask)) return;
    }
    Out out;
    if constexpr (COPY) {
        const Channels c = texels(0, mask);
        out = pack565(c, dither());
    } else {
        const RenderState& rs = *span.back.rs;
        const I vert = span.color ? span.colors.at(off) : I{};
        I tex = splat(-1);
        if constexpr (TEX >= 1) {
            const I t0 = texels(0, mask);
            I upstream = t0;
            if constexpr (TEX == 2) {
                // Nothing flows into unit 1: its upstream is transparent black.
                upstream = textureStage(rs.unit[1].stage, texels(1, mask), I{});
            }
            tex = textureStage(rs.unit[0].stage, t0, upstream);
        }
        const I dst = REPLACE || !span.back.readsDst ? I{} : colorIo.load();
        out = backEnd<REPLACE>(span.back, dither(), tex, vert, dst, mask);
    }
    colorIo.store(out, mask);
    if (span.depthWrite) depthIo.store(narrowPixels(z), mask);
}

// A table of spans, one for each index below N: make(std::integral_constant<int, K>)
// gives the span of index K (the bits of K choosing its template arguments).
template <int N, class Make>
constexpr std::array<RowsFn, N> spanTable(Make make) {
    return [&]<int... K>(std::integer_sequence<int, K...>) {
        return std::array<RowsFn, N>{make(std::integral_constant<int, K>{})...};
    }
    (std::make_integer_sequence<int, N>{});
}
