// ras_raster.cpp: walks a primitive's rows inside one screen tile and hands out spans.
#include <algorithm>

#include "tessra/ras_internal.h"

#if RAS_SSE2
#include <emmintrin.h>
#endif

namespace tessra {
namespace {

int64_t floorDiv(int64_t a, int64_t b) {  // b > 0
    int64_t q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

// One edge's bound on x for successive rows, exactly: value(y) = num(y) / den with num
// linear in y, kept as quotient and remainder so that each row costs a few additions.
struct EdgeWalker {
    int kind;                   // 1: x >= ceil(num / den); -1: x <= floor(num / den); 0: horizontal
    int64_t q, r, den;          // num = q den + r, 0 <= r < den
    int64_t dq, dr;             // per-row change of num, split the same way
    int64_t rowValue, rowStep;  // horizontal edges: E at the row's centre minus bias

    void init(const Edge& e, int y) {
        const int64_t half = kSub / 2;
        int64_t Y = (int64_t)y * kSub + half;
        if (e.a == 0) {
            kind = 0;
            rowValue = e.b * Y + e.c - e.bias;
            rowStep = e.b * kSub;
            return;
        }
        int64_t num, step;
        if (e.a > 0) {
            kind = 1;
            den = e.a * kSub;
            num = -(e.a * half + e.b * Y + e.c - e.bias);
            step = -e.b * kSub;
        } else {
            kind = -1;
            den = -e.a * kSub;
            num = e.a * half + e.b * Y + e.c - e.bias;
            step = e.b * kSub;
        }
        q = floorDiv(num, den);
        r = num - q * den;
        dq = floorDiv(step, den);
        dr = step - dq * den;
    }
    void next() {  // sloped edges (horizontal ones step rowValue by rowStep)
        q += dq;
        r += dr;
        int64_t carry = r >= den ? 1 : 0;  // without a branch: it alternates unpredictably
        q += carry;
        r -= den & -carry;
    }
};

// Narrow boxes: each edge function evaluated at every pixel centre of the box. This is
// the walkers' own test (E - bias >= 0 for all three edges), so the same pixels, without
// their divisions, which cost more than the few pixels of a small triangle's rows. The
// values are 64-bit, two pixels to a vector: a pixel is inside when the sign bits of its
// three values are all clear. The pixels inside form one run per row (the triangle is
// convex), so the lowest and the highest bit of the inside mask bound it.
constexpr int kScanWidth = 8;

// The row's run from its inside mask.
RAS_INLINE RowSpan insideRun(uint32_t in, int x0) {
    return in ? RowSpan{x0 + __builtin_ctz(in), x0 + 32 - __builtin_clz(in)} : RowSpan{x0, x0};
}

void scanRows(const TriSetup& t, int x0, int x1, int y0, int y1, RowSpan* rows) {
    const int64_t half = kSub / 2;
    const int64_t X0 = (int64_t)x0 * kSub + half, Y0 = (int64_t)y0 * kSub + half;
    const uint32_t box = (1u << (x1 - x0)) - 1;  // lanes past x1 are not looked at
#if RAS_SSE2
    __m128i e[3][kScanWidth / 2], down[3];
    for (int k = 0; k < 3; k++) {
        const Edge& E = t.edge[k];
        int64_t v = E.a * X0 + E.b * Y0 + E.c - E.bias, across = E.a * kSub;
        for (int j = 0; j < kScanWidth / 2; j++)
            e[k][j] = _mm_set_epi64x(v + (2 * j + 1) * across, v + 2 * j * across);
        down[k] = _mm_set1_epi64x(E.b * kSub);
    }
    for (int y = y0; y < y1; y++) {
        uint32_t outside = 0;
        for (int j = 0; j < kScanWidth / 2; j++) {
            __m128i any = _mm_or_si128(_mm_or_si128(e[0][j], e[1][j]), e[2][j]);
            outside |= (uint32_t)_mm_movemask_pd(_mm_castsi128_pd(any)) << (2 * j);
            for (int k = 0; k < 3; k++) e[k][j] = _mm_add_epi64(e[k][j], down[k]);
        }
        rows[y - y0] = insideRun(~outside & box, x0);
    }
#else
    int64_t e[3][kScanWidth], down[3];
    for (int k = 0; k < 3; k++) {
        const Edge& E = t.edge[k];
        int64_t v = E.a * X0 + E.b * Y0 + E.c - E.bias, across = E.a * kSub;
        for (int j = 0; j < kScanWidth; j++) e[k][j] = v + j * across;
        down[k] = E.b * kSub;
    }
    for (int y = y0; y < y1; y++) {
        uint32_t outside = 0;
        for (int j = 0; j < kScanWidth; j++) {
            outside |= (uint32_t)((e[0][j] | e[1][j] | e[2][j]) < 0) << j;
            for (int k = 0; k < 3; k++) e[k][j] += down[k];
        }
        rows[y - y0] = insideRun(~outside & box, x0);
    }
#endif
}

// A triangle's rows from its edge walkers: nl bound x from the left, nr from the right,
// nf are horizontal. The common mixes (two sloped edges on one side, one on the other, none
// horizontal) get their counts fixed at compile time: the walkers then live in registers,
// where stepping them through memory would chain every row on a store and a load.
template <int NL, int NR, bool FLAT>
void walkRows(const TriSetup& t, const DrawState& ds, const Surface& s, RowsFn shade,
              const EdgeWalker* leftIn, int nl, const EdgeWalker* rightIn, int nr,
              const EdgeWalker* flatIn, int nf, int x0, int x1, int y0, int y1, RowSpan* rows) {
    if constexpr (NL >= 0) nl = NL;
    if constexpr (NR >= 0) nr = NR;
    if constexpr (!FLAT) nf = 0;
    EdgeWalker left[3], right[3], flat[3];
    for (int i = 0; i < nl; i++) left[i] = leftIn[i];
    for (int i = 0; i < nr; i++) right[i] = rightIn[i];
    for (int i = 0; i < nf; i++) flat[i] = flatIn[i];
    int first = y0, count = 0;
    for (int y = y0; y < y1; y++) {
        int64_t lo = x0, hi = x1;
        bool empty = false;
        for (int i = 0; i < nl; i++) {
            lo = std::max(lo, left[i].q + (left[i].r != 0 ? 1 : 0));
            left[i].next();
        }
        for (int i = 0; i < nr; i++) {
            hi = std::min(hi, right[i].q + 1);
            right[i].next();
        }
        for (int i = 0; i < nf; i++) {
            empty |= flat[i].rowValue < 0;
            flat[i].rowValue += flat[i].rowStep;
        }
        if (empty || lo >= hi) lo = hi = x0;
        rows[count++] = RowSpan{(int32_t)lo, (int32_t)hi};
        if (count == kTileSize) {
            shade(t, ds, s, first, first + count, rows);
            first += count;
            count = 0;
        }
    }
    if (count > 0) shade(t, ds, s, first, first + count, rows);
}

}  // namespace

void rasterTriangle(const TriSetup& t, const DrawState& ds, const Surface& s, int tl, int tt,
                    int tr, int tb) {
    int x0 = std::max(t.minX, tl), x1 = std::min(t.maxX, tr);
    int y0 = std::max(t.minY, tt), y1 = std::min(t.maxY, tb);
    if (x0 >= x1 || y0 >= y1) return;
    RowsFn shade = chooseRows(ds, t);
    // Rows within a tile: at most a tile's height at a time.
    RowSpan rows[kTileSize];
    if (x1 - x0 <= kScanWidth) {
        scanRows(t, x0, x1, y0, y1, rows);
        shade(t, ds, s, y0, y1, rows);
        return;
    }
    // The edges sorted by what they bound: x from the left, x from the right, or the
    // row itself (horizontal edges).
    EdgeWalker left[3], right[3], flat[3];
    int nl = 0, nr = 0, nf = 0;
    for (int e = 0; e < 3; e++) {
        EdgeWalker k{};
        k.init(t.edge[e], y0);
        if (k.kind == 1)
            left[nl++] = k;
        else if (k.kind == -1)
            right[nr++] = k;
        else
            flat[nf++] = k;
    }
    auto walk = nf == 0 && nl == 2 && nr == 1   ? walkRows<2, 1, false>
                : nf == 0 && nl == 1 && nr == 2 ? walkRows<1, 2, false>
                                                : walkRows<-1, -1, true>;
    walk(t, ds, s, shade, left, nl, right, nr, flat, nf, x0, x1, y0, y1, rows);
}

void fillTile(uint16_t* buffer, const Surface& s, int tl, int tt, int tr, int tb, uint16_t value,
              bool streaming) {
#if RAS_X86
    if (streaming) {
        const __m128i v = _mm_set1_epi16((short)value);
        for (int y = tt; y < tb; y++) {
            uint16_t* p = buffer + (size_t)y * s.width + tl;
            uint16_t* end = p + (tr - tl);
            for (; p < end && ((uintptr_t)p & 15); p++) *p = value;
            for (; p + 8 <= end; p += 8) _mm_stream_si128((__m128i*)p, v);
            for (; p < end; p++) *p = value;
        }
        // The streaming stores are ordered before whatever tells another thread the tile
        // is done.
        _mm_sfence();
        return;
    }
#else
    (void)streaming;
#endif
    for (int y = tt; y < tb; y++) {
        uint16_t* row = buffer + (size_t)y * s.width;
        std::fill(row + tl, row + tr, value);
    }
}

void rasterClear(const ClearCmd& c, const Surface& s, int tl, int tt, int tr, int tb) {
    int x0 = std::max(c.l, tl), x1 = std::min(c.r, tr);
    int y0 = std::max(c.t, tt), y1 = std::min(c.b, tb);
    if (x0 >= x1 || y0 >= y1) return;
    fillTile(s.color[s.back], s, x0, y0, x1, y1, c.color, false);
    if (s.depth) fillTile(s.depth, s, x0, y0, x1, y1, c.depth, false);
}

}  // namespace tessra
