// texture_load.cpp: size check, alpha override, mip chain and 16-bit texel conversion.
#include "texture/texture_load.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "base/input_file.h"
#include "base/log.h"
#include "base/quoted.h"
#include "texture/image_file.h"
#include "texture/texture_cache.h"

namespace {

std::string gLastLoadFailure;  // lastLoadFailure

constexpr uint32_t kMaxSide = 256;  // the rasteriser's largest level
// The board holds textures whose longer side is at most 8 times the shorter (aspect -3..3).
constexpr int kMaxAspectLog2 = 3;

bool isPowerOfTwoSide(uint32_t side) {
    return side >= 1 && side <= kMaxSide && (side & (side - 1)) == 0;
}

int log2Side(uint32_t side) {
    int n = 0;
    while ((1u << n) < side) ++n;
    return n;
}

uint32_t channel(uint32_t pixel, int shift) {
    return pixel >> shift & 0xFF;
}

// Level k of the chain from level 0 (w x h): each texel averages its box of 2^sx x 2^sy
// level-0 pixels, per channel, truncating. A 256 x 256 box of 255s sums to 0xFEFF01, so
// 32-bit sums are safe.
void filterLevel(const uint32_t* level0, int w, int h, int lw, int lh, int k, uint32_t* out) {
    int sx = std::min(k, lw), sy = std::min(k, lh);
    int wk = std::max(1, w >> k), hk = std::max(1, h >> k);
    for (int y = 0; y < hk; ++y) {
        for (int x = 0; x < wk; ++x) {
            uint32_t sum[4] = {0, 0, 0, 0};
            for (int by = y << sy; by < (y + 1) << sy; ++by) {
                const uint32_t* row = level0 + size_t(by) * w;
                for (int bx = x << sx; bx < (x + 1) << sx; ++bx) {
                    for (int c = 0; c < 4; ++c) sum[c] += channel(row[bx], 8 * c);
                }
            }
            uint32_t avg = 0;
            for (int c = 0; c < 4; ++c) avg |= (sum[c] >> (sx + sy)) << (8 * c);
            out[size_t(y) * wk + x] = avg;
        }
    }
}

uint16_t convertTexel(uint32_t pixel, int format) {
    uint32_t b = channel(pixel, 0), g = channel(pixel, 8), r = channel(pixel, 16),
             a = channel(pixel, 24);
    switch (format) {
        case RAS_TEXFMT_ARGB_4444:
            return uint16_t((a >> 4) << 12 | (r >> 4) << 8 | (g >> 4) << 4 | (b >> 4));
        case RAS_TEXFMT_ALPHA_INTENSITY_88:
            return uint16_t(a << 8 | r);
        default:
            return uint16_t((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
    }
}

}  // namespace

int loadTexture(const char* path, TextureDesc& desc, int format, int alpha, int mipmap,
                std::string* reason) {
    ImageBuffer image;
    if (!readImageFile(path, image, reason)) return 0;
    if (!isPowerOfTwoSide(image.width) || !isPowerOfTwoSide(image.height)) {
        logPrintf("can't handle this texture (%dx%d)\n", int(image.width), int(image.height));
        if (reason) {
            *reason = "size " + std::to_string(image.width) + "x" + std::to_string(image.height) +
                      " not supported";
        }
        return 0;
    }
    int w = int(image.width), h = int(image.height);
    int lw = log2Side(image.width), lh = log2Side(image.height);
    if (std::abs(lw - lh) > kMaxAspectLog2) {
        logPrintf("can't handle this texture (%dx%d)\n", w, h);
        if (reason) {
            *reason = "size " + std::to_string(w) + "x" + std::to_string(h) +
                      " not supported (the longer side may be at most 8 times the shorter)";
        }
        return 0;
    }
    int largest = std::max(lw, lh);
    int extra = mipmap ? largest : 0;
    if (format != RAS_TEXFMT_ARGB_4444 && format != RAS_TEXFMT_ALPHA_INTENSITY_88)
        format = RAS_TEXFMT_RGB_565;

    size_t count = size_t(w) * h;
    if (alpha >= 0) {
        uint32_t a = uint32_t(alpha & 0xFF) << 24;
        for (size_t i = 0; i < count; ++i) image.pixels[i] = (image.pixels[i] & 0x00FFFFFF) | a;
    }

    size_t total = 0;
    for (int k = 0; k <= extra; ++k) total += size_t(std::max(1, w >> k)) * std::max(1, h >> k);
    std::unique_ptr<uint32_t[]> work(new (std::nothrow) uint32_t[total]);
    auto* texels = static_cast<uint16_t*>(std::malloc(total * sizeof(uint16_t)));
    if (!work || !texels) {
        std::free(texels);
        if (reason) *reason = "not enough memory";
        return 0;
    }

    std::copy(image.pixels.get(), image.pixels.get() + count, work.get());
    uint32_t* level = work.get() + count;
    for (int k = 1; k <= extra; ++k) {
        filterLevel(work.get(), w, h, lw, lh, k, level);
        level += size_t(std::max(1, w >> k)) * std::max(1, h >> k);
    }
    for (size_t i = 0; i < total; ++i) texels[i] = convertTexel(work[i], format);

    desc.smallestLevel = largest - extra;
    desc.largestLevel = largest;
    desc.aspect = lw - lh;
    desc.format = format;
    desc.texels = texels;
    return 1;
}

namespace {

std::string absolute(const std::string& path) {
    if (path.empty() || path[0] == '/') return path;
    char here[4096];
    return getcwd(here, sizeof here) ? std::string(here) + "/" + path : path;
}

// Where data/ was looked for, said once a run: every failing data file has the same answer.
void explainDataSearch() {
    static bool said = false;
    if (said) return;
    said = true;
    std::string folders;
    const std::vector<std::string> candidates = dataFolderCandidates();
    for (size_t i = 0; i < candidates.size(); ++i) {
        folders += i == 0 ? "" : i + 1 == candidates.size() ? " and " : ", ";
        folders += candidates[i];
    }
    if (gDataFolder.empty()) {
        std::fprintf(stderr,
                     "orvan: data/ is looked for in %s; none of them holds data/bump0.dat\n"
                     "orvan: hint: run orvan from the folder that holds data/ (the build "
                     "folder), or install it (cmake --install)\n",
                     folders.c_str());
    } else {
        std::fprintf(stderr,
                     "orvan: data/ is taken from %s (looked for in %s)\n"
                     "orvan: hint: the data files are made by the build: build again, or "
                     "install again, to restore them\n",
                     gDataFolder.c_str(), folders.c_str());
    }
}

}  // namespace

const std::string& lastLoadFailure() {
    return gLastLoadFailure;
}

void reportLoadFailure(const char* path, const std::string& reason) {
    const std::string hostPath = inputFileHostPath(path);
    gLastLoadFailure = quoteFileName(absolute(hostPath)) + ": " + reason;
    std::fprintf(stderr, "orvan: cannot load %s\n", gLastLoadFailure.c_str());
    if (isDataName(path)) {
        explainDataSearch();
    } else {
        if (hostPath.empty() || hostPath[0] != '/') {
            std::fprintf(stderr, "orvan: -tex and -bg paths are read from the working folder\n");
        }
        std::fprintf(
            stderr,
            "orvan: hint: -tex and -bg take a TGA picture (colour-mapped, grey or true "
            "colour) whose sides are powers of two from 1 to 256, the longer at most 8 times "
            "the shorter\n");
    }
}

std::string textureSizeText(const TextureDesc& desc) {
    // Level 0's sides: the longer one is 2^largestLevel, aspect says by how much.
    const int longer = 1 << desc.largestLevel;
    const int shorter = longer >> std::abs(desc.aspect);
    return std::to_string(desc.aspect >= 0 ? longer : shorter) + "x" +
           std::to_string(desc.aspect >= 0 ? shorter : longer);
}

uint32_t textureTexelCount(const TextureDesc& desc) {
    // Level 0 is 2^largestLevel on its longer side; aspect says how much shorter the other is.
    int lw = desc.aspect >= 0 ? desc.largestLevel : desc.largestLevel + desc.aspect;
    int lh = desc.aspect >= 0 ? desc.largestLevel - desc.aspect : desc.largestLevel;
    // Level 8 (256 texels) is the largest the rasteriser has.
    if (lw < 0 || lh < 0 || desc.largestLevel > 8 || desc.smallestLevel < 0 ||
        desc.smallestLevel > desc.largestLevel)
        return 0;
    uint32_t total = 0;
    for (int k = 0; k <= desc.largestLevel - desc.smallestLevel; ++k)
        total += uint32_t(std::max(1, (1 << lw) >> k)) * uint32_t(std::max(1, (1 << lh) >> k));
    return total;
}

void setAlphaNibble(TextureImage& texture, int value) {
    // Only 16-bit texels have an alpha nibble at bits 12-15; the 8-bit alpha format's
    // block is half as long and is left alone.
    if (texture.desc.format == RAS_TEXFMT_ALPHA_8 || !texture.desc.texels) return;
    auto* texels = static_cast<uint16_t*>(texture.desc.texels);
    uint16_t nibble = uint16_t((value & 0xF0) << 8);
    uint32_t count = textureTexelCount(texture.desc);
    for (uint32_t i = 0; i < count; ++i) texels[i] = uint16_t((texels[i] & 0x0FFF) | nibble);
    // The device layer creates one cache per unit the board has, so the filled slots are
    // exactly units 0 .. getNumTmus() - 1.
    for (TextureCache* cache : gTextureCaches) {
        if (cache) cache->uploadTexture(texture);
    }
}

void freeTexels(TextureDesc& desc) {
    std::free(desc.texels);
    desc.texels = nullptr;
}
