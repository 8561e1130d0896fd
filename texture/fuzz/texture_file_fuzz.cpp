// texture_file_fuzz.cpp: libFuzzer entry for texture loading from a file: the file path
// (a regular file opened without blocking), the reader, the size rules, the alpha
// override, the mip chain and the texel conversion, and the alpha-nibble rewrite. The
// input is the file; its last byte also chooses the format, the alpha and the mip chain
// (a picture's reader ignores what follows its pixels, and the data files stay pictures as
// seeds). A loaded texture must have the levels and texels its description says.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/log.h"
#include "texture/image_file.h"
#include "texture/texture_cache.h"
#include "texture/texture_load.h"

namespace {

int gFile = -1;  // the input as a file in memory, opened by its /proc name
char gPath[64];
volatile uint32_t gSink;  // keeps the texel reads from being optimised away

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    logDisableSink(LOG_SINK_FILE);            // no error.txt in the fuzzer's folder
    gTextureCaches[0] = new TextureCache(0);  // on the stand-in's texture memory
    gFile = memfd_create("texture", 0);
    if (gFile < 0) std::abort();
    std::snprintf(gPath, sizeof gPath, "/proc/self/fd/%d", gFile);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t choice = data[size - 1];
    if (ftruncate(gFile, 0) != 0 || pwrite(gFile, data, size, 0) != ssize_t(size)) std::abort();

    ImageBuffer image;
    std::string reason;
    readImageFile(gPath, image, &reason);

    const int formats[] = {RAS_TEXFMT_RGB_565, RAS_TEXFMT_ARGB_4444, RAS_TEXFMT_ALPHA_INTENSITY_88,
                           99};
    const int format = formats[choice & 3];
    const int alpha = (choice & 4) ? -1 : (choice & 0x38) << 2;
    const int mipmap = (choice & 0x40) != 0;
    TextureImage texture;
    if (!loadTexture(gPath, texture.desc, format, alpha, mipmap, &reason)) return 0;
    const TextureDesc& desc = texture.desc;
    if (desc.largestLevel < 0 || desc.largestLevel > 8 || desc.aspect < -3 || desc.aspect > 3 ||
        desc.smallestLevel != (mipmap ? 0 : desc.largestLevel) || !desc.texels) {
        std::abort();
    }
    // Every texel the description counts is there (the address sanitizer sees a short block).
    const uint32_t count = textureTexelCount(desc);
    if (count == 0) std::abort();
    const auto* texels = static_cast<const uint16_t*>(desc.texels);
    uint32_t sum = 0;
    for (uint32_t i = 0; i < count; ++i) sum += texels[i];
    gSink = sum;
    // Sent to the stand-in's memory, rewritten and sent again, and released.
    gTextureCaches[0]->bindTexture(texture);
    if (desc.format == RAS_TEXFMT_ARGB_4444) setAlphaNibble(texture, choice);
    gTextureCaches[0]->releaseTexture(texture);
    return 0;
}
