// ras_standin.h: a stand-in for the rasteriser's texture-memory operations, for tests of
// the code that manages texture memory (compiled with it instead of the board). It
// answers with memories of any base and size and records every upload and bind in the
// call record (ras_recorder.h), so tests can check what was sent where.
#pragma once

#include <cstdint>

#include "test_support/ras_recorder.h"

// Each unit's memory spans [base, base + bytes); a texture's size is its texel bytes
// unless overridden. reset() gives 4 MiB from base 0 on both units, no calls, no overrides.
namespace ras_standin {
void reset();
void setMemory(int unit, uint32_t base, uint32_t bytes);
void setSize(const TextureDesc* desc, uint32_t bytes);  // rasTextureSize of this desc
}  // namespace ras_standin
