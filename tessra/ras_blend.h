// ras_blend.h: frame-buffer blending, ordered dither and the 5:6:5 pixel format.
#pragma once

#include <array>
#include <cstdint>

#include "tessra/ras_combine.h"
#include "tessra/tessra.h"

namespace tessra {

// 5:6:5 to 8 bits per channel by bit replication (0 -> 0, 31 -> 255, 63 -> 255).
RAS_INLINE uint32_t expand565(uint32_t p) {
    uint32_t r = (p >> 11) & 31, g = (p >> 5) & 63, b = p & 31;
    return pack((r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2), 0);
}

// Ordered dither: a 4 x 4 Bayer matrix, by screen position only. The threshold d adds to
// c x 31 (or x 63) before the division by 255: 7..247 with dither, 127 (plain rounding to
// the nearest level) without. So black stays 0 and white stays 31/63 either way.
constexpr uint8_t kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
RAS_INLINE uint32_t ditherThreshold(int x, int y, int dither) {
    return dither ? kBayer[y & 3][x & 3] * 16u + 7u : 127u;
}
// The same thresholds by (y & 3) x 4 + (x & 3), for the lane-wise spans.
alignas(64) constexpr std::array<int32_t, 16> kDitherThresholds = [] {
    std::array<int32_t, 16> t{};
    for (int i = 0; i < 16; i++) t[i] = kBayer[i / 4][i % 4] * 16 + 7;
    return t;
}();
// floor(v / 255) for 0 <= v < 65535.
RAS_INLINE uint32_t div255(uint32_t v) {
    return (v + 1 + (v >> 8)) >> 8;
}
RAS_INLINE uint16_t pack565(uint32_t c, uint32_t d) {
    uint32_t r = div255(chan(c, 0) * 31 + d);
    uint32_t g = div255(chan(c, 1) * 63 + d);
    uint32_t b = div255(chan(c, 2) * 31 + d);
    return (uint16_t)((r << 11) | (g << 5) | b);
}

RAS_INLINE uint32_t blendFactor(int f, uint32_t src, uint32_t dst, uint32_t srcAlpha, int i) {
    switch (f) {
        case RAS_BLEND_ZERO:
            return 0;
        case RAS_BLEND_ONE:
            return 255;
        case RAS_BLEND_SRC_ALPHA:
            return srcAlpha;
        case RAS_BLEND_ONE_MINUS_SRC_ALPHA:
            return 255 - srcAlpha;
        case RAS_BLEND_DST_COLOR:
            return chan(dst, i);
        case RAS_BLEND_SRC_COLOR:
            return chan(src, i);
        default:
            return 0;
    }
}

// result = src x srcFactor + dst x dstFactor per channel, each product x y / 255 rounded,
// the sum limited to 255.
RAS_INLINE uint32_t blend(int srcFactor, int dstFactor, uint32_t src, uint32_t srcAlpha,
                          uint32_t dst) {
    uint32_t out = 0;
    for (int i = 0; i < 3; i++) {
        uint32_t v = mul255(chan(src, i), blendFactor(srcFactor, src, dst, srcAlpha, i)) +
                     mul255(chan(dst, i), blendFactor(dstFactor, src, dst, srcAlpha, i));
        out |= (v > 255 ? 255 : v) << (8 * i);
    }
    return out;
}

}  // namespace tessra
