// recording_ras.h: a test stand-in for the rasteriser's texture-memory operations that
// records every upload and bind, so tests can check what was sent where.
#pragma once

#include <cstdint>
#include <vector>

#include "tessra/tessra.h"

struct RasCall {
    enum Kind { UPLOAD, BIND } kind;
    int unit;
    uint32_t address;
    const TextureDesc* desc;
};

// Each unit's memory spans [base, base + bytes); a texture's size is its texel bytes
// unless overridden. reset() gives 4 MiB from base 0 on both units, no calls, no overrides.
namespace recording_ras {
void reset();
void setMemory(int unit, uint32_t base, uint32_t bytes);
void setSize(const TextureDesc* desc, uint32_t bytes);  // rasTextureSize of this desc
std::vector<RasCall>& calls();
}  // namespace recording_ras
