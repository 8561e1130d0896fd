// ras_workers.cpp: the batches of queued primitives, binned per screen tile, and the worker
// threads that draw the tiles while the calling thread sets up the next batch.
//
// The calling thread fills gBoard.batch. When that is handed over (submitted), it takes a
// place in a small ring of batches out with the workers, and the calling thread goes on
// to fill the next one; it waits (and draws meanwhile) only when every place is taken.
// Each tile keeps a queue of the batches handed over with commands for it, and is drawn by
// one thread at a time, batch after batch in the order they were handed over: every tile
// sees its commands in submission order, so the picture does not depend on when batches
// are submitted or on how many threads draw, and no tile waits for the rest of its batch
// before it goes on to the next. A batch's place is free again once all its tiles are
// drawn. Whatever reads the pixels or changes what drawing reads calls batchFlush, which
// submits and waits for all of them. Without workers the calling thread draws each batch
// as it submits it.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

#include "tessra/ras_internal.h"
#include "tessra/ras_settings.h"

namespace tessra {
namespace {

// Fixed batch capacities: a batch is submitted before any of them would be exceeded, so
// queueing and drawing never allocate.
constexpr size_t kMaxTris = 16384;
constexpr size_t kMaxLines = 8192;
constexpr size_t kMaxClears = 256;
constexpr size_t kMaxStates = 2048;
constexpr size_t kMaxCommands = kMaxTris + kMaxLines + kMaxClears;

// A batch is handed over when it holds this many commands and a place in the ring is free:
// the workers start early in a frame, and the primitives' setups (a few hundred KiB) are
// drawn while they are still in the cache, also with no workers at all.
constexpr size_t kEagerCommands = 1024;
// With workers, the first batch after a flush goes out sooner: they start on a frame as
// soon as there is work, rather than waiting for the calling thread to set up a thousand.
constexpr size_t kEagerFirst = 128;

// Batches out with the workers at once. A batch of one stretch of a mesh has commands for
// a few tiles only; with several out, the threads draw the tiles of the later ones while
// the busiest tile of the first is still being drawn. A power of two: the tiles' counts
// below run on past 2^32 and still give the place of each.
constexpr int kRing = 4;
static_assert((kRing & (kRing - 1)) == 0);

// A tile's queue of the batches to draw into it, and who draws it. The calling thread
// appends (tail); the one thread that holds the tile draws from head on. A tile has at most
// one queued batch per place in the ring, so kRing entries hold its queue.
struct alignas(64) TileWork {
    std::atomic<uint32_t> tail{0};
    uint32_t head = 0;
    std::atomic<uint8_t> scheduled{0};  // in a ready queue or held by a drawing thread
    std::atomic<uint8_t> home{0};       // the thread whose queue it goes into
    uint8_t place[kRing];               // queued batch i lies at ring place [i % kRing]
};

// The tiles with queued batches that no thread holds, one queue per drawing thread (0 the
// calling thread): a tile goes into the queue of its home thread, whose cache still holds
// its pixels from the frames before, and a thread with none of its own takes from the
// others. Only the calling thread appends, so an append is a store and a count; the
// drawing threads take by moving the count of those taken on. A tile is in one queue at
// most once, so a capacity of the most tiles is never exceeded.
constexpr uint32_t kReadyMask = kMaxTiles - 1;  // a power of two
static_assert((kMaxTiles & kReadyMask) == 0 && kMaxTiles <= 65536);
struct ReadyQueue {
    std::atomic<uint16_t>* entries = nullptr;
    alignas(64) std::atomic<uint32_t> in{0};
    alignas(64) std::atomic<uint32_t> out{0};
};

struct alignas(64) Counter {
    std::atomic<int> n{0};
};

struct Pool {
    std::vector<std::thread> threads;
    std::mutex mutex;
    std::condition_variable wake;  // workers: batches handed over, or quit
    std::condition_variable done;  // the calling thread: a worker started, or a batch drawn
    int started = 0;               // workers that have reached their loop (under the mutex)
    bool quit = false;
    bool flushed = true;  // nothing submitted since the last flush (calling thread only)
    // The ring: the batches out, oldest first from place first (calling thread only; the
    // drawing threads read the batches handed over).
    Batch ring[kRing];
    int first = 0;
    int out = 0;
    // Per tile, for as many as a surface can have, reserved once at start-up: a worker still
    // lets go of a tile it drew last (its queue's counts) when the calling thread has seen
    // everything drawn and a new surface opens.
    std::unique_ptr<TileWork[]> tiles;
    int tileCount = 0;                                      // the open surface's
    std::unique_ptr<std::atomic<uint16_t>[]> readyEntries;  // every queue's, one after another
    std::atomic<int> drawers{1};  // the threads that draw: the calling thread and the workers
    ReadyQueue ready[kMaxThreads];
    Counter undrawn[kRing];                       // per place: the tiles of its batch not yet drawn
    alignas(64) std::atomic<uint64_t> posted{0};  // batches handed over, counted
    std::atomic<int> sleepers{0};                 // workers waiting on wake
    std::atomic<bool> waiting{false};             // the calling thread waits on done
    // Serial timing (setSerialTiming): when the last tile was drawn, and the calling
    // thread's time since with nothing left to draw, summed.
    std::atomic<int64_t> doneAt{0};
    bool timing = false;
    bool timedBatch = false;  // a batch has been handed over since timing began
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

// Empties a batch for refilling: only the bins of the tiles it touched were written.
void clearBatch(Batch& b) {
    b.states.clear();
    b.tris.clear();
    b.lines.clear();
    b.clears.clear();
    b.commands.clear();
    for (uint32_t tile : b.touched) b.bins[tile] = Bin{kNoChunk, kNoChunk};
    b.touched.clear();
    b.usedChunks = 0;
}

// Appends a tile to the queue of the thread that drew it last (the calling thread only).
void pushReady(int tile) {
    ReadyQueue& q = gPool.ready[gPool.tiles[tile].home.load(std::memory_order_relaxed)];
    const uint32_t in = q.in.load(std::memory_order_relaxed);
    q.entries[in & kReadyMask].store((uint16_t)tile, std::memory_order_relaxed);
    q.in.store(in + 1, std::memory_order_release);
}

// A tile taken from a queue, now held by this thread; -1 when the queue is empty. The
// entry is read before it is taken: the calling thread appends over it only once it has
// been taken, when this thread's claim fails and it reads the next. The count taken is
// read (acquired) before the count appended: a thread that took an entry had seen it
// appended, so the appended count read after it is never behind it (were it, an entry
// past the end would be taken, and the next one appended lost).
int takeFrom(ReadyQueue& q) {
    uint32_t out = q.out.load(std::memory_order_acquire);
    for (;;) {
        if ((int32_t)(q.in.load(std::memory_order_acquire) - out) <= 0) return -1;
        const int tile = q.entries[out & kReadyMask].load(std::memory_order_relaxed);
        if (q.out.compare_exchange_weak(out, out + 1, std::memory_order_acq_rel,
                                        std::memory_order_acquire))
            return tile;
    }
}

// A tile for thread self to draw: one of its own, else another thread's, looked for from
// the next thread on; -1 when there is none. own: whether self keeps it as its home.
int takeReady(int self, bool* own) {
    const int drawers = gPool.drawers.load(std::memory_order_relaxed);
    for (int i = 0; i < drawers; i++) {
        const int q = (self + i) % drawers;
        const int tile = takeFrom(gPool.ready[q]);
        if (tile >= 0) {
            // A worker keeps what it takes from another worker; the calling thread's tiles
            // stay the calling thread's, and it keeps no other.
            *own = q == self || (self != 0 && q != 0);
            return tile;
        }
    }
    return -1;
}

bool readyEmpty() {
    const int drawers = gPool.drawers.load(std::memory_order_relaxed);
    for (int i = 0; i < drawers; i++) {
        const ReadyQueue& q = gPool.ready[i];
        if (q.out.load(std::memory_order_relaxed) != q.in.load(std::memory_order_relaxed))
            return false;
    }
    return true;
}

// One tile of the batch at place drawn: the last one frees the place.
void tileDrawn(int place) {
    if (gPool.timing) {  // the latest finish, published by the count below
        const int64_t t = nowNanos();
        int64_t was = gPool.doneAt.load(std::memory_order_relaxed);
        while (was < t && !gPool.doneAt.compare_exchange_weak(was, t, std::memory_order_relaxed))
            ;
    }
    // Sequentially consistent, as is the waiter's flag: either the waiter sees the count
    // reach zero, or this sees it waiting.
    if (gPool.undrawn[place].n.fetch_sub(1) == 1 && gPool.waiting.load()) {
        std::lock_guard<std::mutex> lock(gPool.mutex);  // no wake-up lost to the waiter
        gPool.done.notify_one();
    }
}

// Draws the batches queued for a tile this thread (self) holds, in order: all of them, or
// one (the calling thread waiting for a place in the ring, which has its own work to go
// back to, and puts the tile back in its queue for the rest). Then lets go of the tile,
// unless more came meanwhile.
void drawQueued(int tile, int self, bool keep, bool one) {
    TileWork& w = gPool.tiles[tile];
    if (keep) w.home.store((uint8_t)self, std::memory_order_relaxed);
    uint32_t head = w.head;
    for (;;) {
        const uint32_t tail = w.tail.load(std::memory_order_acquire);
        while (head != tail) {
            const int place = w.place[head % kRing];
            drawTile(gPool.ring[place], tile);
            head++;
            tileDrawn(place);  // from here on the calling thread may reuse the place
            if (one) break;
        }
        w.head = head;
        // one: the calling thread, the only one that appends, so the tail has not moved.
        if (one && head != tail) {
            pushReady(tile);
            return;
        }
        // Sequentially consistent, as are the calling thread's append and claim: either it
        // sees the tile let go and queues it, or this sees what it appended.
        w.scheduled.store(0);
        if (w.tail.load() == head) return;
        if (w.scheduled.exchange(1)) return;  // queued again, for whichever thread takes it
        // Held again, by a worker (the calling thread's tail does not move while it draws).
        // Another thread may have taken the tile meanwhile, drawn what was appended and let
        // go of it: it goes on from where that one stopped.
        head = w.head;
    }
}

// The batches out whose tiles are all drawn, from the oldest on, give their places back.
void retireDrawn() {
    while (gPool.out > 0 && gPool.undrawn[gPool.first].n.load(std::memory_order_acquire) == 0) {
        clearBatch(gPool.ring[gPool.first]);
        gPool.first = (gPool.first + 1) % kRing;
        gPool.out--;
    }
}

bool allDrawn() {
    for (int i = 0; i < gPool.out; i++)
        if (gPool.undrawn[(gPool.first + i) % kRing].n.load() != 0) return false;
    return true;
}

// The calling thread, until done() holds: draws tiles from the ready queues (a batch at a
// time when one), and once there are none (only the calling thread adds any), waits for
// the workers to draw the tiles they hold.
template <class Done>
void helpUntil(const Done& done, bool one) {
    int idle = 0;
    while (!done()) {
        bool own;
        const int tile = takeReady(0, &own);
        if (tile >= 0) {
            drawQueued(tile, 0, own, one);
            idle = 0;
        } else if (++idle < kSpinPauses) {
            spinPause();
        } else {
            std::unique_lock<std::mutex> lock(gPool.mutex);
            gPool.waiting.store(true);
            gPool.done.wait(lock, done);
            gPool.waiting.store(false);
        }
    }
}

// Every batch out drawn, and the places free.
void drainRing() {
    helpUntil(allDrawn, false);
    retireDrawn();
}

void workerMain(int self) {
    {
        std::lock_guard<std::mutex> lock(gPool.mutex);
        gPool.started++;
    }
    gPool.done.notify_all();
    for (;;) {
        // Read before the queue is looked at: a batch handed over after it changes it.
        const uint64_t seen = gPool.posted.load(std::memory_order_acquire);
        bool own;
        const int tile = takeReady(self, &own);
        if (tile >= 0) {
            drawQueued(tile, self, own, false);
            continue;
        }
        int i = 0;
        while (i < kSpinPauses && readyEmpty()) {
            spinPause();
            i++;
        }
        if (i < kSpinPauses) continue;
        std::unique_lock<std::mutex> lock(gPool.mutex);
        // Sequentially consistent, as is the count of batches posted: either the calling
        // thread sees this worker waiting and wakes it, or this sees the new batch.
        gPool.sleepers.fetch_add(1);
        gPool.wake.wait(lock, [&] { return gPool.quit || gPool.posted.load() != seen; });
        gPool.sleepers.fetch_sub(1);
        if (gPool.quit) return;
    }
}

// Hands the filled batch to the workers, when the ring has a place for it (else draws
// until one is free: a batch of a tile at a time, unless everything is to be drawn next
// anyway, flushing); without workers, draws it at once.
void batchSubmit(bool flushing = false) {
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
    gPool.flushed = false;
    if (gPool.threads.empty()) {
        // From the last tile to the first: at 3840x2160 with a background picture, 4 %
        // faster than in the order first binned (the same instructions).
        for (int tile = b.tilesX * b.tilesY - 1; tile >= 0; tile--)
            if (b.bins[tile].head != kNoChunk) drawTile(b, tile);
        clearBatch(b);
        return;
    }
    retireDrawn();
    if (gPool.out == kRing) {
        helpUntil([] { return gPool.undrawn[gPool.first].n.load() == 0; }, !flushing);
        retireDrawn();
    }
    if (gPool.timing) {
        // From when the last tile was drawn to now, the calling thread ran alone.
        if (gPool.timedBatch && gPool.out == 0)
            gPool.serialNanos += nowNanos() - gPool.doneAt.load(std::memory_order_relaxed);
        gPool.timedBatch = true;
    }
    const int place = (gPool.first + gPool.out) % kRing;
    gPool.out++;
    Batch& d = gPool.ring[place];
    std::swap(b, d);  // b takes the free place's emptied buffers
    // Published to the tiles' drawers by the appends below.
    gPool.undrawn[place].n.store((int)d.touched.size(), std::memory_order_relaxed);
    for (uint32_t tile : d.touched) {
        TileWork& w = gPool.tiles[tile];
        const uint32_t tail = w.tail.load(std::memory_order_relaxed);
        w.place[tail % kRing] = (uint8_t)place;
        w.tail.store(tail + 1);
        if (!w.scheduled.exchange(1)) pushReady((int)tile);
    }
    gPool.posted.fetch_add(1);
    if (gPool.sleepers.load() > 0) {
        { std::lock_guard<std::mutex> lock(gPool.mutex); }  // no wake-up lost to a sleeper
        gPool.wake.notify_all();
    }
}

// A batch handed over now would find a place in the ring.
bool roomOut() {
    return gPool.threads.empty() || gPool.out < kRing ||
           gPool.undrawn[gPool.first].n.load(std::memory_order_relaxed) == 0;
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
    b.touched.clear();
    b.touched.reserve(tiles);
}

// Every tile's home: the drawing threads in turn along each row, so that neighbouring tiles
// (the busy ones lie together) go to different threads; with one worker, halves (the
// worker the upper, the calling thread the lower), so that each keeps its part of the
// picture and of the textures it reads in its cache (1024x768, two threads: 400 to 420
// frames/s with a background picture, 700 to 730 without). The workers then keep the
// tiles they take from one another; the calling thread, which draws only when it waits,
// keeps its share, taken by the workers while it sets up. Only while nothing is queued.
void spreadTiles() {
    const int drawers = gPool.drawers.load(std::memory_order_relaxed);
    for (int t = 0; t < gPool.tileCount; t++)
        gPool.tiles[t].home.store((uint8_t)(drawers == 2 ? t < gPool.tileCount / 2 : t % drawers),
                                  std::memory_order_relaxed);
}

void dropBins(Batch& b) {
    std::vector<Bin>().swap(b.bins);
    decltype(b.chunks)().swap(b.chunks);
    std::vector<uint32_t>().swap(b.touched);
    b.tilesX = b.tilesY = 0;
}

}  // namespace

bool batchesReserve() {
    try {
        reserveBatch(gBoard.batch);
        for (Batch& b : gPool.ring) reserveBatch(b);
        gPool.tiles.reset(new TileWork[kMaxTiles]);
        gPool.readyEntries.reset(new std::atomic<uint16_t>[(size_t)kMaxTiles * kMaxThreads]);
    } catch (const std::bad_alloc&) {
        batchesFree();
        return false;
    }
    for (int i = 0; i < kMaxThreads; i++)
        gPool.ready[i].entries = gPool.readyEntries.get() + (size_t)kMaxTiles * i;
    return true;
}

// Only with no workers (after workersStop).
void batchesFree() {
    gBoard.batch = Batch();
    for (Batch& b : gPool.ring) b = Batch();
    gPool.tiles.reset();
    gPool.tileCount = 0;
    gPool.readyEntries.reset();
    for (ReadyQueue& q : gPool.ready) q.entries = nullptr;
}

int workersStart(int threads) {
    workersStop();
    {
        std::lock_guard<std::mutex> lock(gPool.mutex);
        gPool.quit = false;
        gPool.started = 0;
    }
    // A thread the system cannot start (no memory for its stack, a process limit) leaves
    // fewer threads drawing the same pictures.
    try {
        threads = std::min(threads, kMaxThreads);
        gPool.threads.reserve((size_t)threads);
        for (int i = 1; i < threads; i++) gPool.threads.emplace_back(workerMain, i);
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    }
    // Every worker has started and settled in its wait before drawing begins: what a
    // thread's start takes (its stack, its thread-local storage) is taken now, not during
    // the first frames.
    std::unique_lock<std::mutex> lock(gPool.mutex);
    gPool.done.wait(lock, [] { return gPool.started == (int)gPool.threads.size(); });
    gPool.drawers.store(1 + (int)gPool.threads.size(), std::memory_order_relaxed);
    spreadTiles();
    return 1 + (int)gPool.threads.size();
}

void workersStop() {
    drainRing();
    {
        std::lock_guard<std::mutex> lock(gPool.mutex);
        gPool.quit = true;
    }
    gPool.wake.notify_all();
    for (std::thread& t : gPool.threads) t.join();
    gPool.threads.clear();
    gPool.drawers.store(1, std::memory_order_relaxed);
    spreadTiles();
}

bool batchReset(int width, int height) {
    drainRing();
    clearBatch(gBoard.batch);
    gBoard.stateDirty = 1;
    try {
        resetBins(gBoard.batch, width, height);
        for (Batch& b : gPool.ring) resetBins(b, width, height);
        const size_t tiles = (size_t)gBoard.batch.tilesX * gBoard.batch.tilesY;
        gBoard.tileClears.assign(tiles, TileClear{});
        gPool.tileCount = (int)tiles;
    } catch (const std::bad_alloc&) {
        std::vector<TileClear>().swap(gBoard.tileClears);
        dropBins(gBoard.batch);
        for (Batch& b : gPool.ring) dropBins(b);
        gPool.tileCount = 0;
        return false;
    }
    spreadTiles();
    return true;
}

void batchReserveRoom() {
    Batch& b = gBoard.batch;
    if (b.tris.size() >= kMaxTris || b.lines.size() >= kMaxLines || b.clears.size() >= kMaxClears ||
        b.states.size() >= kMaxStates || b.chunks.size() - b.usedChunks < b.bins.size())
        batchSubmit();
    else if (b.commands.size() >=
                 (gPool.flushed && !gPool.threads.empty() ? kEagerFirst : kEagerCommands) &&
             roomOut())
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
            const uint32_t tile = (uint32_t)ty * b.tilesX + tx;
            Bin& bin = b.bins[tile];
            if (bin.tail == kNoChunk || b.chunks[bin.tail].count == kChunkItems) {
                uint32_t k = b.usedChunks++;  // batchReserveRoom left enough
                b.chunks[k].next = kNoChunk;
                b.chunks[k].count = 0;
                if (bin.tail == kNoChunk) {
                    bin.head = k;
                    b.touched.push_back(tile);  // reserved for every tile
                } else {
                    b.chunks[bin.tail].next = k;
                }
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
    batchSubmit(true);
    drainRing();
    gPool.flushed = true;
}

// The batches and bins stay as they are: a surface open meanwhile keeps drawing.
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
