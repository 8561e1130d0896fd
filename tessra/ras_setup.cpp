// ras_setup.cpp: vertex reading, culling, triangle and line setup, strips and fans.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "tessra/ras_internal.h"
#include "tessra/tessra.h"

namespace tessra {
namespace {

// Turns the caller's vertices into triangle and line records in gBoard.batch and bins each by the
// pixel box it may touch; no pixel is drawn here. The entry points at the end go on only with an
// open surface. Triangles, single or from a strip or fan, are read by the current field layout,
// snapped to sub-pixel steps, culled, clipped to a box and stored as edge functions and attribute
// planes. Lines take a path of their own, without snapping or culling. Both paths make room in the
// batch before they take a state index or references into it.
struct Vtx {
    float x, y;
    float v[kNumPlanes];  // q, s0, t0, s1, t1, r, g, b, a
};

float readFloat(const void* p, int offset) {
    float f;
    std::memcpy(&f, (const uint8_t*)p + offset, 4);
    return f;
}

// Fields switched off get defaults: q is 1, unit 0's coordinates are 0, unit 1 repeats unit 0, and
// a missing colour is 0 in all four channels, alpha included.
void readVertex(const void* p, const RenderState& rs, int height, Vtx& v) {
    if (rs.fieldOn[RAS_FIELD_XY]) {
        v.x = readFloat(p, rs.fieldOffset[RAS_FIELD_XY]);
        v.y = readFloat(p, rs.fieldOffset[RAS_FIELD_XY] + 4);
    } else {
        v.x = v.y = 0.0f;
    }
    // Distances are flipped, not pixel indices, so centres stay centres: with height 480, y = 0.5
    // becomes 479.5. The flip also mirrors the winding, and culling judges the flipped positions.
    if (rs.origin == RAS_ORIGIN_LOWER_LEFT) v.y = (float)height - v.y;
    v.v[kPlaneQ] = rs.fieldOn[RAS_FIELD_Q] ? readFloat(p, rs.fieldOffset[RAS_FIELD_Q]) : 1.0f;
    if (rs.fieldOn[RAS_FIELD_ST0]) {
        v.v[kPlaneS0] = readFloat(p, rs.fieldOffset[RAS_FIELD_ST0]);
        v.v[kPlaneT0] = readFloat(p, rs.fieldOffset[RAS_FIELD_ST0] + 4);
    } else {
        v.v[kPlaneS0] = v.v[kPlaneT0] = 0.0f;
    }
    if (rs.fieldOn[RAS_FIELD_ST1]) {
        v.v[kPlaneS1] = readFloat(p, rs.fieldOffset[RAS_FIELD_ST1]);
        v.v[kPlaneT1] = readFloat(p, rs.fieldOffset[RAS_FIELD_ST1] + 4);
    } else {
        v.v[kPlaneS1] = v.v[kPlaneS0];
        v.v[kPlaneT1] = v.v[kPlaneT0];
    }
    uint32_t c = 0;
    if (rs.fieldOn[RAS_FIELD_COLOR])
        std::memcpy(&c, (const uint8_t*)p + rs.fieldOffset[RAS_FIELD_COLOR], 4);
    v.v[kPlaneR] = (float)(c & 0xFF);
    v.v[kPlaneG] = (float)((c >> 8) & 0xFF);
    v.v[kPlaneB] = (float)((c >> 16) & 0xFF);
    v.v[kPlaneA] = (float)(c >> 24);
}

// Sub-pixel position; false for positions that are not numbers.
bool snap(float f, int64_t* out) {
    // Must come before the clamps: a NaN passes both comparisons, and its conversion to an integer
    // is undefined. Infinities are clamped to the limit.
    if (f != f) return false;
    if (f < -kCoordLimit) f = -kCoordLimit;
    if (f > kCoordLimit) f = kCoordLimit;
    // Rounded to the nearest step: floor(d) by truncation (|d| <= 2^22, exact in both
    // types), which is cheaper than the library's floor.
    double d = (double)f * kSub + 0.5;
    // Truncation goes towards zero, so a negative fraction needs one less: d = -2.5 gives t = -2,
    // then -3.
    int64_t t = (int64_t)d;
    *out = t - (d < (double)t ? 1 : 0);
    return true;
}

// C++ division truncates towards zero, which would put positions just left of or above 0 in pixel
// 0; here -1 over any b above 1 gives -1.
int64_t floorDiv(int64_t a, int64_t b) {  // b > 0
    int64_t q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

bool surfaceReady() {
    return gBoard.initialised && gBoard.surface.open;
}

// A vertex read and snapped once, however many triangles of a strip or fan share it.
// ok is false for a missing vertex or a position that is not a number.
struct Prepared {
    Vtx v;
    // Meaningful only when ok is true.
    int64_t X, Y;
    bool ok;
};

void prepareVertex(const void* p, Prepared& out) {
    // Cleared first because strips and fans reuse these slots; a null vertex would otherwise leave
    // the previous one standing.
    out.ok = false;
    if (!p) return;
    readVertex(p, gBoard.state, gBoard.surface.height, out.v);
    out.ok = snap(out.v.x, &out.X) && snap(out.v.y, &out.Y);
}

// flipCull: the odd triangles of a strip run the other way round; their facing is judged
// with the sign turned, so that a strip faces one way throughout.
void setupPrepared(const Prepared& pa, const Prepared& pb, const Prepared& pc, bool flipCull) {
    // One bad vertex drops only the triangles that use it; the rest of a strip or fan goes on.
    if (!pa.ok || !pb.ok || !pc.ok) return;
    batchReserveRoom();
    int stateIndex = currentDrawState();
    Batch& batch = gBoard.batch;
    const DrawState& ds = batch.states[stateIndex];
    if (ds.clipL >= ds.clipR || ds.clipT >= ds.clipB) return;
    const Vtx* v[3] = {&pa.v, &pb.v, &pc.v};
    int64_t X[3] = {pa.X, pb.X, pc.X}, Y[3] = {pa.Y, pb.Y, pc.Y};
    // Twice the signed area, in squared sub-pixel steps, positive when the vertices run clockwise
    // on the screen (y down). The products need 64 bits.
    int64_t area = (X[1] - X[0]) * (Y[2] - Y[0]) - (X[2] - X[0]) * (Y[1] - Y[0]);
    // A flat triangle covers nothing, and would make det zero in the plane setup below.
    if (area == 0) return;
    int64_t facing = flipCull ? -area : area;
    if (ds.rs.cull == RAS_CULL_NEGATIVE && facing < 0) return;
    if (ds.rs.cull == RAS_CULL_POSITIVE && facing > 0) return;
    int order[3] = {0, 1, 2};
    // Swapping two vertices gives every stored triangle the same winding, so that its edge
    // functions are positive inside. Facing has been judged by now.
    if (area < 0) {
        order[1] = 2;
        order[2] = 1;
        area = -area;
    }
    int64_t minXs = std::min(X[0], std::min(X[1], X[2])),
            maxXs = std::max(X[0], std::max(X[1], X[2]));
    int64_t minYs = std::min(Y[0], std::min(Y[1], Y[2])),
            maxYs = std::max(Y[0], std::max(Y[1], Y[2]));
    // Pixels whose centres (x + 1/2) can lie inside.
    int minX = (int)floorDiv(minXs - kSub / 2 + kSub - 1, kSub);
    // The near end rounds up and the far end down, plus one, so the box is half-open: an extent
    // from 0.75 to 2.5 gives 1 to 3, pixels 1 and 2.
    int maxX = (int)floorDiv(maxXs - kSub / 2, kSub) + 1;
    int minY = (int)floorDiv(minYs - kSub / 2 + kSub - 1, kSub);
    int maxY = (int)floorDiv(maxYs - kSub / 2, kSub) + 1;
    minX = std::max(minX, ds.clipL);
    minY = std::max(minY, ds.clipT);
    maxX = std::min(maxX, ds.clipR);
    maxY = std::min(maxY, ds.clipB);
    if (minX >= maxX || minY >= maxY) return;

    // Written in place, every field.
    TriSetup& t = batch.tris.emplace_back();
    t.state = stateIndex;
    t.minX = minX;
    t.minY = minY;
    t.maxX = maxX;
    t.maxY = maxY;
    // Edge e runs from one vertex to the next; a x + b y + c is zero on it and grows towards the
    // inside, in sub-pixel units.
    for (int e = 0; e < 3; e++) {
        int a = order[e], b = order[(e + 1) % 3];
        Edge& E = t.edge[e];
        E.a = Y[a] - Y[b];
        E.b = X[b] - X[a];
        E.c = -(E.a * X[a] + E.b * Y[a]);
        // Left edges and level top edges get 0, others 1. Two triangles on either side of a shared
        // edge see a and b with opposite signs, so one gets 0 and the other 1, and a centre
        // exactly on the edge can be given to just one.
        E.bias = (E.a > 0 || (E.a == 0 && E.b > 0)) ? 0 : 1;
    }
    // Attribute planes from the snapped positions, relative to vertex 0.
    const Vtx& v0 = *v[order[0]];
    const Vtx& v1 = *v[order[1]];
    const Vtx& v2 = *v[order[2]];
    double x0 = (double)X[order[0]] / kSub, y0 = (double)Y[order[0]] / kSub;
    double dx1 = (double)X[order[1]] / kSub - x0, dy1 = (double)Y[order[1]] / kSub - y0;
    double dx2 = (double)X[order[2]] / kSub - x0, dy2 = (double)Y[order[2]] / kSub - y0;
    double det = dx1 * dy2 - dx2 * dy1;
    t.x0 = (float)x0;
    t.y0 = (float)y0;
    // Only the planes the state reads; the others stay 0.
    bool tex0 = ds.needTexture, tex1 = ds.needUnit1;
    double inv = 1.0 / det;
    for (int p = 0; p < kNumPlanes; p++) {
        // Relies on the plane order q, s0, t0, s1, t1, r, g, b, a; q is kept whatever the state
        // reads.
        bool used =
            p == kPlaneQ || (p >= kPlaneR ? ds.needColor != 0 : (p <= kPlaneT0 ? tex0 : tex1));
        if (!used) {
            t.plane[p] = Plane{0.0f, 0.0f, 0.0f};
            continue;
        }
        // Solves for the slopes that meet the differences at both other vertices. With (dx1, dy1)
        // = (4, 0), (dx2, dy2) = (0, 2), d1 = 8 and d2 = 6, det is 8, dadx 16 / 8 = 2 and dady 24
        // / 8 = 3.
        double d1 = (double)v1.v[p] - v0.v[p], d2 = (double)v2.v[p] - v0.v[p];
        t.plane[p].a0 = v0.v[p];
        t.plane[p].dadx = (float)((d1 * dy2 - d2 * dy1) * inv);
        t.plane[p].dady = (float)((d2 * dx1 - d1 * dx2) * inv);
    }
    binCommand(kCmdTriangle, (uint32_t)batch.tris.size() - 1, minX, minY, maxX, maxY);
}

void setupLine(const void* pa, const void* pb) {
    if (!pa || !pb) return;
    batchReserveRoom();
    int stateIndex = currentDrawState();
    Batch& batch = gBoard.batch;
    const DrawState& ds = batch.states[stateIndex];
    if (ds.clipL >= ds.clipR || ds.clipT >= ds.clipB) return;
    Vtx v[2];
    readVertex(pa, ds.rs, gBoard.surface.height, v[0]);
    readVertex(pb, ds.rs, gBoard.surface.height, v[1]);
    // Must precede the clamps: fmin and fmax drop a NaN and would turn it into a limit coordinate.
    for (const Vtx& p : v)
        if (p.x != p.x || p.y != p.y) return;
    float x0 = std::fmax(-kCoordLimit, std::fmin(kCoordLimit, v[0].x));
    float y0 = std::fmax(-kCoordLimit, std::fmin(kCoordLimit, v[0].y));
    float x1 = std::fmax(-kCoordLimit, std::fmin(kCoordLimit, v[1].x));
    float y1 = std::fmax(-kCoordLimit, std::fmin(kCoordLimit, v[1].y));
    float dx = x1 - x0, dy = y1 - y0;
    if (dx == 0.0f && dy == 0.0f) return;
    LineSetup& l = batch.lines.emplace_back();
    l.state = stateIndex;
    l.x0 = x0;
    l.y0 = y0;
    l.x1 = x1;
    l.y1 = y1;
    l.xMajor = std::fabs(dx) >= std::fabs(dy);
    // Major-axis pixels whose centres lie in [start, end) of the line's extent.
    float lo = l.xMajor ? std::fmin(x0, x1) : std::fmin(y0, y1);
    float hi = l.xMajor ? std::fmax(x0, x1) : std::fmax(y0, y1);
    // Half-open, so lines joined end to end share no major-axis pixel: 1.25 to 4.75 gives first 1
    // and last 5, pixels 1 to 4, and a line going on from 4.75 starts at 5.
    l.first = (int)std::ceil(lo - 0.5f);
    l.last = (int)std::ceil(hi - 0.5f);
    for (int p = 0; p < kNumPlanes; p++) {
        l.vals[0][p] = v[0].v[p];
        l.vals[1][p] = v[1].v[p];
    }
    int minX = (int)std::floor(std::fmin(x0, x1)), maxX = (int)std::floor(std::fmax(x0, x1)) + 1;
    int minY = (int)std::floor(std::fmin(y0, y1)), maxY = (int)std::floor(std::fmax(y0, y1)) + 1;
    l.minX = std::max(minX, ds.clipL);
    l.minY = std::max(minY, ds.clipT);
    l.maxX = std::min(maxX, ds.clipR);
    l.maxY = std::min(maxY, ds.clipB);
    // Also catches a line too short to reach a centre: 1.6 to 2.4 gives first = last = 2. The
    // record appended above is taken back before anything refers to it.
    if (l.minX >= l.maxX || l.minY >= l.maxY || l.first >= l.last) {
        batch.lines.pop_back();
        return;
    }
    binCommand(kCmdLine, (uint32_t)batch.lines.size() - 1, l.minX, l.minY, l.maxX, l.maxY);
}

// Vertices come from a pointer list or, when list is null, from a block with stride bytes between
// them. Modes other than fan and strip draw nothing.
void drawSeries(int mode, int count, const void* const* list, const void* first, int stride) {
    if (!surfaceReady() || count < 3) return;
    auto at = [&](int i) -> const void* {
        return list ? list[i] : (const void*)((const uint8_t*)first + (ptrdiff_t)i * stride);
    };
    if (!list && !first) return;
    // The vertex state (layout, origin) cannot change during one call: each vertex is
    // read once.
    Prepared ring[3];
    if (mode == RAS_TRIANGLE_FAN) {
        prepareVertex(at(0), ring[0]);
        prepareVertex(at(1), ring[1]);
        // Slot 0 keeps the hub while slots 1 and 2 take turns: the newest rim vertex overwrites
        // the one no longer needed, and prev stays the older of the pair.
        for (int i = 1; i + 1 < count; i++) {
            Prepared& prev = ring[1 + ((i - 1) & 1)];
            Prepared& next = ring[1 + (i & 1)];
            prepareVertex(at(i + 1), next);
            setupPrepared(ring[0], prev, next, false);
        }
    } else if (mode == RAS_TRIANGLE_STRIP) {
        prepareVertex(at(0), ring[0]);
        prepareVertex(at(1), ring[1]);
        // Each new vertex replaces the oldest: vertices 0 to 4 give triangles 0 1 2, 1 2 3 and 2 3
        // 4, the middle one with its facing turned.
        for (int i = 0; i + 2 < count; i++) {
            prepareVertex(at(i + 2), ring[(i + 2) % 3]);
            setupPrepared(ring[i % 3], ring[(i + 1) % 3], ring[(i + 2) % 3], i & 1);
        }
    }
}

void setupTriangle(const void* pa, const void* pb, const void* pc) {
    Prepared v[3];
    prepareVertex(pa, v[0]);
    prepareVertex(pb, v[1]);
    prepareVertex(pc, v[2]);
    setupPrepared(v[0], v[1], v[2], false);
}

}  // namespace
}  // namespace tessra

using namespace tessra;

void rasDrawTriangle(const void* a, const void* b, const void* c) {
    if (surfaceReady()) setupTriangle(a, b, c);
}

void rasDrawLine(const void* a, const void* b) {
    if (surfaceReady()) setupLine(a, b);
}

// An entry of the list may be null; the triangles that use it are skipped.
void rasDrawVertexList(int mode, int count, const void* const* vertices) {
    if (vertices) drawSeries(mode, count, vertices, nullptr, 0);
}

void rasDrawVertexBlock(int mode, int count, const void* first, int stride) {
    drawSeries(mode, count, nullptr, first, stride);
}
