// ras_span.cpp: the generic span and line paths, which define every pixel's value.
#include <algorithm>
#include <cmath>

#include "tessra/ras_internal.h"
#include "tessra/ras_pixel.h"

namespace tessra {

// The row part of every plane is worked out once, then each pixel adds its column part from its
// own x. Nothing is stepped from pixel to pixel, so a value does not depend on where the span
// begins, and a span cut in two gives the same pixels.
void shadeSpanGeneric(const TriSetup& t, const DrawState& ds, int y, int x0, int x1,
                      SpanTarget target) {
    PixelIn in;
    float row[kNumPlanes];
    for (int p = 0; p < kNumPlanes; p++) {
        row[p] = planeRow(t.plane[p], t.y0, y);
        in.dx[p] = t.plane[p].dadx;
        in.dy[p] = t.plane[p].dady;
    }
    for (int x = x0; x < x1; x++) {
        for (int p = 0; p < kNumPlanes; p++) in.v[p] = planeCol(t.plane[p], row[p], t.x0, x);
        // The target points at column 0 of the row, not at x0. A null depth is passed on as null,
        // never offset.
        shadePixel(ds, x, y, in, target.color + x, target.depth ? target.depth + x : nullptr);
    }
}

// rows[0] belongs to y0, and both the rows and each x0 to x1 range exclude their end.
void shadeRowsGeneric(const TriSetup& t, const DrawState& ds, const Surface& s, int y0, int y1,
                      const RowSpan* rows) {
    for (int y = y0; y < y1; y++) {
        const RowSpan& r = rows[y - y0];
        if (r.x0 >= r.x1) continue;
        SpanTarget target;
        target.color = s.color[s.back] + (size_t)y * s.width;
        target.depth = ds.needDepth ? s.depth + (size_t)y * s.width : nullptr;
        shadeSpanGeneric(t, ds, y, r.x0, r.x1, target);
    }
}

void rasterLine(const LineSetup& l, const DrawState& ds, const Surface& s, int tl, int tt, int tr,
                int tb) {
    int cl = std::max(tl, l.minX), cr = std::min(tr, l.maxX);
    int ct = std::max(tt, l.minY), cb = std::min(tb, l.maxY);
    if (cl >= cr || ct >= cb) return;
    float a0 = l.xMajor ? l.x0 : l.y0, a1 = l.xMajor ? l.x1 : l.y1;
    float m0 = l.xMajor ? l.y0 : l.x0, m1 = l.xMajor ? l.y1 : l.x1;
    float span = a1 - a0;
    // The clip box bounds the loop along the major axis; the minor axis is tested per pixel.
    int first = std::max(l.first, l.xMajor ? cl : ct);
    int last = std::min(l.last, l.xMajor ? cr : cb);
    PixelIn in;
    for (int p = 0; p < kNumPlanes; p++) {
        // Values change only along the major axis, so the other gradient is zero.
        float d = (l.vals[1][p] - l.vals[0][p]) / span;
        in.dx[p] = l.xMajor ? d : 0.0f;
        in.dy[p] = l.xMajor ? 0.0f : d;
    }
    for (int i = first; i < last; i++) {
        // f comes from the pixel's centre and the whole line's ends, so clipping never shifts the
        // line. With a0 = 2, a1 = 6 and i = 3, f = 1.5 / 4 = 0.375; minor ends 1 and 3 then give
        // 1.75, pixel 1.
        float f = ((float)i + 0.5f - a0) / span;
        int minor = (int)std::floor(m0 + f * (m1 - m0));
        int x = l.xMajor ? i : minor, y = l.xMajor ? minor : i;
        if (x < cl || x >= cr || y < ct || y >= cb) continue;
        for (int p = 0; p < kNumPlanes; p++)
            in.v[p] = l.vals[0][p] + f * (l.vals[1][p] - l.vals[0][p]);
        uint16_t* color = s.color[s.back] + (size_t)y * s.width + x;
        uint16_t* depth = ds.needDepth ? s.depth + (size_t)y * s.width + x : nullptr;
        shadePixel(ds, x, y, in, color, depth);
    }
}

}  // namespace tessra
