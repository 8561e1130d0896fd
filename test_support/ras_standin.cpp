// ras_standin.cpp: the stand-in for the rasteriser's texture-memory operations.
#include "test_support/ras_standin.h"

#include <algorithm>
#include <map>

namespace {

struct Memory {
    uint32_t base;
    uint32_t bytes;
};
Memory gMemory[2] = {{0, 4u << 20}, {0, 4u << 20}};
// Keyed by the descriptor's address, not its contents: a copy does not share the override, and an
// entry stays until reset().
std::map<const TextureDesc*, uint32_t> gSizes;

uint32_t bytesPerTexel(int format) {
    return format == RAS_TEXFMT_ALPHA_8 ? 1 : 2;
}

// Texels of the levels named smallest..largest of a texture whose level 0 has the given
// larger side (2^largest) and aspect.
uint32_t chainTexels(int smallest, int largest, int aspect) {
    // A positive aspect shortens the height, a negative one the width: largest 8 with aspect 2
    // gives 256 x 64, with -2 64 x 256.
    int lw = aspect >= 0 ? largest : largest + aspect;
    int lh = aspect >= 0 ? largest - aspect : largest;
    uint32_t total = 0;
    // Both end levels count; a side shifted down to 0 is held at 1, so 256 x 64 gives 2 x 1 at k =
    // 7.
    for (int k = 0; k <= largest - smallest; ++k)
        total += uint32_t(std::max(1, (1 << lw) >> k)) * uint32_t(std::max(1, (1 << lh) >> k));
    return total;
}

}  // namespace

namespace ras_standin {

void reset() {
    gMemory[0] = gMemory[1] = {0, 4u << 20};
    gSizes.clear();
    ras_recorder::clear();
}

void setMemory(int unit, uint32_t base, uint32_t bytes) {
    gMemory[unit] = {base, bytes};
}

void setSize(const TextureDesc* desc, uint32_t bytes) {
    gSizes[desc] = bytes;
}

}  // namespace ras_standin

uint32_t rasTextureMemoryBase(int unit) {
    return gMemory[unit].base;
}

uint32_t rasTextureMemoryLimit(int unit) {
    // The last address where one 16-bit texel still fits: after reset(), 4194304 - 2 = 4194302.
    return gMemory[unit].base + gMemory[unit].bytes - rasMipChainSize(0, 0, 0, RAS_TEXFMT_RGB_565);
}

uint32_t rasMipChainSize(int smallestLevel, int largestLevel, int aspect, int format) {
    return chainTexels(smallestLevel, largestLevel, aspect) * bytesPerTexel(format);
}

uint32_t rasTextureSize(int, const TextureDesc* desc) {
    auto found = gSizes.find(desc);
    // An override wins before any field of desc is read.
    if (found != gSizes.end()) return found->second;
    return rasMipChainSize(desc->smallestLevel, desc->largestLevel, desc->aspect, desc->format);
}

int rasUploadTexture(int unit, uint32_t address, int levels, const TextureDesc* desc) {
    // The record keeps the pointer, not a copy, so desc must outlive any test code that reads
    // through it.
    ras_recorder::record({RasCall::UPLOAD, unit, address, desc, levels});
    return 1;
}

int rasBindTexture(int unit, uint32_t address, int levels, const TextureDesc* desc) {
    ras_recorder::record({RasCall::BIND, unit, address, desc, levels});
    return 1;
}
