// procedural.cpp: hashing, tileable noise, cellular patterns, distances and letters.
#include "tools/procedural.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Builds repeatable patterns as functions of position and seed, and measures distances to drawn
// strokes. One integer hash feeds both pattern families: value noise blends hashed cell corners
// and is summed in octaves, while the cellular search hashes a point for each cell. Both wrap cell
// coordinates before hashing, which is what makes them tile. Text distance turns letters into
// polylines and keeps the smallest segment distance. The letter tables, built on first use, are
// the only lasting state.
float clamp01(float v) {
    return std::min(1.0f, std::max(0.0f, v));
}

float mix(float a, float b, float t) {
    return a + (b - a) * t;
}

Rgb mix(Rgb a, Rgb b, float t) {
    return {mix(a.r, b.r, t), mix(a.g, b.g, t), mix(a.b, b.b, t)};
}

Rgb scale(Rgb c, float k) {
    return {c.r * k, c.g * k, c.b * k};
}

Rgb add(Rgb a, Rgb b) {
    return {a.r + b.r, a.g + b.g, a.b + b.b};
}

float smoothstep(float edge0, float edge1, float x) {
    float t = clamp01((x - edge0) / (edge1 - edge0));
    return t * t * (3.0f - 2.0f * t);
}

Rgb hsv(float hue, float saturation, float value) {
    float h = (hue - std::floor(hue)) * 6.0f;
    // Rounding can lift a hue just below zero to a full turn, making h 6; the remainder sends it
    // back to sector 0. Hue 0.25 at full saturation and value gives h 1.5, sector 1 and (0.5, 1,
    // 0).
    int sector = int(h) % 6;
    float f = h - std::floor(h);
    float p = value * (1 - saturation), q = value * (1 - saturation * f),
          t = value * (1 - saturation * (1 - f));
    switch (sector) {
        case 0:
            return {value, t, p};
        case 1:
            return {q, value, p};
        case 2:
            return {p, value, t};
        case 3:
            return {p, q, value};
        case 4:
            return {t, p, value};
        default:
            return {value, p, q};
    }
}

uint32_t hash(uint32_t x, uint32_t y, uint32_t seed) {
    // Two rounds of a 32-bit integer finaliser over the mixed coordinates.
    uint32_t h = x * 0x8DA6B343u ^ y * 0xD8163841u ^ seed * 0xCB1AB31Fu;
    for (int round = 0; round < 2; ++round) {
        h ^= h >> 16;
        h *= 0x7FEB352Du;
        h ^= h >> 15;
        h *= 0x846CA68Bu;
        h ^= h >> 16;
    }
    return h;
}

float hash01(uint32_t x, uint32_t y, uint32_t seed) {
    // The top 24 bits fit a float exactly, so the largest result is 16777215/16777216 and 1 is
    // never reached.
    return float(hash(x, y, seed) >> 8) / 16777216.0f;
}

namespace {

int wrap(int v, int period) {
    // A C++ remainder keeps the dividend's sign, so negatives need the second step: -1 with period
    // 4 gives -1, then 3.
    return ((v % period) + period) % period;
}

float quintic(float t) {
    return t * t * t * (t * (t * 6 - 15) + 10);
}

}  // namespace

float tiledNoise(float x, float y, int period, uint32_t seed) {
    // Floor, unlike a plain cast, keeps cells even below zero: x = -0.25 lies in cell -1 at
    // fraction 0.75.
    int ix = int(std::floor(x)), iy = int(std::floor(y));
    float fx = quintic(x - float(ix)), fy = quintic(y - float(iy));
    auto corner = [&](int cx, int cy) {
        return hash01(uint32_t(wrap(cx, period)), uint32_t(wrap(cy, period)), seed);
    };
    float bottom = mix(corner(ix, iy), corner(ix + 1, iy), fx);
    float top = mix(corner(ix, iy + 1), corner(ix + 1, iy + 1), fx);
    return mix(bottom, top, fy) * 2.0f - 1.0f;
}

float tiledFbm(float x, float y, int period, int octaves, uint32_t seed) {
    float sum = 0, amplitude = 0.5f;
    for (int o = 0; o < octaves; ++o) {
        sum += amplitude * tiledNoise(x, y, period, seed + uint32_t(o) * 101);
        x *= 2;
        y *= 2;
        // Doubling the period along with the coordinates keeps every octave repeating over the
        // same span: with period 4, x = 4 becomes 8 in an octave of period 8.
        period *= 2;
        amplitude *= 0.5f;
    }
    return sum * 2.0f;
}

