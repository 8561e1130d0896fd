// ras_setup.cpp: vertex reading, culling, triangle and line setup, strips and fans.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "tessra/ras_internal.h"
#include "tessra/tessra.h"

namespace tessra {
namespace {

struct Vtx {
    float x, y;
    float v[kNumPlanes];  // q, s0, t0, s1, t1, r, g, b, a
};

float readFloat(const void* p, int offset) {
    float f;
    std::memcpy(&f, (const uint8_t*)p + offset, 4);
    return f;
}

// The calling thread's whole part of a vertex: its declared fields as they are, into the
// batch's record.
void recordVertex(const void* p, const RenderState& rs, int height, RecVertex& v) {
    if (!p) {  // a missing vertex: its triangles draw nothing
        v = RecVertex{NAN, NAN, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0};
        return;
    }
    if (rs.fieldOn[RAS_FIELD_XY]) {
        v.x = readFloat(p, rs.fieldOffset[RAS_FIELD_XY]);
        v.y = readFloat(p, rs.fieldOffset[RAS_FIELD_XY] + 4);
    } else {
        v.x = v.y = 0.0f;
    }
    if (rs.origin == RAS_ORIGIN_LOWER_LEFT) v.y = (float)height - v.y;
    v.q = rs.fieldOn[RAS_FIELD_Q] ? readFloat(p, rs.fieldOffset[RAS_FIELD_Q]) : 1.0f;
    if (rs.fieldOn[RAS_FIELD_ST0]) {
        v.s0 = readFloat(p, rs.fieldOffset[RAS_FIELD_ST0]);
        v.t0 = readFloat(p, rs.fieldOffset[RAS_FIELD_ST0] + 4);
    } else {
        v.s0 = v.t0 = 0.0f;
    }
    if (rs.fieldOn[RAS_FIELD_ST1]) {
        v.s1 = readFloat(p, rs.fieldOffset[RAS_FIELD_ST1]);
        v.t1 = readFloat(p, rs.fieldOffset[RAS_FIELD_ST1] + 4);
    } else {
        v.s1 = v.s0;
        v.t1 = v.t0;
    }
    v.color = 0;
    if (rs.fieldOn[RAS_FIELD_COLOR])
        std::memcpy(&v.color, (const uint8_t*)p + rs.fieldOffset[RAS_FIELD_COLOR], 4);
}

// A recorded vertex with its attributes as the planes take them.
void expandVertex(const RecVertex& r, Vtx& v) {
    v.x = r.x;
    v.y = r.y;
    v.v[kPlaneQ] = r.q;
    v.v[kPlaneS0] = r.s0;
    v.v[kPlaneT0] = r.t0;
    v.v[kPlaneS1] = r.s1;
    v.v[kPlaneT1] = r.t1;
    const uint32_t c = r.color;
    v.v[kPlaneR] = (float)(c & 0xFF);
    v.v[kPlaneG] = (float)((c >> 8) & 0xFF);
    v.v[kPlaneB] = (float)((c >> 16) & 0xFF);
    v.v[kPlaneA] = (float)(c >> 24);
}

void readVertex(const void* p, const RenderState& rs, int height, Vtx& v) {
    RecVertex r;
    recordVertex(p, rs, height, r);
    expandVertex(r, v);
}

// Sub-pixel position; false for positions that are not numbers.
bool snap(float f, int64_t* out) {
    if (f != f) return false;
    if (f < -kCoordLimit) f = -kCoordLimit;
    if (f > kCoordLimit) f = kCoordLimit;
    // Rounded to the nearest step: floor(d) by truncation (|d| <= 2^22, exact in both
    // types), which is cheaper than the library's floor.
    double d = (double)f * kSub + 0.5;
    int64_t t = (int64_t)d;
    *out = t - (d < (double)t ? 1 : 0);
    return true;
}

int64_t floorDiv(int64_t a, int64_t b) {  // b > 0
    int64_t q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

bool surfaceReady() {
    return gBoard.initialised && gBoard.surface.open;
}

// A vertex snapped once, however many triangles of a chunk share it. ok is false for a
// missing vertex or a position that is not a number.
struct Prepared {
    Vtx v;
    int64_t X, Y;
    bool ok;
};

void prepareVertex(const RecVertex& r, Prepared& out) {
    expandVertex(r, out.v);
    out.ok = snap(out.v.x, &out.X) && snap(out.v.y, &out.Y);
}

// A triangle's setup, written into t; false when it draws nothing (culled, no area, no
// pixel centre inside the clip rectangle). flipCull: the odd triangles of a strip run the
// other way round; their facing is judged with the sign turned, so that a strip faces one
// way throughout.
bool setupTriangle(const Prepared& pa, const Prepared& pb, const Prepared& pc, bool flipCull,
                   const DrawState& ds, int stateIndex, TriSetup& t) {
    if (!pa.ok || !pb.ok || !pc.ok) return false;
    if (ds.clipL >= ds.clipR || ds.clipT >= ds.clipB) return false;
    const Vtx* v[3] = {&pa.v, &pb.v, &pc.v};
    int64_t X[3] = {pa.X, pb.X, pc.X}, Y[3] = {pa.Y, pb.Y, pc.Y};
    int64_t area = (X[1] - X[0]) * (Y[2] - Y[0]) - (X[2] - X[0]) * (Y[1] - Y[0]);
    if (area == 0) return false;
    int64_t facing = flipCull ? -area : area;
    if (ds.rs.cull == RAS_CULL_NEGATIVE && facing < 0) return false;
    if (ds.rs.cull == RAS_CULL_POSITIVE && facing > 0) return false;
    int order[3] = {0, 1, 2};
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
    int maxX = (int)floorDiv(maxXs - kSub / 2, kSub) + 1;
    int minY = (int)floorDiv(minYs - kSub / 2 + kSub - 1, kSub);
    int maxY = (int)floorDiv(maxYs - kSub / 2, kSub) + 1;
    minX = std::max(minX, ds.clipL);
    minY = std::max(minY, ds.clipT);
    maxX = std::min(maxX, ds.clipR);
    maxY = std::min(maxY, ds.clipB);
    if (minX >= maxX || minY >= maxY) return false;

    // Written in place, every field.
    t.state = stateIndex;
    t.minX = minX;
    t.minY = minY;
    t.maxX = maxX;
    t.maxY = maxY;
    for (int e = 0; e < 3; e++) {
        int a = order[e], b = order[(e + 1) % 3];
        Edge& E = t.edge[e];
        E.a = Y[a] - Y[b];
        E.b = X[b] - X[a];
        E.c = -(E.a * X[a] + E.b * Y[a]);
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
        bool used =
            p == kPlaneQ || (p >= kPlaneR ? ds.needColor != 0 : (p <= kPlaneT0 ? tex0 : tex1));
        if (!used) {
            t.plane[p] = Plane{0.0f, 0.0f, 0.0f};
            continue;
        }
        double d1 = (double)v1.v[p] - v0.v[p], d2 = (double)v2.v[p] - v0.v[p];
        t.plane[p].a0 = v0.v[p];
        t.plane[p].dadx = (float)((d1 * dy2 - d2 * dy1) * inv);
        t.plane[p].dady = (float)((d2 * dx1 - d1 * dx2) * inv);
    }
    return true;
}

// The tiles [*lo, *hi] within two pixels of a position, limited to [0, tiles). Positions
// are limited first (one that is not a number to the lowest), so that one conversion
// serves both ends; truncation moves only negative positions, which lie in tile 0.
RAS_INLINE void tilesNear(float v, int tiles, int32_t* lo, int32_t* hi) {
    const float limited = !(v >= -8.0f) ? -8.0f : v > 8192.0f ? 8192.0f : v;
    const int p = (int)limited;
    *lo = std::clamp((p - 3) >> 7, 0, tiles - 1);
    *hi = std::clamp((p + 3) >> 7, 0, tiles - 1);
}
static_assert(kTileSize == 1 << 7, "tilesNear divides by the tile size with a shift");

// A vertex read by the calling thread, where the current batch holds its record, and the
// tiles within two pixels of it: a triangle's pixels lie within a pixel of its vertices'
// extent, so the tiles between its vertices' bound its bins (a triangle with a vertex that
// is not a number draws nothing).
struct Slot {
    RecVertex v;
    uint32_t at;
    uint64_t serial;  // the batch that holds it; ~0: none yet
    int32_t tx0, ty0, tx1, ty1;
};

void readSlot(const void* p, Slot& slot) {
    recordVertex(p, gBoard.state, gBoard.surface.height, slot.v);
    slot.serial = ~uint64_t(0);
    const Batch& b = gBoard.batch;
    tilesNear(slot.v.x, b.tilesX, &slot.tx0, &slot.tx1);
    tilesNear(slot.v.y, b.tilesY, &slot.ty0, &slot.ty1);
}

uint32_t triangleTiles(const Slot& a, const Slot& b, const Slot& c) {
    const int tx0 = std::min(a.tx0, std::min(b.tx0, c.tx0)),
              tx1 = std::max(a.tx1, std::max(b.tx1, c.tx1));
    const int ty0 = std::min(a.ty0, std::min(b.ty0, c.ty0)),
              ty1 = std::max(a.ty1, std::max(b.ty1, c.ty1));
    return (uint32_t)((tx1 - tx0 + 1) * (ty1 - ty0 + 1));
}

// Records a triangle of three read vertices: the vertices the current batch does not hold
// yet go in first (after a hand-over, again).
void recordTriangle(Slot& a, Slot& b, Slot& c, bool flipCull) {
    const uint32_t tiles = triangleTiles(a, b, c);
    const int state = batchRoom(3, tiles);
    Batch& batch = gBoard.batch;
    const uint64_t serial = batch.serial;
    for (Slot* slot : {&a, &b, &c})
        if (slot->serial != serial) {
            slot->at = (uint32_t)batch.vertices.size();
            slot->serial = serial;
            batch.vertices.push_back(slot->v);
        }
    batch.triRecords.push_back(TriRecord{{a.at, b.at, c.at}, state, flipCull ? 1 : 0});
    queueCommand(kCmdTriangle, (uint32_t)batch.triRecords.size() - 1, tiles);
}

// Lines are few: the calling thread sets them up itself.
void setupLine(const void* pa, const void* pb) {
    if (!pa || !pb) return;
    const RenderState& rs = gBoard.state;
    const Surface& s = gBoard.surface;
    // The clip rectangle as the draw state has it.
    const int clipL = std::max(rs.clipLeft, 0), clipT = std::max(rs.clipTop, 0);
    const int clipR = std::min(rs.clipRight, s.width), clipB = std::min(rs.clipBottom, s.height);
    if (clipL >= clipR || clipT >= clipB) return;
    Vtx v[2];
    readVertex(pa, rs, s.height, v[0]);
    readVertex(pb, rs, s.height, v[1]);
    for (const Vtx& p : v)
        if (p.x != p.x || p.y != p.y) return;
    float x0 = std::fmax(-kCoordLimit, std::fmin(kCoordLimit, v[0].x));
    float y0 = std::fmax(-kCoordLimit, std::fmin(kCoordLimit, v[0].y));
    float x1 = std::fmax(-kCoordLimit, std::fmin(kCoordLimit, v[1].x));
    float y1 = std::fmax(-kCoordLimit, std::fmin(kCoordLimit, v[1].y));
    float dx = x1 - x0, dy = y1 - y0;
    if (dx == 0.0f && dy == 0.0f) return;
    LineSetup l;
    l.x0 = x0;
    l.y0 = y0;
    l.x1 = x1;
    l.y1 = y1;
    l.xMajor = std::fabs(dx) >= std::fabs(dy);
    // Major-axis pixels whose centres lie in [start, end) of the line's extent.
    float lo = l.xMajor ? std::fmin(x0, x1) : std::fmin(y0, y1);
    float hi = l.xMajor ? std::fmax(x0, x1) : std::fmax(y0, y1);
    l.first = (int)std::ceil(lo - 0.5f);
    l.last = (int)std::ceil(hi - 0.5f);
    for (int p = 0; p < kNumPlanes; p++) {
        l.vals[0][p] = v[0].v[p];
        l.vals[1][p] = v[1].v[p];
    }
    int minX = (int)std::floor(std::fmin(x0, x1)), maxX = (int)std::floor(std::fmax(x0, x1)) + 1;
    int minY = (int)std::floor(std::fmin(y0, y1)), maxY = (int)std::floor(std::fmax(y0, y1)) + 1;
    l.minX = std::max(minX, clipL);
    l.minY = std::max(minY, clipT);
    l.maxX = std::min(maxX, clipR);
    l.maxY = std::min(maxY, clipB);
    if (l.minX >= l.maxX || l.minY >= l.maxY || l.first >= l.last) return;
    const uint32_t tiles = tileCount(l.minX, l.minY, l.maxX, l.maxY);
    l.state = batchRoom(0, tiles);
    Batch& batch = gBoard.batch;
    batch.lines.push_back(l);
    queueCommand(kCmdLine, (uint32_t)batch.lines.size() - 1, tiles);
}

void drawSeries(int mode, int count, const void* const* list, const void* first, int stride) {
    if (!surfaceReady() || count < 3) return;
    auto at = [&](int i) -> const void* {
        return list ? list[i] : (const void*)((const uint8_t*)first + (ptrdiff_t)i * stride);
    };
    if (!list && !first) return;
    // The vertex state (layout, origin) cannot change during one call: each vertex is
    // read once.
    Slot ring[3];
    if (mode == RAS_TRIANGLE_FAN) {
        readSlot(at(0), ring[0]);
        readSlot(at(1), ring[1]);
        for (int i = 1; i + 1 < count; i++) {
            Slot& prev = ring[1 + ((i - 1) & 1)];
            Slot& next = ring[1 + (i & 1)];
            readSlot(at(i + 1), next);
            recordTriangle(ring[0], prev, next, false);
        }
    } else if (mode == RAS_TRIANGLE_STRIP) {
        readSlot(at(0), ring[0]);
        readSlot(at(1), ring[1]);
        for (int i = 0; i + 2 < count; i++) {
            readSlot(at(i + 2), ring[(i + 2) % 3]);
            recordTriangle(ring[i % 3], ring[(i + 1) % 3], ring[(i + 2) % 3], i & 1);
        }
    }
}

void drawTriangle(const void* pa, const void* pb, const void* pc) {
    Slot v[3];
    readSlot(pa, v[0]);
    readSlot(pb, v[1]);
    readSlot(pc, v[2]);
    recordTriangle(v[0], v[1], v[2], false);
}

}  // namespace

void setupChunk(Batch& b, int chunk) {
    const uint32_t first = b.chunkStart[chunk], end = b.chunkStart[chunk + 1];
    const int tilesX = b.tilesX;
    const size_t tiles = (size_t)tilesX * b.tilesY;
    uint32_t* starts = b.tileStart.data() + (tiles + 1) * chunk;
    std::fill(starts, starts + tiles + 1, 0u);
    // Each command's tiles (tx1 < tx0: none), counted per tile.
    struct TileRect {
        int32_t tx0, ty0, tx1, ty1;
    } rects[kChunkCommands];
    // The vertices the last triangles used, snapped once: a strip's or a fan's triangles
    // share two of three.
    constexpr int kCached = 8;
    Prepared cache[kCached];
    uint32_t cached[kCached];
    std::fill(cached, cached + kCached, ~0u);
    for (uint32_t i = first; i < end; i++) {
        const Command& c = b.commands[i];
        int minX = 0, minY = 0, maxX = 0, maxY = 0;
        if (c.kind == kCmdTriangle) {
            const TriRecord& r = b.triRecords[c.index];
            const Prepared* p[3];
            Prepared own[3];
            for (int k = 0; k < 3; k++) {
                const uint32_t at = r.v[k];
                const int slot = (int)(at % kCached);
                if (cached[slot] != at) {
                    // Not over a vertex this triangle already took from the cache.
                    const bool taken =
                        (k > 0 && p[0] == &cache[slot]) || (k > 1 && p[1] == &cache[slot]);
                    Prepared& into = taken ? own[k] : cache[slot];
                    prepareVertex(b.vertices[at], into);
                    if (!taken) cached[slot] = at;
                    p[k] = &into;
                } else {
                    p[k] = &cache[slot];
                }
            }
            TriSetup& t = b.tris[c.index];
            if (setupTriangle(*p[0], *p[1], *p[2], r.flipCull != 0, b.states[r.state], r.state,
                              t)) {
                minX = t.minX;
                minY = t.minY;
                maxX = t.maxX;
                maxY = t.maxY;
            }
        } else if (c.kind == kCmdLine) {
            const LineSetup& l = b.lines[c.index];
            minX = l.minX;
            minY = l.minY;
            maxX = l.maxX;
            maxY = l.maxY;
        } else {
            const ClearCmd& cl = b.clears[c.index];
            minX = cl.l;
            minY = cl.t;
            maxX = cl.r;
            maxY = cl.b;
        }
        TileRect& rect = rects[i - first];
        if (minX >= maxX || minY >= maxY) {
            rect = TileRect{0, 0, -1, -1};
            continue;
        }
        rect = TileRect{minX / kTileSize, minY / kTileSize, (maxX - 1) / kTileSize,
                        (maxY - 1) / kTileSize};
        for (int ty = rect.ty0; ty <= rect.ty1; ty++)
            for (int tx = rect.tx0; tx <= rect.tx1; tx++) starts[(size_t)ty * tilesX + tx + 1]++;
    }
    // Where each tile's entries begin, within the chunk's share of the entries.
    starts[0] = b.entryStart[chunk];
    for (size_t t = 0; t < tiles; t++) starts[t + 1] += starts[t];
    // The calling thread's bound holds by construction; past it, the bins would overrun
    // the next chunk's entries.
    if (starts[tiles] > b.entryStart[chunk + 1]) std::abort();
    uint32_t cursor[kMaxTiles];
    std::copy(starts, starts + tiles, cursor);
    uint32_t* entries = b.entries.data();
    for (uint32_t i = first; i < end; i++) {
        const TileRect& rect = rects[i - first];
        for (int ty = rect.ty0; ty <= rect.ty1; ty++)
            for (int tx = rect.tx0; tx <= rect.tx1; tx++)
                entries[cursor[(size_t)ty * tilesX + tx]++] = i;
    }
}

}  // namespace tessra

using namespace tessra;

void rasDrawTriangle(const void* a, const void* b, const void* c) {
    if (surfaceReady()) drawTriangle(a, b, c);
}

void rasDrawLine(const void* a, const void* b) {
    if (surfaceReady()) setupLine(a, b);
}

void rasDrawVertexList(int mode, int count, const void* const* vertices) {
    if (vertices) drawSeries(mode, count, vertices, nullptr, 0);
}

void rasDrawVertexBlock(int mode, int count, const void* first, int stride) {
    drawSeries(mode, count, nullptr, first, stride);
}
