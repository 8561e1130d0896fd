// ras_workers.cpp: the batches of recorded primitives and the worker threads that set
// them up, bin them per screen tile and draw the tiles while the calling thread records the
// next batch.
//
// The calling thread records into gBoard.batch: vertices as read, triangles naming them,
// commands in submission order, cut into chunks. When that is handed over (submitted), it
// becomes gBoard.drawing: the threads first take its chunks one at a time, each setting up
// its triangles and binning its commands per tile, then, once every chunk is binned, its
// tiles, each drawing the chunks' bins in chunk order. The calling thread meanwhile
// records the other batch. A batch is submitted only after the previous one is fully
// drawn, so every tile sees its commands in submission order and the picture does not
// depend on when batches are submitted, where chunks are cut or how many threads draw.
// Whatever reads the pixels or changes what drawing reads calls batchFlush, which submits
// and waits.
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
constexpr size_t kMaxClears = 256;
constexpr size_t kMaxStates = 2048;
constexpr size_t kMaxCommands = kMaxTris + kMaxLines + kMaxClears;
constexpr size_t kMaxChunks = kMaxCommands / kChunkCommands + 1;

// Once the previous batch is drawn, a batch is handed over when it holds this many
// commands. Alone, the calling thread draws a batch while its setups (a few hundred KiB)
// are still in the cache. With workers, the first batch after a flush goes out at once
// (the workers start on a frame as soon as there is work), the later ones when the
// workers are free and a few chunks wait.
constexpr size_t kEagerAlone = 1024;
constexpr size_t kEagerFirst = kChunkCommands;
constexpr size_t kEagerLater = 4 * kChunkCommands;

struct Pool {
    std::vector<std::thread> threads;
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable done;
    uint64_t generation = 0;
    int started = 0;  // workers that have reached their first wait (under the mutex)
    bool quit = false;
    bool pending = false;      // gBoard.drawing holds a submitted batch (calling thread only)
    bool flushed = true;       // nothing submitted since the last flush (calling thread only)
    uint64_t submissions = 0;  // batches whose records were handed over or dropped (serials)
    int chunks = 0;            // chunks of the submitted batch
    // On lines of their own: the workers take a chunk and then a tile at a time, and the
    // calling thread looks at busy before every primitive while a batch is out.
    alignas(64) std::atomic<int> chunkTaken{0};   // chunks handed out
    alignas(64) std::atomic<int> chunksDone{0};   // chunks set up and binned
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
    const uint32_t* entries = b.entries.data();
    const uint32_t* starts = b.tileStart.data() + tile;
    const size_t stride = (size_t)b.tilesX * b.tilesY + 1;
    const int chunks = (int)b.chunkStart.size() - 1;
    for (int k = 0; k < chunks; k++, starts += stride) {
        const uint32_t first = starts[0], end = starts[1];
        for (uint32_t i = first; i < end; i++) {
            const Command& c = commands[entries[i]];
            // The next triangle's setup was written by another thread, likely on another
            // core: fetching it now overlaps the transfer with this command's pixels.
            if (i + 1 < end) {
                const Command& n = commands[entries[i + 1]];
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
                    writeHeld(held, 1u << clears[c.index].buffer, s, l, t, r, bottom, true);
                    break;
            }
        }
    }
}

