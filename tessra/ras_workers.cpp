// ras_workers.cpp: the batch of queued primitives, binned per screen tile, and the worker
// threads that draw the tiles when the batch is flushed.
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "tessra/ras_internal.h"

namespace tessra {
namespace {

// Fixed batch capacities: a batch is flushed before any of them would be exceeded, so
// drawing never allocates (bins grow only when a frame puts more into one tile than ever).
constexpr size_t kMaxTris = 16384;
constexpr size_t kMaxLines = 8192;
constexpr size_t kMaxClears = 256;
constexpr size_t kMaxStates = 2048;
constexpr size_t kMaxCommands = kMaxTris + kMaxLines + kMaxClears;

struct Pool {
    std::vector<std::thread> threads;
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable done;
    uint64_t generation = 0;
    int busy = 0;  // workers still drawing the current generation
    bool quit = false;
    std::atomic<int> nextTile{0};
};

Pool gPool;

void drawTile(int tile) {
    Batch& b = gBoard.batch;
    const Surface& s = gBoard.surface;
    int tx = tile % b.tilesX, ty = tile / b.tilesX;
    int l = tx * kTileSize, t = ty * kTileSize;
    int r = std::min(l + kTileSize, s.width), bottom = std::min(t + kTileSize, s.height);
    for (uint32_t ci : b.bins[tile]) {
        const Command& c = b.commands[ci];
        switch (c.kind) {
            case kCmdTriangle: {
                const TriSetup& tri = b.tris[c.index];
                rasterTriangle(tri, b.states[tri.state], s, l, t, r, bottom);
                break;
            }
            case kCmdLine: {
                const LineSetup& line = b.lines[c.index];
                rasterLine(line, b.states[line.state], s, l, t, r, bottom);
                break;
            }
            default:
                rasterClear(b.clears[c.index], s, l, t, r, bottom);
                break;
        }
    }
}

void drawTiles() {
    Batch& b = gBoard.batch;
    int count = b.tilesX * b.tilesY;
    for (;;) {
        int tile = gPool.nextTile.fetch_add(1, std::memory_order_relaxed);
        if (tile >= count) break;
        if (!b.bins[tile].empty()) drawTile(tile);
    }
}

// seen: the generation current when the worker was started. A worker started by a later
// workersStart must not take the generations counted before it for new work: it would
// draw and count itself done for a flush that had not begun, and the flush that then
// comes would wait for a count that has gone past zero.
void workerMain(uint64_t seen) {
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(gPool.mutex);
            gPool.wake.wait(lock, [&] { return gPool.quit || gPool.generation != seen; });
            if (gPool.quit) return;
            seen = gPool.generation;
        }
        drawTiles();
        std::lock_guard<std::mutex> lock(gPool.mutex);
        if (--gPool.busy == 0) gPool.done.notify_one();
    }
}

}  // namespace

void workersStart(int threads) {
    workersStop();
    gPool.quit = false;
    Batch& b = gBoard.batch;
    b.states.reserve(kMaxStates + 1);
    b.tris.reserve(kMaxTris + 1);
    b.lines.reserve(kMaxLines + 1);
    b.clears.reserve(kMaxClears + 1);
    b.commands.reserve(kMaxCommands + 1);
    uint64_t generation;
    {
        std::lock_guard<std::mutex> lock(gPool.mutex);
        generation = gPool.generation;
        gPool.busy = 0;
    }
    for (int i = 1; i < threads; i++) gPool.threads.emplace_back(workerMain, generation);
}

void workersStop() {
    {
        std::lock_guard<std::mutex> lock(gPool.mutex);
        gPool.quit = true;
    }
    gPool.wake.notify_all();
    for (std::thread& t : gPool.threads) t.join();
    gPool.threads.clear();
}

void batchReset(int width, int height) {
    Batch& b = gBoard.batch;
    b.states.clear();
    b.tris.clear();
    b.lines.clear();
    b.clears.clear();
    b.commands.clear();
    b.tilesX = (width + kTileSize - 1) / kTileSize;
    b.tilesY = (height + kTileSize - 1) / kTileSize;
    b.bins.resize((size_t)b.tilesX * b.tilesY);
    for (auto& bin : b.bins) {
        bin.clear();
        bin.reserve(1024);
    }
    gBoard.stateDirty = 1;
}

void batchReserveRoom() {
    Batch& b = gBoard.batch;
    if (b.tris.size() >= kMaxTris || b.lines.size() >= kMaxLines || b.clears.size() >= kMaxClears ||
        b.states.size() >= kMaxStates)
        batchFlush();
}

void binCommand(uint8_t kind, uint32_t index, int minX, int minY, int maxX, int maxY) {
    Batch& b = gBoard.batch;
    uint32_t ci = (uint32_t)b.commands.size();
    b.commands.push_back(Command{kind, index});
    int tx0 = minX / kTileSize, tx1 = (maxX - 1) / kTileSize;
    int ty0 = minY / kTileSize, ty1 = (maxY - 1) / kTileSize;
    for (int ty = ty0; ty <= ty1; ty++)
        for (int tx = tx0; tx <= tx1; tx++) b.bins[(size_t)ty * b.tilesX + tx].push_back(ci);
}

void batchFlush() {
    Batch& b = gBoard.batch;
    if (b.commands.empty()) {
        b.states.clear();
        return;
    }
    if (gBoard.surface.open) {
        gPool.nextTile.store(0, std::memory_order_relaxed);
        int workers = (int)gPool.threads.size();
        if (workers > 0) {
            {
                std::lock_guard<std::mutex> lock(gPool.mutex);
                gPool.busy = workers;
                gPool.generation++;
            }
            gPool.wake.notify_all();
        }
        drawTiles();
        if (workers > 0) {
            std::unique_lock<std::mutex> lock(gPool.mutex);
            gPool.done.wait(lock, [] { return gPool.busy == 0; });
        }
    }
    b.states.clear();
    b.tris.clear();
    b.lines.clear();
    b.clears.clear();
    b.commands.clear();
    for (auto& bin : b.bins) bin.clear();
    gBoard.stateDirty = 1;
}

}  // namespace tessra
