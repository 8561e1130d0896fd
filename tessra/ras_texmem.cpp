// ras_texmem.cpp: per-unit texture memory: sizes, uploads, partial row uploads and binds.
#include <cmath>
#include <cstring>

#include "tessra/ras_internal.h"
#include "tessra/ras_texture.h"
#include "tessra/tessra.h"

namespace tessra {

// Checks, places and copies textures in each unit's memory, and turns a unit's binding into the
// TexView that the samplers read. The upload and bind calls share one path: validDesc vets the
// description, chainBytes sizes it and fits checks the range before anything is written. Uploads
// then flush queued drawing and copy texels, while a bind only records address and layout in
// gBoard.state. Later resolveTexture derives pointers and level offsets from that record. The
// expansion tables serve fetchTexel's 16-bit formats and must be filled by textureTablesInit
// before such texels are sampled.
uint32_t gExpand565[65536];
uint32_t gExpand4444[65536];
uint32_t gExpand88[65536];

void textureTablesInit() {
    // The counter is 32 bits wide because a 16-bit one would wrap before reaching 65536 and loop
    // forever.
    for (uint32_t v = 0; v < 65536; v++) {
        uint32_t r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
        gExpand565[v] = ((r << 3) | (r >> 2)) | (((g << 2) | (g >> 4)) << 8) |
                        (((b << 3) | (b >> 2)) << 16) | 0xFF000000u;
        uint32_t a4 = (v >> 12) & 15, r4 = (v >> 8) & 15, g4 = (v >> 4) & 15, b4 = v & 15;
        gExpand4444[v] = (r4 * 17) | ((g4 * 17) << 8) | ((b4 * 17) << 16) | ((a4 * 17) << 24);
        uint32_t i = v & 0xFF, a = v >> 8;
        gExpand88[v] = i | (i << 8) | (i << 16) | (a << 24);
    }
}

// The 0 for an unknown format doubles as the invalid mark that validDesc tests.
int bytesPerTexel(int format) {
    switch (format) {
        case RAS_TEXFMT_ALPHA_8:
            return 1;
        case RAS_TEXFMT_RGB_565:
        case RAS_TEXFMT_ARGB_4444:
        case RAS_TEXFMT_ALPHA_INTENSITY_88:
            return 2;
        default:
            return 0;
    }
}

// Width and height (as log2) of a level; returns the texel count.
int levelSize(int level, int aspect, int* lw, int* lh) {
    int w = level, h = level;
    // Aspect shortens one side, which stops at one texel: level 8 with aspect 2 gives 256 x 64,
    // level 1 with aspect 3 gives 2 x 1.
    if (aspect > 0) h = level - aspect < 0 ? 0 : level - aspect;
    if (aspect < 0) w = level + aspect < 0 ? 0 : level + aspect;
    *lw = w;
    *lh = h;
    return 1 << (w + h);
}

namespace {

// These limits keep the shifts in levelSize small and a chain at nine levels or fewer, so the
// 32-bit sums of chainBytes cannot overflow: a full square 16-bit chain is 87381 texels, 174762
// bytes.
bool validDesc(int smallest, int largest, int aspect, int format) {
    return smallest >= 0 && largest <= 8 && smallest <= largest && aspect >= -3 && aspect <= 3 &&
           bytesPerTexel(format) != 0;
}

// Bytes of all levels from largest down to smallest, exactly (texels are read with
// unaligned loads, so a texture may start at any byte).
uint32_t chainBytes(int smallest, int largest, int aspect, int format) {
    uint32_t total = 0;
    for (int l = largest; l >= smallest; l--) {
        int lw, lh;
        total += (uint32_t)levelSize(l, aspect, &lw, &lh) * (uint32_t)bytesPerTexel(format);
    }
    return total;
}

bool unitOk(int unit) {
    return unit >= 0 && unit < gBoard.numUnits;
}

bool fits(int unit, uint32_t address, uint32_t bytes) {
    // Summed in 64 bits: near the top of the 32-bit range the end would wrap to a small number and
    // pass the test.
    uint64_t end = (uint64_t)address + bytes;
    return gBoard.initialised && unitOk(unit) && end <= gBoard.texMemBytes;
}

}  // namespace

// Resolves a unit's binding into the pixel stages' view. 0 when nothing (valid) is bound.
int resolveTexture(int unit, const UnitState& us, TexView& v) {
    // The binding is validated anew from us, and v stays untouched unless every check passes.
    if (!us.bound || !unitOk(unit)) return 0;
    if (!validDesc(us.smallestLevel, us.largestLevel, us.aspect, us.format)) return 0;
    uint32_t bytes = chainBytes(us.smallestLevel, us.largestLevel, us.aspect, us.format);
    if (!fits(unit, us.address, bytes)) return 0;
    v.memory = gBoard.texMem[unit].data() + us.address;
    v.format = us.format;
    v.numLevels = us.largestLevel - us.smallestLevel + 1;
    v.largest = us.largestLevel;
    uint32_t offset = 0;
    int bpp = bytesPerTexel(us.format);
    // View level 0 is the largest, matching the storage order. A square 5:6:5 texture with largest
    // level 3 gets offsets 0, 128, 160 and 168.
    for (int i = 0; i < v.numLevels; i++) {
        LevelInfo& l = v.level[i];
        int n = levelSize(us.largestLevel - i, us.aspect, &l.lw, &l.lh);
        l.offset = offset;
        offset += (uint32_t)(n * bpp);
    }
    for (int i = 0; i < 16; i++)
        v.levelOffsets[i] = i < v.numLevels ? (int32_t)v.level[i].offset : 0;
    v.filterMin = us.minFilter;
    v.filterMag = us.magFilter;
    v.wrapS = us.wrapS;
    v.wrapT = us.wrapT;
    v.mipmap = us.mipMode == RAS_MIPMAP_NEAREST && v.numLevels > 1;
    // This is 4^(bias + 0.5), the factor mipIndex applies to rho squared, which spares a square
    // root per pixel. With bias 0 it is 2: rho = 2 gives 4 x 2 = 8, whose log2 of 3 selects level
    // 1.
    v.lodScale = std::exp2(2.0f * (us.lodBias + 0.5f));
    return 1;
}

}  // namespace tessra

