// assets_heights.cpp: the six bump maps (bricks, riveted plates, waves, hexagonal scales,
// ridged stone, raised lettering) and the intro's relief.
#include <algorithm>
#include <cmath>

#include "tools/assets.h"

namespace {

constexpr int kSide = 256;
constexpr float kTwoPi = 6.2831853f;

// Stretches a map's values to the full 0..1 range.
void normalise(HeightMap& map) {
    auto [lo, hi] = std::minmax_element(map.values.begin(), map.values.end());
    float low = *lo, range = *hi - *lo;
    for (float& v : map.values) v = range > 0 ? (v - low) / range : 0.0f;
}

// The smallest of f at the point and its copies one tile away, for shapes that cross
// the tile's edges.
template <typename F>
float wrapped(float x, float y, float period, F f) {
    float best = 1e9f;
    for (float oy : {-period, 0.0f, period})
        for (float ox : {-period, 0.0f, period}) best = std::min(best, f(x + ox, y + oy));
    return best;
}

}  // namespace

HeightMap makeBricks() {
    // Running bond, 64 x 32 bricks with bevelled, slightly chipped edges in rough mortar.
    HeightMap map(kSide, kSide);
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            int row = y / 32;
            int bx = (x + (row % 2) * 32) % 64, by = y % 32;
            int brick = row * 4 + (x + (row % 2) * 32) % kSide / 64;
            float edge = float(std::min(std::min(bx, 63 - bx), std::min(by, 31 - by)));
            float fx = float(x) / 32.0f, fy = float(y) / 32.0f;
            edge += 1.6f * tiledFbm(fx * 2, fy * 2, 16, 3, 101);  // chips
            float face = 0.80f + 0.10f * (hash01(uint32_t(brick), 0, 102) - 0.5f) +
                         0.05f * tiledFbm(fx * 4, fy * 4, 32, 3, 103);
            float mortar = 0.12f + 0.05f * tiledFbm(fx * 8, fy * 8, 64, 2, 104);
            map.at(x, y) = mix(mortar, face, smoothstep(1.5f, 5.5f, edge));
        }
    }
    return map;
}

HeightMap makeRivetedPlates() {
    // Four 128 x 128 plates per tile: grooved seams, a raised X brace on each plate and
    // a rivet every 16 pixels round its edge.
    HeightMap map(kSide, kSide);
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            int px = x % 128, py = y % 128;
            float edge = float(std::min(std::min(px, 127 - px), std::min(py, 127 - py)));
            float h = mix(0.12f, 0.45f, smoothstep(1.0f, 4.0f, edge));

            // The brace: two diagonals, stopping short of the rivet rows.
            float cx = float(px) - 63.5f, cy = float(py) - 63.5f;
            float diag = std::min(std::fabs(cx - cy), std::fabs(cx + cy)) / 1.41421f;
            float inside = smoothstep(20.0f, 24.0f, edge);
            h += 0.18f * inside * smoothstep(7.0f, 4.0f, diag);

            // Rivets 8 pixels in from the edge: hemispheres of radius 5.
            int rx = (px / 16) * 16 + 8, ry = (py / 16) * 16 + 8;
            bool onEdgeRow = ry == 8 || ry == 120 || rx == 8 || rx == 120;
            if (onEdgeRow) {
                float dx = float(px) - float(rx), dy = float(py) - float(ry);
                float d2 = (dx * dx + dy * dy) / 25.0f;
                if (d2 < 1.0f) h = std::max(h, 0.45f + 0.5f * std::sqrt(1.0f - d2));
            }
            map.at(x, y) = h;
        }
    }
    return map;
}

HeightMap makeWaves() {
    // Crossing swells with sharp crests and ripples on top, bent a little by noise; every
    // wave vector is a whole number of cycles per tile, so the pattern repeats.
    struct Wave {
        int kx, ky;
        float amplitude, phase;
    };
    const Wave waves[] = {{7, 3, 1.0f, 0.0f},    {-4, 9, 0.7f, 1.3f},  {10, -5, 0.45f, 2.1f},
                          {2, 13, 0.3f, 0.7f},   {-15, 7, 0.2f, 4.0f}, {19, 11, 0.1f, 0.4f},
                          {-23, -9, 0.08f, 5.0f}};
    HeightMap map(kSide, kSide);
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            float u = float(x) / 32.0f, v = float(y) / 32.0f;
            float bend = 0.6f * tiledFbm(u, v, 8, 3, 201);
            float h = 0;
            for (const Wave& w : waves) {
                float phase = kTwoPi * float(w.kx * x + w.ky * y) / kSide + w.phase + bend;
                // Sharp crests, broad troughs.
                float s = 0.5f * (std::sin(phase) + 1.0f);
                h += w.amplitude * s * s * s;
            }
            map.at(x, y) = h;
        }
    }
    normalise(map);
    return map;
}

