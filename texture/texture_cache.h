// texture_cache.h: the system's texture record and the per-unit texture-memory manager.
//
// A texture must lie in a unit's own texture memory before that unit can sample it. The
// rasteriser offers only the memory's bounds, transfers to an address and binds at an
// address; TextureCache decides where each texture lives, sends texels there, binds them
// for drawing, evicts the least recently used texture when memory runs out and packs the
// memory when it has become fragmented. Texels stay in host memory for a texture's whole
// life, so a texture can be evicted and sent again at any time.
//
// One cache per texture unit (gTextureCaches, filled by the display-device layer). Each
// unit's cache is independent: a texture used on both units occupies both memories and
// has one residency entry per unit. Running out of memory is handled by eviction; a texture
// larger than a unit's whole memory, or of a shape the board cannot hold (no size), is
// never placed (the unit keeps its old source) and is reported through the message log
// once for the run; so is one whose upload the board refused, which is then not resident.
#pragma once

#include <cstdint>

#include "tessra/tessra.h"

struct TextureImage;

inline constexpr uint32_t kNotPlaced = 0xFFFFFFFFu;

struct TextureResidency {
    uint32_t address;    // start in the unit's memory; kNotPlaced while not placed
    int32_t resident;    // 1 while the texture occupies memory of this unit
    uint32_t lastUse;    // the cache's useClock at the last placement or bind
    TextureImage* prev;  // resident texture just below in address order, or null
    TextureImage* next;  // resident texture just above, or null
};

struct TextureImage {
    TextureDesc desc;     // first: the record's start is what the rasteriser receives
    uint32_t memorySize;  // bytes in a unit's memory, all levels
    TextureResidency residency[2];

    TextureImage();   // all zero, both addresses kNotPlaced
    ~TextureImage();  // frees nothing: texel blocks are released by releaseTexture
    void reset();     // back to the state of a new record
};

class TextureCache {
  public:
    explicit TextureCache(int unit);
    void reset();  // gapCount, head, tail and useClock to zero

    uint32_t findSpace(TextureImage& t);  // address, or kNotPlaced when there is no room
    void placeTexture(TextureImage& t, uint32_t address);
    void makeResident(TextureImage& t);
    void uploadTexture(TextureImage& t);
    int bindTexture(TextureImage& t);  // 0 if t was resident, 1 if it was placed now
    void evictTexture(TextureImage& t);
    void releaseTexture(TextureImage& t);
    void defragment();

    int32_t unit;
    int32_t gapCount;
    TextureImage* head;
    TextureImage* tail;
    uint32_t useClock;

  private:
    void countGaps();
    void failedUpload(TextureImage& t);  // out of the memory again, said once
    void failedBind(TextureImage& t);    // said once
};

// The bytes of a unit's texture memory that textures may occupy (from base to top): no
// larger texture can ever be placed there.
uint64_t textureMemoryBytes(int unit);

// One cache per texture unit, slot i for unit i; null where the board has no such unit.
// The display-device layer creates and destroys them.
extern TextureCache* gTextureCaches[2];