// Takes the submitted batch's tiles one at a time until none are left: the calling thread
// from the last tile backwards, the workers from the first one on, so that two threads do
// not draw neighbouring tiles (whose rows meet in the same lines of memory) at the same
// time. A thread first claims a tile, then takes the next from its own end: the claims
// never exceed the count, so the two ends never meet on the same tile.
void drawTiles(bool fromEnd) {
    Batch& b = gBoard.drawing;
    // The chunks first, one at a time; the tiles only once every chunk is binned.
    const int chunks = gPool.chunks;
    for (;;) {
        const int c = gPool.chunkTaken.fetch_add(1, std::memory_order_relaxed);
        if (c >= chunks) break;
        setupChunk(b, c);
        gPool.chunksDone.fetch_add(1, std::memory_order_release);
    }
    // A chunk takes some tens of microseconds; a thread that holds one may have lost its
    // core, so the wait gives the core away after a while.
    for (int i = 0; gPool.chunksDone.load(std::memory_order_acquire) < chunks; i++) {
        if (i < kSpinPauses)
            spinPause();
        else
            std::this_thread::yield();
    }
    int count = b.tilesX * b.tilesY;
    for (;;) {
        if (gPool.taken.fetch_add(1, std::memory_order_relaxed) >= count) break;
        int tile = fromEnd ? count - 1 - gPool.fromEnd.fetch_add(1, std::memory_order_relaxed)
                           : gPool.fromStart.fetch_add(1, std::memory_order_relaxed);
        drawTile(b, tile);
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
    b.vertices.clear();
    b.triRecords.clear();
    b.lines.clear();
    b.clears.clear();
    b.commands.clear();
    b.chunkStart.assign(1, 0);
    b.entryStart.assign(1, 0);
    b.entryBound = 0;
    b.quickUntil = 0;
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
        b.serial = ++gPool.submissions;
        return;
    }
    // The last chunk closed.
    if (b.chunkStart.back() != b.commands.size()) {
        b.chunkStart.push_back((uint32_t)b.commands.size());
        b.entryStart.push_back(b.entryBound);
    }
    waitDrawing();
    std::swap(gBoard.batch, gBoard.drawing);
    gBoard.batch.serial = ++gPool.submissions;
    gBoard.batch.quickUntil = 0;
    gPool.chunks = (int)gBoard.drawing.chunkStart.size() - 1;
    gPool.chunkTaken.store(0, std::memory_order_relaxed);
    gPool.chunksDone.store(0, std::memory_order_relaxed);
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
    b.vertices.reserve(kMaxVertices);
    b.triRecords.reserve(kMaxTris + 1);
    b.lines.reserve(kMaxLines + 1);
    b.clears.reserve(kMaxClears + 1);
    b.commands.reserve(kMaxCommands + 1);
    b.chunkStart.reserve(kMaxChunks + 1);
    b.entryStart.reserve(kMaxChunks + 1);
    b.tris.resize(kMaxTris + 1);
    b.entries.resize(kMaxEntries);
    clearBatch(b);
}

// Per chunk, per tile, where its entries begin: the surface's tiles fix the size.
void resetBins(Batch& b, int width, int height) {
    b.tilesX = (width + kTileSize - 1) / kTileSize;
    b.tilesY = (height + kTileSize - 1) / kTileSize;
    size_t tiles = (size_t)b.tilesX * b.tilesY;
    b.tileStart.assign((tiles + 1) * kMaxChunks, 0);
}

size_t eagerCommands() {
    if (gPool.threads.empty()) return kEagerAlone;
    return gPool.flushed ? kEagerFirst : kEagerLater;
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
    gBoard.batch.serial = ++gPool.submissions;
    gBoard.stateDirty = 1;
    try {
        resetBins(gBoard.batch, width, height);
        resetBins(gBoard.drawing, width, height);
        gBoard.tileClears.assign((size_t)gBoard.batch.tilesX * gBoard.batch.tilesY, TileClear{});
    } catch (const std::bad_alloc&) {
        std::vector<TileClear>().swap(gBoard.tileClears);
        for (Batch* b : {&gBoard.batch, &gBoard.drawing}) {
            std::vector<uint32_t>().swap(b->tileStart);
            b->tilesX = b->tilesY = 0;
        }
        return false;
    }
    return true;
}

void batchMakeRoom(int vertices, uint32_t tiles) {
    Batch& b = gBoard.batch;
    if (b.triRecords.size() >= kMaxTris || b.lines.size() >= kMaxLines ||
        b.clears.size() >= kMaxClears || b.states.size() >= kMaxStates ||
        b.vertices.size() + (size_t)vertices > kMaxVertices ||
        b.entryBound + (size_t)tiles > kMaxEntries ||
        (b.commands.size() >= eagerCommands() && drawingIdle()))
        batchSubmit();
    // Until the batch holds this many commands, a primitive needs only the quick look.
    Batch& now = gBoard.batch;
    now.quickUntil = std::min(eagerCommands(), kMaxLines);
    if (now.commands.size() >= now.quickUntil) now.quickUntil = 0;
}

int batchRoomAtLength(int vertices, uint32_t tiles) {
    batchMakeRoom(vertices, tiles);
    return currentDrawState();
}

uint32_t tileCount(int l, int t, int r, int b) {
    if (l >= r || t >= b) return 0;
    return (uint32_t)(((r - 1) / kTileSize - l / kTileSize + 1) *
                      ((b - 1) / kTileSize - t / kTileSize + 1));
}

void batchResolve(int buffer, int l, int t, int r, int b) {
    const uint32_t tiles = tileCount(l, t, r, b);
    batchMakeRoom(0, tiles);
    Batch& batch = gBoard.batch;
    batch.clears.push_back(ClearCmd{l, t, r, b, 0, 0, buffer});
    queueCommand(kCmdResolve, (uint32_t)batch.clears.size() - 1, tiles);
}

void batchFlush() {
    batchSubmit();
    waitDrawing();
    gPool.flushed = true;
    gBoard.batch.quickUntil = 0;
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
