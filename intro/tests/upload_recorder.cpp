// upload_recorder.cpp: records rasUploadTexture and rasUploadTextureRows calls, then makes them.
#include "intro/tests/upload_recorder.h"

std::vector<RowUpload> gRowUploads;
std::vector<TextureUpload> gTextureUploads;

// The linker sends the intro's calls of the two operations (by their mangled names) here,
// and __real_ names reach the rasteriser's own definitions.
extern "C" {
int __real__Z20rasUploadTextureRowsijiPK11TextureDesciiPKv(int unit, uint32_t address, int level,
                                                           const TextureDesc* desc, int firstRow,
                                                           int lastRow, const void* rows);
int __real__Z16rasUploadTextureijiPK11TextureDesc(int unit, uint32_t address, int levels,
                                                  const TextureDesc* desc);

int __wrap__Z20rasUploadTextureRowsijiPK11TextureDesciiPKv(int unit, uint32_t address, int level,
                                                           const TextureDesc* desc, int firstRow,
                                                           int lastRow, const void* rows) {
    gRowUploads.push_back({unit, address, level, desc, firstRow, lastRow, rows});
    return __real__Z20rasUploadTextureRowsijiPK11TextureDesciiPKv(unit, address, level, desc,
                                                                  firstRow, lastRow, rows);
}

int __wrap__Z16rasUploadTextureijiPK11TextureDesc(int unit, uint32_t address, int levels,
                                                  const TextureDesc* desc) {
    gTextureUploads.push_back({unit, address, desc});
    return __real__Z16rasUploadTextureijiPK11TextureDesc(unit, address, levels, desc);
}
}
