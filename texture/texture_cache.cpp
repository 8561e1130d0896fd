// texture_cache.cpp: where each texture lives in a unit's texture memory: placement,
// least-recently-used replacement, eviction from the bottom, gap counting and packing.
#include "texture/texture_cache.h"

#include <cstdlib>

#include "base/log.h"
#include "texture/texture_load.h"

TextureCache* gTextureCaches[2];

namespace {

// Textures may not straddle the point 2 MiB above base (the board's two memory banks).
constexpr uint64_t kBankBoundary = 0x200000;
// So many holes between resident textures make a failed search pack the memory.
constexpr int32_t kDefragmentGaps = 666;

constexpr TextureResidency kNotResident = {kNotPlaced, 0, 0, nullptr, nullptr};

// Textures refused as larger than a unit's whole memory. Each is reported once for the
// run, however often it is bound and on whichever unit (several are bound every frame, in
// turn). A record leaves the list when it is reset, released or destroyed, so that a
// record used again for another texture is reported again. The program has ten texture
// records; beyond kRefusedKept refused ones, each refusal is reported.
constexpr int kRefusedKept = 16;
const TextureImage* gRefused[kRefusedKept];
int gRefusedCount;

// True the first time t is refused (and remembers it).
bool firstRefusal(const TextureImage& t) {
    for (int i = 0; i < gRefusedCount; ++i) {
        if (gRefused[i] == &t) return false;
    }
    if (gRefusedCount < kRefusedKept) gRefused[gRefusedCount++] = &t;
    return true;
}

void forgetRefusal(const TextureImage& t) {
    for (int i = 0; i < gRefusedCount; ++i) {
        if (gRefused[i] == &t) {
            gRefused[i] = gRefused[--gRefusedCount];
            return;
        }
    }
}

struct MemoryBounds {
    uint64_t base;
    uint64_t top;  // no texture may end above it
    uint64_t boundary;
};

MemoryBounds memoryBounds(int unit) {
    uint64_t base = rasTextureMemoryBase(unit);
    // The limit is the highest start address; the smallest texture (one 5:6:5 texel)
    // still fits there, so that is where memory ends.
    uint64_t top =
        uint64_t{rasTextureMemoryLimit(unit)} + rasMipChainSize(0, 0, 0, RAS_TEXFMT_RGB_565);
    return {base, top, base + kBankBoundary};
}

bool straddles(uint64_t start, uint64_t size, uint64_t boundary) {
    return start < boundary && boundary < start + size;
}

}  // namespace

uint64_t textureMemoryBytes(int unit) {
    MemoryBounds m = memoryBounds(unit);
    return m.top - m.base;
}

TextureImage::TextureImage() {
    reset();
}

TextureImage::~TextureImage() {
    reset();
}

void TextureImage::reset() {
    forgetRefusal(*this);
    desc = TextureDesc{};
    memorySize = 0;
    residency[0] = residency[1] = kNotResident;
}

TextureCache::TextureCache(int unit)
    : unit(unit), gapCount(0), head(nullptr), tail(nullptr), useClock(0) {}

void TextureCache::reset() {
    gapCount = 0;
    head = tail = nullptr;
    useClock = 0;
}

void TextureCache::countGaps() {
    int32_t gaps = 0;
    for (TextureImage* r = head; r && r->residency[unit].next; r = r->residency[unit].next) {
        const TextureImage* s = r->residency[unit].next;
        if (uint64_t{r->residency[unit].address} + r->memorySize < s->residency[unit].address)
            ++gaps;
    }
    gapCount = gaps;
}

uint32_t TextureCache::findSpace(TextureImage& t) {
    TextureResidency& tr = t.residency[unit];
    if (tr.resident) return tr.address;
    uint64_t size = t.memorySize = rasTextureSize(RAS_LEVELS_ALL, &t.desc);
    MemoryBounds m = memoryBounds(unit);
    // No size (a shape the board cannot hold), or more than the whole memory: never fits;
    // placeTexture refuses it.
    if (size == 0 || size > m.top - m.base) return kNotPlaced;

    // Room above the last texture.
    uint64_t candidate = m.base;
    if (tail) candidate = uint64_t{tail->residency[unit].address} + tail->memorySize;
    if (straddles(candidate, size, m.boundary)) candidate = m.boundary;
    if (candidate + size <= m.top) {
        tr.prev = tail;
        tr.next = nullptr;
        if (tail) tail->residency[unit].next = &t;
        if (!head) head = &t;
        tail = &t;
        return uint32_t(candidate);
    }
    if (gapCount == 0) return kNotPlaced;

    // First fit over the holes between resident textures (never below head).
    int32_t holesLeft = gapCount;
    for (TextureImage* r = head; r && r->residency[unit].next; r = r->residency[unit].next) {
        TextureImage* s = r->residency[unit].next;
        uint64_t start = uint64_t{r->residency[unit].address} + r->memorySize;
        uint64_t end = s->residency[unit].address;
        if (start == end) continue;
        --holesLeft;
        if (straddles(start, size, m.boundary)) {
            if (end < m.boundary) {
                if (holesLeft == 0) break;
                continue;
            }
            start = m.boundary;
        }
        if (end >= start && end - start >= size) {
            // The address goes in before the recount, which reads it.
            tr.address = uint32_t(start);
            tr.prev = r;
            tr.next = s;
            r->residency[unit].next = &t;
            s->residency[unit].prev = &t;
            countGaps();
            return uint32_t(start);
        }
    }

    if (gapCount >= kDefragmentGaps) {
        defragment();
        logPrintf("DEFRAGMENTING texture cache....\n");
    }
    return kNotPlaced;
}

