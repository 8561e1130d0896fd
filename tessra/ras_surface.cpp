// ras_surface.cpp: the display surface: colour and depth buffers, clear, present, read-back.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tessra/ras_blend.h"
#include "tessra/ras_internal.h"
#include "tessra/tessra.h"

using namespace tessra;

namespace {

constexpr int kSideMask = (1 << kSideBits) - 1;

}  // namespace

// Width goes above height, under the marker bit: 640x480 gives 0x280 << 12 | 0x1E0 with bit 24
// set, 0x12801E0. A side outside 1 to 4095 gives 0.
int rasResolutionOfSize(int width, int height) {
    if (width < 1 || width > kSideMask || height < 1 || height > kSideMask) return 0;
    return RAS_RES_SIZED | width << kSideBits | height;
}

// Undoes rasResolutionOfSize and also knows the fixed modes. On failure it returns 0 and leaves
// the outputs unwritten; either output pointer may be null.
int rasResolutionSize(int resolution, int* width, int* height) {
    int w = 0, h = 0;
    switch (resolution) {
        case RAS_RES_512x384:
            w = 512, h = 384;
            break;
        case RAS_RES_640x480:
            w = 640, h = 480;
            break;
        case RAS_RES_800x600:
            w = 800, h = 600;
            break;
        case RAS_RES_1024x768:
            w = 1024, h = 768;
            break;
        case RAS_RES_1280x1024:
            w = 1280, h = 1024;
            break;
        case RAS_RES_1600x1200:
            w = 1600, h = 1200;
            break;
        default:
            // RAS_RES_SIZED (bit 24) and the two sides, no other bit.
            if (resolution >> (2 * kSideBits) != 1) return 0;
            // The mask strips the marker bit from the width: 0x12801E0 >> 12 is 0x1280, which
            // leaves 0x280 = 640.
            w = resolution >> kSideBits & kSideMask, h = resolution & kSideMask;
            if (w == 0 || h == 0) return 0;
    }
    if (width) *width = w;
    if (height) *height = h;
    return 1;
}

namespace {

// Buffers start on a cache line, as do the rows of every tile (128 pixels, 256 bytes): the
// threads draw neighbouring tiles at the same time, and a line shared across a tile edge
// would bounce between their caches.
constexpr size_t kBufferAlign = 64;

uint16_t* allocBuffer(size_t bytes) {
    // The size is rounded up to a multiple of the alignment, as aligned_alloc expects: 100 bytes
    // become (163 / 64) * 64 = 128.
    return (uint16_t*)std::aligned_alloc(kBufferAlign,
                                         (bytes + kBufferAlign - 1) / kBufferAlign * kBufferAlign);
}

// A surface that could not be opened for want of memory: what it lacked, for
// RAS_STRING_SHORTAGE. Returns the failed opening's result, 0.
RasSurface noteSurfaceShortage(const char* what, int w, int h) {
    std::snprintf(gBoard.shortage, sizeof gBoard.shortage, "the %s of a %dx%d surface", what, w, h);
    return 0;
}

// Freeing a null pointer does nothing, so this also cleans up a surface whose allocation stopped
// halfway. Nulling the pointers lets it run again without freeing twice.
void freeBuffers(Surface& s) {
    for (uint16_t*& c : s.color) {
        std::free(c);
        c = nullptr;
    }
    std::free(s.depth);
    s.depth = nullptr;
}

}  // namespace

