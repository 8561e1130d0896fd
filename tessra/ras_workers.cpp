// ras_workers.cpp: the batches of queued primitives, binned per screen tile, and the worker
// threads that draw the tiles while the calling thread sets up the next batch.
//
// The calling thread fills gBoard.batch. When that is handed over (submitted), it becomes
// gBoard.drawing and the workers draw its tiles, while the calling thread fills the other
// one. A batch is submitted only after the previous one is fully drawn, so every tile
// sees its commands in submission order and the picture does not depend on when batches
// are submitted or on how many threads draw. Whatever reads the pixels or changes what
// drawing reads calls batchFlush, which submits and waits.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

#include "tessra/ras_internal.h"

namespace tessra {
namespace {

// Fixed batch capacities: a batch is submitted before any of them would be exceeded, so
// queueing and drawing never allocate.
constexpr size_t kMaxTris = 16384;
constexpr size_t kMaxLines = 8192;
constexpr size_t kMaxClears = 256;
constexpr size_t kMaxStates = 2048;
constexpr size_t kMaxCommands = kMaxTris + kMaxLines + kMaxClears;

// Once the previous batch is drawn, a batch is handed over when it holds this many
// commands: the workers start early in a frame, and the primitives' setups (a few hundred
// KiB) are drawn while they are still in the cache, also with no workers at all.
constexpr size_t kEagerCommands = 1024;
// With workers, the first batch after a flush goes out sooner: they start on a frame as
// soon as there is work, rather than waiting for the calling thread to set up a thousand.
constexpr size_t kEagerFirst = 128;

struct Pool {
    std::vector<std::thread> threads;
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable done;
    uint64_t generation = 0;
    int started = 0;  // workers that have reached their first wait (under the mutex)
    bool quit = false;
    bool pending = false;  // gBoard.drawing holds a submitted batch (calling thread only)
    bool flushed = true;   // nothing submitted since the last flush (calling thread only)
    // On lines of their own: the workers take a tile at a time, and the calling thread
    // looks at busy before every primitive while a batch is out.
    alignas(64) std::atomic<int> taken{0};        // tiles handed out
    alignas(64) std::atomic<int> fromStart{0};    // of them, counted from the first tile
    alignas(64) std::atomic<int> fromEnd{0};      // and from the last
    alignas(64) std::atomic<int> busy{0};         // workers still drawing the current generation
    alignas(64) std::atomic<uint64_t> posted{0};  // the generation, watched without the mutex
    // Serial timing (setSerialTiming): when the last worker finished the drawn batch, and
    // the calling thread's time since with no worker drawing, summed.
    std::atomic<int64_t> doneAt{0};
    bool timing = false;
    bool timedBatch = false;  // doneAt belongs to a batch the workers drew
    int64_t serialNanos = 0;
};

int64_t nowNanos() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// How long a thread that waits for the other side first watches for it, in pauses (some
// tens of microseconds): within a frame the next batch or the last tile usually comes
// sooner than a sleeping thread could be woken.
constexpr int kSpinPauses = 4000;

// Made once and never destroyed. A process may end by exit() without rasShutdown (a
// library's fatal-error handler, another thread): the destructors run then, and destroying
// a condition variable that the sleeping workers still wait on blocks forever, as would
// destroying a thread that was never joined. Left alone, the workers end with the process.
Pool& gPool = *new Pool;

// Writes the tile's held clears of the buffers in mask (normal stores: the tile is drawn
// next and its lines are wanted in the cache).
void writeHeld(TileClear& held, uint32_t mask, const Surface& s, int l, int t, int r, int b,
               bool streaming) {
    mask &= held.held;
    if (!mask) return;
    for (int i = 0; i < s.numColor; i++)
        if (mask & (1u << i)) fillTile(s.color[i], s, l, t, r, b, held.color[i], streaming);
    if (mask & kDepthHeld) fillTile(s.depth, s, l, t, r, b, held.depth, streaming);
    held.held &= ~mask;
}

void drawTile(const Batch& b, int tile) {
    const Surface& s = gBoard.surface;
    int tx = tile % b.tilesX, ty = tile / b.tilesX;
    int l = tx * kTileSize, t = ty * kTileSize;
    int r = std::min(l + kTileSize, s.width), bottom = std::min(t + kTileSize, s.height);
    TileClear& held = gBoard.tileClears[tile];
    const uint32_t backBit = 1u << s.back;
    // Read once: the calls below could change them as far as the compiler knows.
    const Command* commands = b.commands.data();
    const TriSetup* tris = b.tris.data();
    const LineSetup* lines = b.lines.data();
    const ClearCmd* clears = b.clears.data();
    const DrawState* states = b.states.data();
    const BinChunk* chunks = b.chunks.data();
    for (uint32_t k = b.bins[tile].head; k != kNoChunk; k = chunks[k].next)
        for (uint32_t i = 0; i < chunks[k].count; i++) {
            const Command& c = commands[chunks[k].item[i]];
            // The next triangle's setup was written by the calling thread, on another core:
            // fetching it now overlaps the transfer with this command's pixels.
            if (i + 1 < chunks[k].count) {
                const Command& n = commands[chunks[k].item[i + 1]];
                if (n.kind == kCmdTriangle) {
                    const char* next = (const char*)&tris[n.index];
                    for (size_t line = 0; line < sizeof(TriSetup); line += 64)
                        __builtin_prefetch(next + line);
                }
            }
            switch (c.kind) {
                case kCmdTriangle: {
                    const TriSetup& tri = tris[c.index];
                    const DrawState& ds = states[tri.state];
                    writeHeld(held, backBit | (ds.needDepth ? kDepthHeld : 0), s, l, t, r, bottom,
                              false);
                    rasterTriangle(tri, ds, s, l, t, r, bottom);
                    break;
                }
                case kCmdLine: {
                    const LineSetup& line = lines[c.index];
                    const DrawState& ds = states[line.state];
                    writeHeld(held, backBit | (ds.needDepth ? kDepthHeld : 0), s, l, t, r, bottom,
                              false);
                    rasterLine(line, ds, s, l, t, r, bottom);
                    break;
                }
                case kCmdClear: {
                    const ClearCmd& clear = clears[c.index];
                    if (clear.l <= l && clear.t <= t && clear.r >= r && clear.b >= bottom) {
                        held.color[s.back] = clear.color;
                        held.held |= backBit;
                        if (s.depth) {
                            held.depth = clear.depth;
                            held.held |= kDepthHeld;
                        }
                    } else {
                        writeHeld(held, backBit | kDepthHeld, s, l, t, r, bottom, false);
                        rasterClear(clear, s, l, t, r, bottom);
                    }
                    break;
                }
                default:  // kCmdResolve: the buffer is read next, not the tile's lines
                    writeHeld(held, 1u << c.index, s, l, t, r, bottom, true);
                    break;
            }
        }
}

// Takes the submitted batch's tiles one at a time until none are left: the calling thread
// from the last tile backwards, the workers from the first one on, so that two threads do
// not draw neighbouring tiles (whose rows meet in the same lines of memory) at the same
// time. A thread first claims a tile, then takes the next from its own end: the claims
// never exceed the count, so the two ends never meet on the same tile.
void drawTiles(bool fromEnd) {
    const Batch& b = gBoard.drawing;
    int count = b.tilesX * b.tilesY;
    for (;;) {
        if (gPool.taken.fetch_add(1, std::memory_order_relaxed) >= count) break;
        int tile = fromEnd ? count - 1 - gPool.fromEnd.fetch_add(1, std::memory_order_relaxed)
                           : gPool.fromStart.fetch_add(1, std::memory_order_relaxed);
        if (b.bins[tile].head != kNoChunk) drawTile(b, tile);
    }
}

// seen: the generation current when the worker was started. A worker started by a later
// workersStart must not take the generations counted before it for new work: it would
// draw and count itself done for a submission that had not begun, and the wait that then
// comes would look for a count that has gone past zero.
void workerMain(uint64_t seen) {
    {
        std::lock_guard<std::mutex> lock(gPool.mutex);
        gPool.started++;
    }
    gPool.done.notify_all();
    for (;;) {
        for (int i = 0; i < kSpinPauses && gPool.posted.load(std::memory_order_acquire) == seen;
             i++)
            spinPause();
        {
            std::unique_lock<std::mutex> lock(gPool.mutex);
            gPool.wake.wait(lock, [&] { return gPool.quit || gPool.generation != seen; });
            if (gPool.quit) return;
            seen = gPool.generation;
        }
        drawTiles(false);
        // Released: the calling thread that sees the count reach zero sees the pixels.
        if (gPool.timing) {  // the latest finish, published by the count below
            const int64_t t = nowNanos();
            int64_t was = gPool.doneAt.load(std::memory_order_relaxed);
            while (was < t &&
                   !gPool.doneAt.compare_exchange_weak(was, t, std::memory_order_relaxed))
                ;
        }
        if (gPool.busy.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            std::lock_guard<std::mutex> lock(gPool.mutex);  // no wake-up lost to the waiter
            gPool.done.notify_one();
        }
    }
}

void clearBatch(Batch& b) {
    b.states.clear();
    b.tris.clear();
    b.lines.clear();
    b.clears.clear();
    b.commands.clear();
    for (Bin& bin : b.bins) bin = Bin{kNoChunk, kNoChunk};
    b.usedChunks = 0;
}

// The submitted batch is drawn (the calling thread helps) and its buffers are free.
void waitDrawing() {
    if (!gPool.pending) return;
    drawTiles(true);
    for (int i = 0; i < kSpinPauses && gPool.busy.load(std::memory_order_acquire) != 0; i++)
        spinPause();
    if (!gPool.threads.empty()) {
        std::unique_lock<std::mutex> lock(gPool.mutex);
        gPool.done.wait(lock, [] { return gPool.busy.load(std::memory_order_acquire) == 0; });
    }
    gPool.pending = false;
    clearBatch(gBoard.drawing);
}

// Hands the filled batch to the workers; without workers, draws it at once.
void batchSubmit() {
    Batch& b = gBoard.batch;
    gBoard.stateDirty = 1;  // the next primitive's draw state goes into the next batch
    if (b.commands.empty()) {
        b.states.clear();
        return;
    }
    if (!gBoard.surface.open) {  // nothing to draw into
        clearBatch(b);
        return;
    }
    waitDrawing();
    Batch& d = gBoard.drawing;
    std::swap(b.states, d.states);
    std::swap(b.tris, d.tris);
    std::swap(b.lines, d.lines);
    std::swap(b.clears, d.clears);
    std::swap(b.commands, d.commands);
    std::swap(b.bins, d.bins);
    std::swap(b.chunks, d.chunks);
    std::swap(b.usedChunks, d.usedChunks);
    d.tilesX = b.tilesX;
    d.tilesY = b.tilesY;
    gPool.taken.store(0, std::memory_order_relaxed);
    gPool.fromStart.store(0, std::memory_order_relaxed);
    gPool.fromEnd.store(0, std::memory_order_relaxed);
    gPool.pending = true;
    gPool.flushed = false;
    int workers = (int)gPool.threads.size();
    if (workers == 0) {
        waitDrawing();
        return;
    }
    if (gPool.timing) {
        // From when the workers finished the last batch to now, the calling thread ran alone.
        if (gPool.timedBatch)
            gPool.serialNanos += nowNanos() - gPool.doneAt.load(std::memory_order_relaxed);
        gPool.timedBatch = true;
        gPool.doneAt.store(0, std::memory_order_relaxed);
    }
    {
        std::lock_guard<std::mutex> lock(gPool.mutex);
        gPool.busy.store(workers, std::memory_order_relaxed);
        gPool.generation++;
        gPool.posted.store(gPool.generation, std::memory_order_release);
    }
    gPool.wake.notify_all();
}

bool drawingIdle() {
    return !gPool.pending || gPool.busy.load(std::memory_order_acquire) == 0;
}

void reserveBatch(Batch& b) {
    b.states.reserve(kMaxStates + 1);
    b.tris.reserve(kMaxTris + 1);
    b.lines.reserve(kMaxLines + 1);
    b.clears.reserve(kMaxClears + 1);
    b.commands.reserve(kMaxCommands + 1);
}

// Bins for the surface's tiles, and a chunk pool of a fixed size: a batch is handed over
// before a primitive could find it empty (one new chunk per tile at most), so the pool
// only bounds how many commands a batch holds.
void resetBins(Batch& b, int width, int height) {
    b.tilesX = (width + kTileSize - 1) / kTileSize;
    b.tilesY = (height + kTileSize - 1) / kTileSize;
    size_t tiles = (size_t)b.tilesX * b.tilesY;
    b.bins.assign(tiles, Bin{kNoChunk, kNoChunk});
    b.chunks.resize(std::max<size_t>(4096, 8 * tiles));
    b.usedChunks = 0;
}

}  // namespace

int workersStart(int threads) {
    workersStop();
    gPool.quit = false;
    try {
        reserveBatch(gBoard.batch);
        reserveBatch(gBoard.drawing);
    } catch (const std::bad_alloc&) {
        gBoard.batch = Batch();
        gBoard.drawing = Batch();
        return 0;
    }
    uint64_t generation;
    {
        std::lock_guard<std::mutex> lock(gPool.mutex);
        generation = gPool.generation;
        gPool.busy.store(0, std::memory_order_relaxed);
        gPool.started = 0;
    }
    gPool.pending = false;
    // A thread the system cannot start (no memory for its stack, a process limit) leaves
    // fewer threads drawing the same pictures.
    try {
        gPool.threads.reserve((size_t)threads);
        for (int i = 1; i < threads; i++) gPool.threads.emplace_back(workerMain, generation);
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    }
    // Every worker has started and settled in its wait before drawing begins: what a
    // thread's start takes (its stack, its thread-local storage) is taken now, not during
    // the first frames.
    std::unique_lock<std::mutex> lock(gPool.mutex);
    gPool.done.wait(lock, [] { return gPool.started == (int)gPool.threads.size(); });
    return 1 + (int)gPool.threads.size();
}

void workersStop() {
    waitDrawing();
    {
        std::lock_guard<std::mutex> lock(gPool.mutex);
        gPool.quit = true;
    }
    gPool.wake.notify_all();
    for (std::thread& t : gPool.threads) t.join();
    gPool.threads.clear();
}

bool batchReset(int width, int height) {
    waitDrawing();
    clearBatch(gBoard.batch);
    gBoard.stateDirty = 1;
    try {
        resetBins(gBoard.batch, width, height);
        resetBins(gBoard.drawing, width, height);
        gBoard.tileClears.assign((size_t)gBoard.batch.tilesX * gBoard.batch.tilesY, TileClear{});
    } catch (const std::bad_alloc&) {
        std::vector<TileClear>().swap(gBoard.tileClears);
        for (Batch* b : {&gBoard.batch, &gBoard.drawing}) {
            std::vector<Bin>().swap(b->bins);
            std::vector<BinChunk>().swap(b->chunks);
            b->tilesX = b->tilesY = 0;
        }
        return false;
    }
    return true;
}

void batchReserveRoom() {
    Batch& b = gBoard.batch;
    if (b.tris.size() >= kMaxTris || b.lines.size() >= kMaxLines || b.clears.size() >= kMaxClears ||
        b.states.size() >= kMaxStates || b.chunks.size() - b.usedChunks < b.bins.size())
        batchSubmit();
    else if (b.commands.size() >=
                 (gPool.flushed && !gPool.threads.empty() ? kEagerFirst : kEagerCommands) &&
             drawingIdle())
        batchSubmit();
}

void binCommand(uint8_t kind, uint32_t index, int minX, int minY, int maxX, int maxY) {
    Batch& b = gBoard.batch;
    uint32_t ci = (uint32_t)b.commands.size();
    b.commands.push_back(Command{kind, index});
    int tx0 = minX / kTileSize, tx1 = (maxX - 1) / kTileSize;
    int ty0 = minY / kTileSize, ty1 = (maxY - 1) / kTileSize;
    for (int ty = ty0; ty <= ty1; ty++)
        for (int tx = tx0; tx <= tx1; tx++) {
            Bin& bin = b.bins[(size_t)ty * b.tilesX + tx];
            if (bin.tail == kNoChunk || b.chunks[bin.tail].count == kChunkItems) {
                uint32_t k = b.usedChunks++;  // batchReserveRoom left enough
                b.chunks[k].next = kNoChunk;
                b.chunks[k].count = 0;
                if (bin.tail == kNoChunk)
                    bin.head = k;
                else
                    b.chunks[bin.tail].next = k;
                bin.tail = k;
            }
            BinChunk& c = b.chunks[bin.tail];
            c.item[c.count++] = ci;
        }
}

void batchResolve(int buffer, int l, int t, int r, int b) {
    batchReserveRoom();
    binCommand(kCmdResolve, (uint32_t)buffer, l, t, r, b);
}

void batchFlush() {
    batchSubmit();
    waitDrawing();
    gPool.flushed = true;
}

int setThreadCount(int threads) {
    batchFlush();
    gBoard.threads = workersStart(threads);
    return gBoard.threads;
}

void setSerialTiming(int on) {
    batchFlush();
    gPool.timing = on != 0;
    gPool.timedBatch = false;
    gPool.serialNanos = 0;
}

int64_t serialNanos() {
    return gPool.serialNanos;
}

}  // namespace tessra
