// assets_textures.cpp: the base texture (stained glass) and the background (a sunset).
#include <cmath>

#include "tools/assets.h"

namespace {

constexpr int kSide = 256;

// Glass colours: ruby, amber, emerald, cobalt, violet, turquoise, gold, rose.
const Rgb kGlass[] = {{0.78f, 0.08f, 0.12f}, {0.95f, 0.55f, 0.08f}, {0.10f, 0.62f, 0.25f},
                      {0.10f, 0.25f, 0.80f}, {0.50f, 0.15f, 0.70f}, {0.08f, 0.65f, 0.68f},
                      {0.92f, 0.78f, 0.20f}, {0.90f, 0.35f, 0.55f}};

}  // namespace

Picture makeBaseTexture() {
    Picture p(kSide, kSide);
    constexpr int kCells = 8;  // 8 x 8 panes per tile
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            float u = float(x) * kCells / kSide, v = float(y) * kCells / kSide;
            // A gentle warp makes the leading hand-cut rather than straight.
            float wu = 0.18f * tiledFbm(u * 2, v * 2, 2 * kCells, 3, 11);
            float wv = 0.18f * tiledFbm(u * 2, v * 2, 2 * kCells, 3, 12);
            Cellular c = tiledCellular(u + wu, v + wv, kCells, 0.85f, 5);
            float edge = c.f2 - c.f1;  // about twice the distance to the lead line

            uint32_t cell = uint32_t(c.cell);
            Rgb glass = kGlass[hash(cell, 0, 21) % 8];
            glass = scale(glass, 0.8f + 0.3f * hash01(cell, 1, 21));
            // Light through uneven glass: brighter in the middle of a pane, streaks and
            // ripples of its own, and a faint ring pattern from the pane's centre.
            float streak = 0.12f * tiledFbm(u * 4 + 0.3f * v, v * 1.5f, 4 * kCells, 4, 31);
            float ring = 0.05f * std::sin(c.f1 * 38.0f + hash01(cell, 2, 21) * 6.28f);
            float light = 1.05f - 0.45f * c.f1 + streak + ring;
            Rgb pane = scale(glass, light);
            pane = add(pane, scale(Rgb{1, 1, 1}, 0.25f * smoothstep(0.35f, 0.0f, c.f1)));

            // Lead came: dark, with a bright ridge along its middle.
            float lead = smoothstep(0.05f, 0.10f, edge);
            float ridge = 0.22f * smoothstep(0.035f, 0.0f, edge);
            Rgb came = {0.10f + ridge, 0.10f + ridge, 0.11f + ridge};
            Rgb out = mix(came, pane, lead);
            p.at(x, y) = {clamp01(out.r), clamp01(out.g), clamp01(out.b)};
        }
    }
    return p;
}