HeightMap makeHexScales() {
    // Domed hexagonal scales, 9 across and 10 rows per tile (odd rows shifted half a
    // scale), separated by grooves; each scale leans a little and has its own height.
    constexpr int kColumns = 9, kRows = 10;
    const float sx = float(kSide) / kColumns, sy = float(kSide) / kRows;
    HeightMap map(kSide, kSide);
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            float best = 1e9f, second = 1e9f, bdx = 0, bdy = 0;
            int bestId = 0;
            int row0 = int(float(y) / sy);
            for (int j = row0 - 1; j <= row0 + 1; ++j) {
                int col0 = int(float(x) / sx);
                for (int i = col0 - 2; i <= col0 + 2; ++i) {
                    float cx = (float(i) + 0.5f * float(((j % 2) + 2) % 2)) * sx;
                    float cy = float(j) * sy;
                    float dx = float(x) - cx, dy = float(y) - cy;
                    float d = std::sqrt(dx * dx + dy * dy);
                    int id = ((j % kRows + kRows) % kRows) * kColumns +
                             (i % kColumns + kColumns) % kColumns;
                    if (d < best) {
                        second = best;
                        best = d;
                        bestId = id;
                        bdx = dx;
                        bdy = dy;
                    } else if (d < second) {
                        second = d;
                    }
                }
            }
            float edge = 0.5f * (second - best);  // distance to the scale's border
            float radius = 0.5f * sy;
            float dome = 1.0f - std::min(1.0f, (bdx * bdx + bdy * bdy) / (radius * radius * 1.6f));
            float lean = -0.12f * bdy / radius;  // lower edge raised, like overlapping scales
            float own = 0.08f * (hash01(uint32_t(bestId), 0, 301) - 0.5f);
            float h = 0.35f + 0.45f * dome + lean + own;
            map.at(x, y) = mix(0.05f, h, smoothstep(0.5f, 3.5f, edge));
        }
    }
    normalise(map);
    return map;
}

HeightMap makeRidges() {
    // Weathered stone: rolling noise with sharp ridges where the noise crosses zero.
    HeightMap map(kSide, kSide);
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            float u = float(x) / 32.0f, v = float(y) / 32.0f;
            float ridges = 0, amplitude = 0.6f;
            int period = 8;
            for (int o = 0; o < 4; ++o) {
                float n = 1.0f - std::fabs(tiledNoise(u, v, period, 401 + uint32_t(o)));
                ridges += amplitude * n * n;
                u *= 2;
                v *= 2;
                period *= 2;
                amplitude *= 0.5f;
            }
            float rolling = tiledFbm(float(x) / 64.0f, float(y) / 64.0f, 4, 5, 411);
            map.at(x, y) = ridges + 0.5f * rolling;
        }
    }
    normalise(map);
    return map;
}

HeightMap makeLettering() {
    // Four lines of raised, rounded "ORVAN" with ruled lines between them; every second
    // line shifted by half a tile. The letters cross the tile's edge and wrap.
    constexpr float kSize = 36.0f, kStroke = 4.5f;
    const char* word = "ORVAN";
    float width = textWidth(word, kSize);
    HeightMap map(kSide, kSide);
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            float fx = float(x), fy = float(y);
            float d = wrapped(fx, fy, float(kSide), [&](float px, float py) {
                float best = 1e9f;
                for (int line = 0; line < 4; ++line) {
                    float baseline = 14.0f + 64.0f * float(line);
                    float start = (kSide - width) * 0.5f + (line % 2) * 128.0f;
                    best = std::min(best, textDistance(px, py, word, start, baseline, kSize));
                }
                return best;
            });
            float h = 0.15f;
            if (d < kStroke) h = 0.15f + 0.75f * std::sqrt(1.0f - (d / kStroke) * (d / kStroke));
            // A ruled line between the text lines.
            float rule = std::fabs(float(y % 64) - 59.5f);
            h = std::max(h, 0.15f + 0.3f * smoothstep(2.5f, 1.0f, rule));
            map.at(x, y) = h;
        }
    }
    return map;
}