using namespace tessra;

namespace {
RasTextureHook gTextureHook;
}  // namespace

void rasSetTextureHook(RasTextureHook hook) {
    gTextureHook = hook;
}

uint32_t rasTextureMemoryBase(int unit) {
    (void)unit;
    return 0;
}

uint32_t rasTextureMemoryLimit(int unit) {
    if (!gBoard.initialised || !unitOk(unit)) return 0;
    // The 1 x 1 texture takes 2 bytes, so 4194304 bytes of memory give 4194302.
    return gBoard.texMemBytes - chainBytes(0, 0, 0, RAS_TEXFMT_RGB_565);
}

uint32_t rasMipChainSize(int smallestLevel, int largestLevel, int aspect, int format) {
    if (!validDesc(smallestLevel, largestLevel, aspect, format)) return 0;
    return chainBytes(smallestLevel, largestLevel, aspect, format);
}

// The board keeps all levels of a texture together: the even and odd selections are
// accepted and treated like all levels.
uint32_t rasTextureSize(int levels, const TextureDesc* d) {
    (void)levels;
    if (!d) return 0;
    return rasMipChainSize(d->smallestLevel, d->largestLevel, d->aspect, d->format);
}

int rasUploadTexture(int unit, uint32_t address, int levels, const TextureDesc* d) {
    // Called ahead of the checks, so the hook also sees calls that fail, and d may be null there.
    if (gTextureHook) gTextureHook({RAS_TEXTURE_UPLOAD, unit, address, levels, d, 0, 0, nullptr});
    if (!d || !d->texels) return 0;
    if (!validDesc(d->smallestLevel, d->largestLevel, d->aspect, d->format)) return 0;
    uint32_t bytes = chainBytes(d->smallestLevel, d->largestLevel, d->aspect, d->format);
    if (!fits(unit, address, bytes)) return 0;
    batchFlush();  // draws queued before this upload read the old texels
    std::memcpy(gBoard.texMem[unit].data() + address, d->texels, bytes);
    return 1;
}

int rasUploadTextureRows(int unit, uint32_t address, int level, const TextureDesc* d, int firstRow,
                         int lastRow, const void* rows) {
    if (gTextureHook) {
        gTextureHook({RAS_TEXTURE_UPLOAD_ROWS, unit, address, level, d, firstRow, lastRow, rows});
    }
    if (!d || !rows) return 0;
    if (!validDesc(d->smallestLevel, d->largestLevel, d->aspect, d->format)) return 0;
    if (level < d->smallestLevel || level > d->largestLevel) return 0;
    int lw, lh;
    int bpp = bytesPerTexel(d->format);
    uint32_t offset = 0;
    // Skips the larger levels stored before this one; nothing is skipped when level is the
    // largest.
    for (int l = d->largestLevel; l > level; l--)
        offset += (uint32_t)levelSize(l, d->aspect, &lw, &lh) * (uint32_t)bpp;
    // Called again for its outputs alone: the loop leaves lw and lh at the size of another level,
    // or unset if it did not run.
    levelSize(level, d->aspect, &lw, &lh);
    if (firstRow < 0 || lastRow < firstRow || lastRow >= (1 << lh)) return 0;
    uint32_t rowBytes = (uint32_t)bpp << lw;
    // For level 2 of a square 5:6:5 texture with largest level 3, row 1 starts at address + 128 +
    // 8.
    uint64_t start = (uint64_t)address + offset + (uint64_t)firstRow * rowBytes;
    uint32_t bytes = (uint32_t)(lastRow - firstRow + 1) * rowBytes;
    // The 32-bit test comes before the cast, which would otherwise wrap start to a low address.
    // Only the rows written have to fit, not the whole texture.
    if (start > 0xFFFFFFFFull || !fits(unit, (uint32_t)start, bytes)) return 0;
    batchFlush();
    std::memcpy(gBoard.texMem[unit].data() + start, rows, bytes);
    return 1;
}

int rasBindTexture(int unit, uint32_t address, int levels, const TextureDesc* d) {
    if (gTextureHook) gTextureHook({RAS_TEXTURE_BIND, unit, address, levels, d, 0, 0, nullptr});
    if (!d || !validDesc(d->smallestLevel, d->largestLevel, d->aspect, d->format)) return 0;
    uint32_t bytes = chainBytes(d->smallestLevel, d->largestLevel, d->aspect, d->format);
    if (!fits(unit, address, bytes)) return 0;
    // Filters, wrap modes and mip settings of the unit stay as they were; d's texels pointer is
    // not needed, since drawing reads the unit's memory.
    UnitState& u = gBoard.state.unit[unit];
    u.bound = 1;
    u.address = address;
    u.smallestLevel = d->smallestLevel;
    u.largestLevel = d->largestLevel;
    u.aspect = d->aspect;
    u.format = d->format;
    // No flush is needed as no texels change; the flag marks the draw state as changed for the
    // primitives that follow.
    gBoard.stateDirty = 1;
    return 1;
}