Cellular tiledCellular(float x, float y, int period, float jitter, uint32_t seed) {
    int ix = int(std::floor(x)), iy = int(std::floor(y));
    Cellular best{1e9f, 1e9f, 0, 0, 0};
    // Two cells each way are searched because, at jitter 1, the own cell's point can be about 1.41
    // away while one two cells over can be little more than 1 away.
    for (int oy = -2; oy <= 2; ++oy) {
        for (int ox = -2; ox <= 2; ++ox) {
            int cx = wrap(ix + ox, period), cy = wrap(iy + oy, period);
            // The hash takes the wrapped cell but the position keeps the unwrapped one, so
            // distances run straight across the seam: with period 4, cell 4 borrows the offset of
            // cell 0 yet sits near 4.5.
            float px = float(ix + ox) + 0.5f + jitter * (hash01(cx, cy, seed) - 0.5f);
            float py = float(iy + oy) + 0.5f + jitter * (hash01(cx, cy, seed + 7) - 0.5f);
            float dx = x - px, dy = y - py;
            float d = std::sqrt(dx * dx + dy * dy);
            if (d < best.f1) {
                best.f2 = best.f1;
                best = Cellular{d, best.f2, cy * period + cx, dx, dy};
            } else if (d < best.f2) {
                best.f2 = d;
            }
        }
    }
    return best;
}

float segmentDistance(float px, float py, float ax, float ay, float bx, float by) {
    float vx = bx - ax, vy = by - ay;
    float wx = px - ax, wy = py - ay;
    float length2 = vx * vx + vy * vy;
    // Clamping holds the closest point within the segment, and a zero-length segment is measured
    // from a. For a (0, 0), b (4, 0) and p (7, 4), t is 1.75 cut to 1, giving 5.
    float t = length2 > 0 ? clamp01((wx * vx + wy * vy) / length2) : 0.0f;
    float dx = wx - t * vx, dy = wy - t * vy;
    return std::sqrt(dx * dx + dy * dy);
}

namespace {

// An arc of an ellipse centred at (cx, cy), radii (rx, ry), from angle a0 to a1 (turns).
Stroke arc(float cx, float cy, float rx, float ry, float a0, float a1, int steps) {
    Stroke s;
    for (int i = 0; i <= steps; ++i) {
        float a = (a0 + (a1 - a0) * float(i) / float(steps)) * 6.2831853f;
        s.push_back(cx + rx * std::cos(a));
        s.push_back(cy + ry * std::sin(a));
    }
    return s;
}

Stroke join(Stroke a, const Stroke& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace

const std::vector<Stroke>& letterStrokes(char letter) {
    static const std::vector<Stroke> kA = {{0.0f, 0.0f, 0.5f, 1.0f, 1.0f, 0.0f},
                                           {0.22f, 0.38f, 0.78f, 0.38f}};
    static const std::vector<Stroke> kE = {{1.0f, 1.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f},
                                           {0.0f, 0.52f, 0.75f, 0.52f}};
    static const std::vector<Stroke> kN = {{0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f, 1.0f}};
    static const std::vector<Stroke> kO = {arc(0.5f, 0.5f, 0.5f, 0.5f, 0.0f, 1.0f, 40)};
    // The bowl runs clockwise from (0.55, 1) to (0.55, 0.5), so it meets the stem's end and the
    // closing line without a gap.
    static const std::vector<Stroke> kR = {
        join(join({0.0f, 0.0f, 0.0f, 1.0f, 0.55f, 1.0f},
                  arc(0.55f, 0.75f, 0.4f, 0.25f, 0.25f, -0.25f, 16)),
             {0.0f, 0.5f}),
        {0.45f, 0.5f, 1.0f, 0.0f}};
    static const std::vector<Stroke> kS = {join(arc(0.5f, 0.75f, 0.45f, 0.25f, 0.05f, 0.75f, 20),
                                                arc(0.5f, 0.25f, 0.45f, 0.25f, 0.25f, -0.45f, 20))};
    static const std::vector<Stroke> kT = {{0.0f, 1.0f, 1.0f, 1.0f}, {0.5f, 1.0f, 0.5f, 0.0f}};
    static const std::vector<Stroke> kV = {{0.0f, 1.0f, 0.5f, 0.0f, 1.0f, 1.0f}};
    static const std::vector<Stroke> kNone;
    switch (letter) {
        case 'A':
            return kA;
        case 'E':
            return kE;
        case 'N':
            return kN;
        case 'O':
            return kO;
        case 'R':
            return kR;
        case 'S':
            return kS;
        case 'T':
            return kT;
        case 'V':
            return kV;
        default:
            return kNone;
    }
}

float textDistance(float px, float py, const char* text, float x, float y, float size) {
    // Stays the answer when no stroke is tested. Letters at least size away sideways are skipped,
    // so only results below size are sure to be exact.
    float best = 1e9f;
    float w = 0.8f * size;
    for (const char* c = text; *c; ++c) {
        // Only letters near the point can be nearest.
        if (px > x - size && px < x + w + size) {
            for (const Stroke& s : letterStrokes(*c)) {
                for (size_t i = 0; i + 3 < s.size(); i += 2) {
                    best = std::min(best, segmentDistance(px, py, x + s[i] * w, y + s[i + 1] * size,
                                                          x + s[i + 2] * w, y + s[i + 3] * size));
                }
            }
        }
        x += w + 0.25f * size;
    }
    return best;
}

float textWidth(const char* text, float size) {
    size_t n = std::strlen(text);
    // Empty text is handled apart because n - 1 would wrap to a huge unsigned value. Three letters
    // at size 1 give 2.4 + 0.5 = 2.9.
    return n ? float(n) * 0.8f * size + float(n - 1) * 0.25f * size : 0.0f;
}