HeightMap makeIntroRelief() {
    constexpr int kPicture = 512;
    HeightMap map(kPicture, kPicture);
    const float cx = 256.0f, cy = 290.0f;  // the medallion's centre
    const char* word = "ORVAN";
    constexpr float kLetters = 52.0f;
    float wordStart = (kPicture - textWidth(word, kLetters)) * 0.5f;
    for (int y = 0; y < kPicture; ++y) {
        for (int x = 0; x < kPicture; ++x) {
            float fx = float(x) + 0.5f, fy = float(y) + 0.5f;
            // Smooth stone, so that the engraving pen's groove reads clearly.
            float h = 0.42f + 0.025f * tiledFbm(fx / 32.0f, fy / 32.0f, 16, 4, 501);

            // Frame: a bevelled raised band with a groove along its middle.
            float edge = std::min(std::min(fx, kPicture - fx), std::min(fy, kPicture - fy));
            float frame = smoothstep(2.0f, 7.0f, edge) * smoothstep(30.0f, 24.0f, edge);
            float groove = smoothstep(2.5f, 0.5f, std::fabs(edge - 16.0f));
            h += frame * (0.33f - 0.15f * groove);

            // Studs in the frame's corners.
            for (float sx : {16.0f, kPicture - 16.0f})
                for (float sy : {16.0f, kPicture - 16.0f}) {
                    float d2 = ((fx - sx) * (fx - sx) + (fy - sy) * (fy - sy)) / 100.0f;
                    if (d2 < 1.0f) h = std::max(h, 0.75f + 0.2f * std::sqrt(1.0f - d2));
                }

            // The medallion: a rounded ring, a sixteen-point star and a boss.
            float dx = fx - cx, dy = fy - cy;
            float r = std::sqrt(dx * dx + dy * dy);
            float ringR = std::fabs(r - 160.0f) / 10.0f;
            if (ringR < 1.0f) h = std::max(h, 0.42f + 0.38f * std::sqrt(1.0f - ringR * ringR));
            // A ring of beads outside it.
            float beadAngle = std::atan2(dy, dx) / kTwoPi * 40.0f;
            float along = (beadAngle - std::floor(beadAngle) - 0.5f) * kTwoPi * 184.0f / 40.0f;
            float bead2 = (along * along + (r - 184.0f) * (r - 184.0f)) / 25.0f;
            if (bead2 < 1.0f) h = std::max(h, 0.42f + 0.3f * std::sqrt(1.0f - bead2));
            float ticks = smoothstep(0.3f, 0.0f, std::fabs(std::sin(std::atan2(dy, dx) * 36.0f))) *
                          smoothstep(136.0f, 140.0f, r) * smoothstep(148.0f, 144.0f, r);
            h += 0.12f * ticks;

            // The star's outline: points at 16 directions, alternately long and short,
            // joined by straight facets to an inner radius between them.
            float angle = std::atan2(dy, dx) / kTwoPi * 16.0f;  // in sixteenths of a turn
            float sector = angle - std::floor(angle);           // 0..1 between two points
            int point = (int(std::floor(angle)) % 16 + 16) % 16;
            float tipA = point % 2 ? 88.0f : 130.0f, tipB = point % 2 ? 130.0f : 88.0f;
            float outline =
                sector < 0.5f ? mix(tipA, 50.0f, sector * 2) : mix(50.0f, tipB, sector * 2 - 1);
            if (r < outline) {
                // A raised step along the outline, then facets like a pyramid's: each
                // point is highest along its axis.
                float axis = std::min(sector, 1.0f - sector) * 2.0f;  // 0 on an axis
                float step = smoothstep(0.0f, 4.0f, outline - r);
                float star = 0.1f * step + 0.4f * (1.0f - r / outline) + 0.1f * (1.0f - axis);
                h = std::max(h, 0.42f + star);
            }
            if (r < 26.0f)
                h = std::max(h, 0.8f + 0.18f * std::sqrt(1.0f - (r / 26.0f) * (r / 26.0f)));

            // The name in raised letters below the medallion.
            float t = textDistance(fx, fy, word, wordStart, 52.0f, kLetters);
            if (t < 6.0f)
                h = std::max(h, 0.42f + 0.35f * std::sqrt(1.0f - (t / 6.0f) * (t / 6.0f)));

            map.at(x, y) = clamp01(h);
        }
    }
    return map;
}
