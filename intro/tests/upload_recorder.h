// upload_recorder.h: a record of the texture transfers the intro makes.
//
// The test programs are linked with the rasteriser's two upload operations wrapped
// (-Wl,--wrap), so every call the intro makes is recorded here and then passed on to the
// rasteriser unchanged.
#pragma once

#include <cstdint>
#include <vector>

#include "tessra/tessra.h"

struct RowUpload {
    int unit;
    uint32_t address;
    int level;
    const TextureDesc* desc;
    int firstRow;
    int lastRow;
    const void* rows;
};

struct TextureUpload {
    int unit;
    uint32_t address;
    const TextureDesc* desc;
};

extern std::vector<RowUpload> gRowUploads;
extern std::vector<TextureUpload> gTextureUploads;

inline void clearUploads() {
    gRowUploads.clear();
    gTextureUploads.clear();
}