namespace {

constexpr float kHorizon = 100.0f;
constexpr float kSunX = 128.0f, kSunY = 120.0f, kSunRadius = 13.0f;

// The sky's colour at height t above the horizon (0 at the horizon, 1 at the top).
Rgb skyGradient(float t) {
    struct Stop {
        float t;
        Rgb c;
    };
    static const Stop stops[] = {{0.00f, {1.00f, 0.62f, 0.28f}},
                                 {0.12f, {0.96f, 0.42f, 0.34f}},
                                 {0.30f, {0.58f, 0.26f, 0.46f}},
                                 {0.55f, {0.20f, 0.15f, 0.40f}},
                                 {1.00f, {0.03f, 0.04f, 0.13f}}};
    for (size_t i = 1; i < sizeof stops / sizeof stops[0]; ++i) {
        if (t <= stops[i].t)
            return mix(stops[i - 1].c, stops[i].c,
                       (t - stops[i - 1].t) / (stops[i].t - stops[i - 1].t));
    }
    return stops[4].c;
}

Rgb skyAt(float x, float y, bool withSun = true) {
    float t = clamp01((y - kHorizon) / (kSide - 1 - kHorizon));
    Rgb c = skyGradient(t);
    float dx = x - kSunX, dy = y - kSunY;
    float d = std::sqrt(dx * dx + dy * dy);
    c = add(c, scale(Rgb{1.0f, 0.75f, 0.45f}, 0.55f * std::exp(-d / 28.0f)));

    // Streaks of cloud in the lower sky, lit from below by the sun.
    float band = smoothstep(0.02f, 0.12f, t) * smoothstep(0.55f, 0.30f, t);
    float density = tiledFbm(x / 48.0f, y / 9.0f, 64, 5, 41) * 0.9f + band - 0.55f;
    float cloud = smoothstep(0.0f, 0.35f, density);
    float lit = std::exp(-d / 70.0f);
    Rgb cloudColor = mix(Rgb{0.30f, 0.16f, 0.30f}, Rgb{1.0f, 0.66f, 0.42f}, lit);
    c = mix(c, cloudColor, 0.85f * cloud);

    // Stars where the sky is dark enough.
    float starZone = smoothstep(0.45f, 0.75f, t);
    uint32_t sx = uint32_t(x), sy = uint32_t(y);
    if (hash01(sx, sy, 77) < 0.012f) {
        float bright = 0.4f + 0.6f * hash01(sx, sy, 78);
        c = add(c, scale(Rgb{0.9f, 0.92f, 1.0f}, bright * starZone * (1 - cloud)));
    }

    // The sun's disc, with a soft edge.
    if (!withSun) return c;
    float disc = smoothstep(kSunRadius + 1.0f, kSunRadius - 1.0f, d);
    return mix(c, Rgb{1.0f, 0.96f, 0.82f}, disc);
}

// Height of two mountain ranges at column x; low in the middle, so the sun stays clear.
float farRange(float x) {
    float shape = 0.3f + 0.7f * std::fabs(x - kSunX) / 128.0f;
    return kHorizon + 3 + shape * 24.0f * (0.5f + 0.5f * tiledFbm(x / 40.0f, 0.5f, 64, 4, 51));
}
float nearRange(float x) {
    float shape = 0.2f + 0.8f * std::fabs(x - kSunX) / 128.0f;
    return kHorizon + 1 + shape * 14.0f * (0.5f + 0.5f * tiledFbm(x / 25.0f, 3.5f, 64, 4, 52));
}

}  // namespace

Picture makeBackground() {
    Picture p(kSide, kSide);
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            float fx = float(x), fy = float(y);
            Rgb c;
            if (fy >= kHorizon) {
                c = skyAt(fx, fy);
                if (fy < farRange(fx)) {
                    float haze = (fy - kHorizon) / 30.0f;
                    c = mix(Rgb{0.45f, 0.22f, 0.34f}, Rgb{0.30f, 0.16f, 0.32f}, clamp01(haze));
                }
                if (fy < nearRange(fx)) c = Rgb{0.13f, 0.07f, 0.17f};
            } else {
                // The sea mirrors the sky, darker with depth, broken by waves.
                float depth = (kHorizon - fy) / kHorizon;  // 0 at the horizon, 1 at the bottom
                float wave = tiledFbm(fx / 12.0f, fy * (0.6f + 2.0f * depth) / 3.0f, 64, 3, 61);
                float mirrorY = kHorizon + (kHorizon - fy) * 0.8f + 4 * wave;
                // The sun itself shows only as the glitter path below.
                c = scale(skyAt(fx + 6 * wave * depth, mirrorY, false), 0.55f - 0.35f * depth);
                c = add(c, Rgb{0.02f, 0.04f, 0.08f});
                // The sun's glitter path: broken bright flecks below the sun.
                float width = 8.0f + 30.0f * depth;
                float across = std::fabs(fx - kSunX) / width;
                float glitter =
                    smoothstep(1.0f, 0.2f, across) * smoothstep(0.05f, 0.45f, wave + 0.3f);
                c = add(c, scale(Rgb{1.0f, 0.78f, 0.45f}, 0.7f * glitter * (1.0f - 0.5f * depth)));
                // Horizon shore line: the near range's dark reflection.
                if (kHorizon - fy < 0.4f * (nearRange(fx) - kHorizon))
                    c = mix(c, Rgb{0.10f, 0.06f, 0.14f}, 0.7f);
            }
            p.at(x, y) = {clamp01(c.r), clamp01(c.g), clamp01(c.b)};
        }
    }
    return p;
}