void TextureCache::placeTexture(TextureImage& t, uint32_t address) {
    TextureResidency& tr = t.residency[unit];
    if (t.memorySize == 0) {
        // The board has no size for it (a shape it cannot hold): nothing to place or send.
        if (firstRefusal(t)) {
            logPrintf("texture %s cannot be held by the board\n", textureSizeText(t.desc).c_str());
        }
        return;
    }
    if (address == kNotPlaced) {
        MemoryBounds m = memoryBounds(unit);
        if (t.memorySize > m.top - m.base) {
            // Evicting everything would not make room: leave the memory as it is.
            if (firstRefusal(t)) {
                logPrintf("texture of %u bytes is larger than texture memory (%u bytes)\n",
                          unsigned(t.memorySize), unsigned(m.top - m.base));
            }
            return;
        }

        // Replace the least recently used texture that is at least as large, and at whose
        // address t would not straddle the boundary; on equal stamps the lowest address.
        TextureImage* victim = nullptr;
        for (TextureImage* q = head; q; q = q->residency[unit].next) {
            uint64_t qa = q->residency[unit].address;
            if (q->memorySize < t.memorySize) continue;
            if (qa < m.boundary && qa + t.memorySize > m.boundary) continue;
            if (!victim || q->residency[unit].lastUse < victim->residency[unit].lastUse) victim = q;
        }

        if (victim) {
            TextureResidency& vr = victim->residency[unit];
            address = vr.address;
            tr.address = address;
            tr.prev = vr.prev;
            tr.next = vr.next;
            if (vr.prev) vr.prev->residency[unit].next = &t;
            if (vr.next) vr.next->residency[unit].prev = &t;
            if (head == victim) head = &t;
            if (tail == victim) tail = &t;
            vr = kNotResident;
            if (t.memorySize != victim->memorySize) countGaps();
        } else {
            // Evict from the bottom until the room below the lowest texture takes t.
            address = uint32_t(m.base);
            tr.address = address;
            bool inserted = false;
            while (head && !inserted) {
                evictTexture(*head);
                if (head && head->residency[unit].address - m.base >= t.memorySize) {
                    tr.prev = nullptr;
                    tr.next = head;
                    head->residency[unit].prev = &t;
                    head = &t;
                    inserted = true;
                }
            }
            if (!inserted) {
                tr.prev = tr.next = nullptr;
                head = tail = &t;
            }
            countGaps();
        }
    }

    tr.address = address;
    tr.resident = 1;
    tr.lastUse = useClock++;
    // A texture the board did not take is not resident: it is never bound.
    if (!rasUploadTexture(unit, address, RAS_LEVELS_ALL, &t.desc)) failedUpload(t);
}

void TextureCache::failedBind(TextureImage& t) {
    if (firstRefusal(t)) {
        logPrintf("texture %s could not be bound; the unit keeps its earlier one\n",
                  textureSizeText(t.desc).c_str());
    }
}

void TextureCache::failedUpload(TextureImage& t) {
    evictTexture(t);
    countGaps();
    if (firstRefusal(t)) {
        logPrintf("texture %s could not be sent to texture memory\n",
                  textureSizeText(t.desc).c_str());
    }
}

void TextureCache::makeResident(TextureImage& t) {
    placeTexture(t, findSpace(t));
}

void TextureCache::uploadTexture(TextureImage& t) {
    const TextureResidency& tr = t.residency[unit];
    if (!tr.resident)
        makeResident(t);
    else if (!rasUploadTexture(unit, tr.address, RAS_LEVELS_ALL, &t.desc))
        failedUpload(t);
}

int TextureCache::bindTexture(TextureImage& t) {
    TextureResidency& tr = t.residency[unit];
    if (tr.resident) {
        if (!rasBindTexture(unit, tr.address, RAS_LEVELS_ALL, &t.desc)) failedBind(t);
        tr.lastUse = useClock++;
        return 0;
    }
    makeResident(t);
    // A texture larger than the whole memory stays out; the unit keeps its old source.
    if (tr.resident && !rasBindTexture(unit, tr.address, RAS_LEVELS_ALL, &t.desc)) failedBind(t);
    return 1;
}

void TextureCache::evictTexture(TextureImage& t) {
    TextureResidency& tr = t.residency[unit];
    if (!tr.resident) return;
    if (tr.prev) tr.prev->residency[unit].next = tr.next;
    if (tr.next) tr.next->residency[unit].prev = tr.prev;
    if (head == &t) head = tr.next;
    if (tail == &t) tail = tr.prev ? tr.prev : head;
    tr = kNotResident;
}

void TextureCache::releaseTexture(TextureImage& t) {
    evictTexture(t);
    countGaps();
    // Clearing the record wipes the other unit's links too; take t out of that unit's
    // list first, or its neighbours would keep pointing at a cleared record.
    for (TextureCache* other : gTextureCaches) {
        if (other && other != this && t.residency[other->unit & 1].resident) {
            other->evictTexture(t);
            other->countGaps();
        }
    }
    std::free(t.desc.texels);
    forgetRefusal(t);
    t.desc = TextureDesc{};
    t.memorySize = 0;
    t.residency[0] = t.residency[1] = TextureResidency{};
}

void TextureCache::defragment() {
    if (gapCount == 0) return;
    MemoryBounds m = memoryBounds(unit);
    uint64_t a = m.base;
    for (TextureImage* t = head; t; t = t->residency[unit].next) {
        if (straddles(a, t->memorySize, m.boundary)) a = m.boundary;
        t->residency[unit].address = uint32_t(a);
        rasUploadTexture(unit, uint32_t(a), RAS_LEVELS_ALL, &t->desc);
        a += t->memorySize;
    }
    countGaps();
}
