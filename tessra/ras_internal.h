// ras_internal.h: the board's inner records, shared by the library's own files only.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "tessra/tessra.h"

// The pixel helpers are small and sit in the innermost loops: always inlined.
#define RAS_INLINE inline __attribute__((always_inline))

// The x86-64 vector paths (SSE2, AVX2, AVX-512, chosen at run time). WebAssembly SIMD has
// the SSE2 path alone, through the web toolchain's SSE2 intrinsics (-msimd128 -msse2);
// elsewhere every pixel takes the generic path.
#if defined(__x86_64__)
#define RAS_X86 1
#else
#define RAS_X86 0
#endif
#if RAS_X86 || (defined(__wasm_simd128__) && defined(__SSE2__))
#define RAS_SSE2 1
#else
#define RAS_SSE2 0
#endif

namespace tessra {

constexpr int kMaxUnits = 2;
constexpr int kMaxLevels = 9;            // sides 1..256
constexpr int kSubBits = 8;              // vertex positions snap to 1/256 pixel
constexpr int kSub = 1 << kSubBits;      // sub-pixel steps per pixel
constexpr float kCoordLimit = 16384.0f;  // vertex x, y beyond this are clamped
constexpr int kTileSize = 128;           // pixels per side of a screen tile
constexpr int kSideBits = 12;            // a surface's sides are below 1 << kSideBits pixels
// The most tiles a surface has (4095 x 4095 pixels).
constexpr int kMaxTiles = ((1 << kSideBits) / kTileSize) * ((1 << kSideBits) / kTileSize);
// Bytes allocated past the end of each unit's texture memory: wide loads of the last
// texels (a 32-bit load at the last byte) stay inside the allocation.
constexpr uint32_t kTexMemSlack = 64;
constexpr uint32_t kStateMagic = 0x54535331;  // "TSS1": marks a saved render state

// A spinning thread's pause between polls: the processor's hint that it waits.
RAS_INLINE void spinPause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// ---------------------------------------------------------------------------------------
// Render state: a plain record, so that save and restore are a copy.

struct UnitState {
    int32_t minFilter, magFilter;
    int32_t wrapS, wrapT;
    int32_t mipMode;
    float lodBias;
    int32_t stage;  // RAS_TS_*
    // The bound texture: where it lies and how to read it. bound 0: nothing bound.
    int32_t bound;
    uint32_t address;
    int32_t smallestLevel, largestLevel, aspect, format;
};

struct RenderState {
    uint32_t magic;
    int32_t fieldOffset[5];
    int32_t fieldOn[5];
    int32_t ccSource, ccScale, ccAdd;
    int32_t acSource;
    int32_t blendSrc, blendDst, blendSrcAlpha, blendDstAlpha;
    uint32_t constantColor;
    int32_t alphaTest;
    int32_t alphaRef;
    int32_t cull;
    int32_t depthMode, depthTest, depthWrite;
    int32_t fog;
    int32_t clipLeft, clipTop, clipRight, clipBottom;
    int32_t origin, coordSpace;
    UnitState unit[kMaxUnits];
};

// Whether blending reads the destination pixel: scaling the source into a ZERO destination
// factor needs none, unless the source factor is the destination colour.
inline bool blendReadsDst(const RenderState& rs) {
    return rs.blendDst != RAS_BLEND_ZERO || rs.blendSrc == RAS_BLEND_DST_COLOR;
}

// ---------------------------------------------------------------------------------------
// What the pixel stages read while drawing: the render state resolved against the board
// (texture pointers, level tables, derived switches). Built when the state has changed
// and a primitive is drawn; lives until the next flush.

struct LevelInfo {
    uint32_t offset;  // bytes from the texture's start in texture memory
    int32_t lw, lh;   // log2 of width and height
};

struct TexView {
    const uint8_t* memory;  // the texture's first byte in its unit's memory
    int32_t format;
    int32_t numLevels;            // largestLevel - smallestLevel + 1
    int32_t largest;              // log2 of the larger side of level 0
    LevelInfo level[kMaxLevels];  // index 0 is the largest level
    int32_t levelOffsets[16];     // level[i].offset, 0 past the last (a register or two of lanes)
    int32_t filterMin, filterMag;
    int32_t wrapS, wrapT;
    int32_t mipmap;  // 1 when a level is chosen per pixel (mip mode on and > 1 level)
    float lodScale;  // 4^(bias + 0.5): folds the bias and the rounding into rho^2
};

// The choices a fast span is specialised for: the units it samples, point or bilinear
// filtering, a level per pixel, and whether its colour replaces the pixel's. A draw state
// keeps them as one index (DrawState::fastPath), which picks its span from each target's
// tables of spans; encodeFastPath and decodeFastPath are the only ways between the two.
struct FastPath {
    int tex;  // units sampled: 0, 1 or 2
    bool bilinear;
    bool mip;      // a level per pixel (the row spans take one per row)
    bool replace;  // blend one, zero: the colour is written as it is
};
constexpr int kFastPaths = 3 * 2 * 2 * 2;  // the indices 0 .. kFastPaths - 1
constexpr int kNoFastPath = -1;            // DrawState::fastPath of the generic path

// tex, bilinear, mip and replace as the digits of a number (tex the most significant).
constexpr int encodeFastPath(FastPath f) {
    return ((f.tex * 2 + f.bilinear) * 2 + f.mip) * 2 + f.replace;
}
constexpr FastPath decodeFastPath(int index) {
    return FastPath{index >> 3, (index >> 2 & 1) != 0, (index >> 1 & 1) != 0, (index & 1) != 0};
}

struct DrawState {
    RenderState rs;
    int32_t numUnits;     // units on the board
    int32_t needTexture;  // the colour or alpha stage reads unit 0's output
    int32_t needUnit1;    // unit 0's stage reads unit 1's output, and the board has it
    int32_t needColor;    // vertex colour or alpha is read
    int32_t needDepth;    // depth test or write happens
    int32_t dither;
    TexView tex[kMaxUnits];
    int32_t clipL, clipT, clipR, clipB;  // clip rectangle within the surface
    int32_t fastPath;  // encodeFastPath of its fast spans' choices, or kNoFastPath: generic
};

// ---------------------------------------------------------------------------------------
// Primitives after setup.

// value(x, y) = a0 + dady * (y - y0) + dadx * (x - x0), at pixel centres, in that order
// of operations (see planeRow / planeAt): every path evaluates it identically.
struct Plane {
    float a0, dadx, dady;
};

enum {
    kPlaneQ,
    kPlaneS0,
    kPlaneT0,
    kPlaneS1,
    kPlaneT1,
    kPlaneR,
    kPlaneG,
    kPlaneB,
    kPlaneA,
    kNumPlanes
};

struct Edge {
    int64_t a, b, c;  // E(X, Y) = a X + b Y + c in sub-pixel units; inside when >= bias
    int64_t bias;     // 0 on top and left edges, 1 elsewhere (the top-left fill rule)
};

// kCmdResolve writes a colour buffer's clear still held for the tile (index: the buffer).
enum : uint8_t { kCmdTriangle, kCmdLine, kCmdClear, kCmdResolve };

struct TriSetup {
    Edge edge[3];
    float x0, y0;  // the planes' reference point
    Plane plane[kNumPlanes];
    int32_t minX, minY, maxX, maxY;  // pixel bounds, inclusive-exclusive: [min, max)
    int32_t state;                   // index into the batch's draw states
};

struct LineSetup {
    float x0, y0, x1, y1;       // end points in pixels
    int32_t xMajor;             // 1 when |dx| >= |dy|
    int32_t first, last;        // major-axis pixels [first, last)
    float vals[2][kNumPlanes];  // attributes at both ends (q, s/w, t/w, ..., colour)
    int32_t minX, minY, maxX, maxY;
    int32_t state;
};

struct ClearCmd {
    int32_t l, t, r, b;
    uint16_t color;
    uint16_t depth;
};

struct Command {
    uint8_t kind;
    uint32_t index;  // into the batch's triangles, lines or clears
};

// ---------------------------------------------------------------------------------------
// The board.

struct Surface {
    int32_t open;
    void* window;
    int32_t width, height;
    int32_t numColor;  // 2 or 3
    int32_t hasDepth;
    int32_t back;  // index of the back buffer
    uint16_t* color[3];
    uint16_t* depth;
};

// A clear that covers a whole tile is held rather than written: the tile's pixels of that
// buffer read as the value until it is written, when something draws into the tile, a
// clear covers part of it, or the buffer is read back or presented. A tile nothing draws
// into costs one pass over its colour (when presented) and none over its depth.
constexpr int kDepthHeld = 1 << 3;  // bits 0-2: colour buffers 0-2
struct TileClear {
    uint16_t color[3];
    uint16_t depth;
    uint32_t held;  // the buffers whose clear is held: 1 << colour buffer, kDepthHeld
};

// A tile's commands, in submission order: a chain of chunks taken from the batch's fixed
// pool, so that however many commands a tile gets, binning never allocates.
constexpr int kChunkItems = 62;  // a chunk is 256 bytes
constexpr uint32_t kNoChunk = 0xFFFFFFFFu;

struct BinChunk {
    uint32_t next;   // the tile's next chunk, or kNoChunk
    uint32_t count;  // items used
    uint32_t item[kChunkItems];
};

struct Bin {
    uint32_t head, tail;  // kNoChunk when the tile has no commands
};

// An allocator whose emplace_back() without arguments leaves a plain record as it finds it:
// triangle setup writes every field of the new record in place, so it is not cleared first
// (and not built elsewhere and copied, which would read it back before its stores land).
template <class T>
struct UninitAllocator : std::allocator<T> {
    using std::allocator<T>::allocator;
    template <class U>
    struct rebind {
        using other = UninitAllocator<U>;
    };
    template <class U>
    void construct(U* p) noexcept {
        ::new ((void*)p) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new ((void*)p) U(std::forward<Args>(args)...);
    }
};

// Primitives after setup, with the draw states they use, binned per screen tile. The board
// fills one while the workers draw those handed over before it (ras_workers.cpp keeps
// them). Each on cache lines of its own: the calling thread moves the ends of one with
// every primitive while the workers read the others.
struct alignas(64) Batch {
    std::vector<DrawState> states;
    std::vector<TriSetup, UninitAllocator<TriSetup>> tris;
    std::vector<LineSetup> lines;
    std::vector<ClearCmd> clears;
    std::vector<Command> commands;
    std::vector<Bin> bins;  // per tile
    // The pool; its size is fixed when the surface opens. Binning writes every field of a
    // chunk it takes, so the pool's memory is only touched as far as it is used.
    std::vector<BinChunk, UninitAllocator<BinChunk>> chunks;
    std::vector<uint32_t> touched;  // the tiles with commands, in the order first binned
    uint32_t usedChunks = 0;
    int32_t tilesX = 0, tilesY = 0;
};

struct Board {
    int32_t initialised;
    int32_t selected;
    int32_t numUnits;
    uint32_t texMemBytes;
    int32_t threads;
    char threadsChosen[192];  // how the thread count was chosen (RAS_STRING_THREADS)
    char shortage[160];       // what the last failed start or opening lacked (RAS_STRING_SHORTAGE)
    int32_t dither;
    int32_t forceGeneric;  // tests: draw everything through the generic pixel path
    char name[64];
    std::vector<uint8_t> texMem[kMaxUnits];
    RenderState state;
    int32_t stateDirty;  // state changed since the last draw state was built
    Surface surface;
    Batch batch;                        // being filled by the calling thread
    std::vector<TileClear> tileClears;  // per screen tile; read and written by the tile's drawer
};

extern Board gBoard;
extern RasPresentHook gPresentHook;
extern int gReservedCores;  // rasReserveCores

// ras_state.cpp
void stateReset(RenderState& rs);
int currentDrawState();  // index into gBoard.batch.states for the current render state

// ras_texmem.cpp
int resolveTexture(int unit, const UnitState& us, TexView& view);
int levelSize(int level, int aspect, int* lw, int* lh);
int bytesPerTexel(int format);

// ras_workers.cpp
// The batches' fixed capacities, reserved once at start-up; false when their memory cannot
// be had (nothing is left reserved then). batchesFree gives it all back.
bool batchesReserve();
void batchesFree();
// Starts the drawing threads (threads - 1 workers beside the calling thread) and returns
// how many draw: fewer when the system cannot start more, at least the calling thread.
int workersStart(int threads);
void workersStop();
// Bins for a surface of that size; false when their memory cannot be had.
bool batchReset(int width, int height);
// Draws everything queued and waits for it: for whatever reads the pixels or changes what
// drawing reads (texture memory, the buffers, the surface itself).
void batchFlush();
void binCommand(uint8_t kind, uint32_t index, int minX, int minY, int maxX, int maxY);
// Queues the writing of a colour buffer's held clears in the tiles of [l, r) x [t, b), for
// what reads that buffer after the next flush.
void batchResolve(int buffer, int l, int t, int r, int b);
// Before queueing a primitive: hands the batch over when it is near its fixed capacity,
// or earlier once it holds enough and the ring has a free place, so that the workers draw
// while setup goes on.
void batchReserveRoom();

// ras_raster.cpp
void rasterTriangle(const TriSetup& t, const DrawState& ds, const Surface& s, int tl, int tt,
                    int tr, int tb);
void rasterLine(const LineSetup& l, const DrawState& ds, const Surface& s, int tl, int tt, int tr,
                int tb);
void rasterClear(const ClearCmd& c, const Surface& s, int tl, int tt, int tr, int tb);
// The tile [tl, tr) x [tt, tb) of a buffer of the surface filled with one value; streaming:
// with stores that bypass the cache (for tiles nothing reads soon).
void fillTile(uint16_t* buffer, const Surface& s, int tl, int tt, int tr, int tb, uint16_t value,
              bool streaming);

// ras_span.cpp: shades the pixels [x0, x1) of row y of a triangle.
struct SpanTarget {
    uint16_t* color;  // row y of the back buffer
    uint16_t* depth;  // row y of the depth buffer, or null
};
void shadeSpanGeneric(const TriSetup& t, const DrawState& ds, int y, int x0, int x1,
                      SpanTarget target);

// A triangle's pixels within one tile: rows y0 .. y1 - 1, row y covering [x0, x1) (empty
// when x0 >= x1). The shading routines take all rows at once, so that what is fixed for
// the triangle is prepared once.
struct RowSpan {
    int32_t x0, x1;
};
// A run of a packed block of pixels: its lanes lane .. lane + count - 1 hold the pixels at ..
// at + count - 1 of the buffer (along one row).
struct PackedRun {
    int32_t at, lane, count;
};
using RowsFn = void (*)(const TriSetup&, const DrawState&, const Surface&, int y0, int y1,
                        const RowSpan* rows);
void shadeRowsGeneric(const TriSetup& t, const DrawState& ds, const Surface& s, int y0, int y1,
                      const RowSpan* rows);
RowsFn chooseRows(const DrawState& ds, const TriSetup& t);
// encodeFastPath of the state's choices, or kNoFastPath when it needs the generic path.
int classifyFastPath(const DrawState& ds);

// The fast spans, compiled once per target (ras_fast_<target>.cpp, x86-64; SSE2 also for
// WebAssembly SIMD): the span
// of a draw state with a fast path, affine when q is constant over the triangle, cached
// for rows whose texel columns can be cached. AVX-512 has the perspective spans and the
// bilinear copy of a picture only (null for the others).
namespace sse2 {
RowsFn chooseSpan(const DrawState& ds, bool affine, bool cached);
}
namespace avx2 {
RowsFn chooseSpan(const DrawState& ds, bool affine, bool cached);
}
namespace avx512 {
RowsFn chooseSpan(const DrawState& ds, bool affine, bool cached);
}

// Test hook: 16 lets AVX-512 shade the perspective triangles and a picture's bilinear copy
// beside AVX2's spans, 8 uses AVX2's spans, 4 SSE2's, each as far as the processor has the
// instructions (else the next narrower); returns the width now in use.
int setFastLanes(int lanes);

// Benchmark hooks. setThreadCount draws everything queued, then draws on that many
// threads (the calling thread among them); returns how many started.
int setThreadCount(int threads);
// With serial timing on, serialNanos sums the calling thread's time with no worker drawing
// (from when the workers finish a batch to the next hand-over), from when it was turned on.
// Without workers it stays 0: the calling thread does everything.
void setSerialTiming(int on);
int64_t serialNanos();

// Test hook: 1 sends every pixel through the generic path (the definition).
void setForceGeneric(int on);

}  // namespace tessra