RasSurface rasOpenSurface(void* window, int resolution, int refresh, int colorFormat, int origin,
                          int colorBuffers, int auxBuffers) {
    (void)refresh;  // a software board has no refresh rate
    (void)colorFormat;
    Surface& s = gBoard.surface;
    if (!gBoard.initialised || s.open) return 0;
    int w, h;
    if (!rasResolutionSize(resolution, &w, &h)) return 0;
    gBoard.shortage[0] = '\0';
    if (colorBuffers < 2 || colorBuffers > 3 || auxBuffers < 0 || auxBuffers > 1) return 0;
    size_t bytes = (size_t)w * (size_t)h * 2;
    for (int i = 0; i < colorBuffers; i++) {
        s.color[i] = allocBuffer(bytes);
        if (!s.color[i]) {
            freeBuffers(s);
            return noteSurfaceShortage("colour buffers", w, h);
        }
        std::memset(s.color[i], 0, bytes);
    }
    if (auxBuffers) {
        s.depth = allocBuffer(bytes);
        if (!s.depth) {
            freeBuffers(s);
            return noteSurfaceShortage("depth buffer", w, h);
        }
        for (size_t i = 0; i < (size_t)w * h; i++) s.depth[i] = 0xFFFF;
    }
    if (!batchReset(w, h)) {
        freeBuffers(s);
        return noteSurfaceShortage("drawing bins", w, h);
    }
    s.window = window;
    s.width = w;
    s.height = h;
    s.numColor = colorBuffers;
    s.hasDepth = auxBuffers;
    s.back = 0;
    s.open = 1;
    rasSetOrigin(origin);
    return (RasSurface)&s;
}

int rasCloseSurface(RasSurface surface) {
    Surface& s = gBoard.surface;
    if (!s.open || surface != (RasSurface)&s) return 0;
    // Queued commands still draw into these buffers, so they must run before the buffers are
    // freed.
    batchFlush();
    // The back end may still be reading the last frame it was handed: it lets go first.
    if (gPresentHook) gPresentHook(s.window, nullptr, s.width, s.height, 0);
    freeBuffers(s);
    s.open = 0;
    s.width = s.height = 0;
    gBoard.stateDirty = 1;
    return 1;
}

// The clear is queued with the drawing instead of being done at once, and it covers only the clip
// rectangle, cut to the surface. An empty rectangle queues nothing.
void rasClear(uint32_t color, uint8_t alpha, uint16_t depth) {
    (void)alpha;  // there is no alpha buffer
    Surface& s = gBoard.surface;
    if (!s.open) return;
    const RenderState& rs = gBoard.state;
    ClearCmd c;
    c.l = rs.clipLeft < 0 ? 0 : rs.clipLeft;
    c.t = rs.clipTop < 0 ? 0 : rs.clipTop;
    c.r = rs.clipRight > s.width ? s.width : rs.clipRight;
    c.b = rs.clipBottom > s.height ? s.height : rs.clipBottom;
    if (c.l >= c.r || c.t >= c.b) return;
    c.color = pack565(color & 0x00FFFFFFu, 127);  // clears are not dithered
    c.depth = depth;
    batchReserveRoom();
    gBoard.batch.clears.push_back(c);
    // The command refers to its clear by index, so this must follow the push directly, while that
    // clear is still the last one.
    binCommand(kCmdClear, (uint32_t)gBoard.batch.clears.size() - 1, c.l, c.t, c.r, c.b);
}

void rasPresent(int swapInterval) {
    Surface& s = gBoard.surface;
    if (!s.open) return;
    batchResolve(s.back, 0, 0, s.width, s.height);
    batchFlush();
    const uint16_t* shown = s.color[s.back];
    s.back = (s.back + 1) % s.numColor;
    if (gPresentHook) gPresentHook(s.window, shown, s.width, s.height, swapInterval);
}

void rasFinish() {
    if (gBoard.surface.open) batchFlush();
}

int rasReadPixels(int buffer, int x, int y, int width, int height, int stride, void* dst) {
    Surface& s = gBoard.surface;
    if (!s.open || !dst || width <= 0 || height <= 0 || x < 0 || y < 0) return 0;
    if (x + width > s.width || y + height > s.height || stride < width * 2) return 0;
    int index = buffer == RAS_BUFFER_FRONT ? (s.back + s.numColor - 1) % s.numColor : s.back;
    batchResolve(index, x, y, x + width, y + height);
    batchFlush();
    const uint16_t* src = s.color[index];
    for (int row = 0; row < height; row++) {
        std::memcpy((uint8_t*)dst + (size_t)row * stride, src + (size_t)(y + row) * s.width + x,
                    (size_t)width * 2);
    }
    return 1;
}
