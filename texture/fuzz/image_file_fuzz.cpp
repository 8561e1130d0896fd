// image_file_fuzz.cpp: libFuzzer entry for the image-file reader. Any byte string must
// give 0 or a well-formed image, never a read or write out of bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "texture/image_file.h"

static volatile uint32_t gSink;  // keeps the pixel reads from being optimised away

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ImageBuffer image;
    if (readImageData(data, size, image)) {
        // Touch every pixel, so that a short array shows up under the address sanitizer.
        uint64_t count = uint64_t{image.width} * image.height;
        uint32_t sum = 0;
        for (uint64_t i = 0; i < count; ++i) sum += image.pixels[i];
        if (count > kMaxImagePixels) std::abort();
        gSink = sum;
    }
    return 0;
}
