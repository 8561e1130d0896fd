// intro_pen.cpp: the engraving pen, which walks the path 5 pixels a frame and dents the picture.
#include <algorithm>
#include <cmath>

#include "base/settings.h"
#include "intro/intro.h"

namespace {

constexpr float kSegmentLength = 40.0f;  // path units per segment
constexpr float kPenStep = 5.0f;         // screen pixels the pen moves per frame
constexpr int kPenRadius = 8;            // texels; the dent is 0 at this distance
constexpr int kPictureSize = 512;        // the four images tile 512 x 512 texels

struct Point {
    float x, y;
};

Point operator+(Point a, Point b) {
    return {a.x + b.x, a.y + b.y};
}
Point operator-(Point a, Point b) {
    return {a.x - b.x, a.y - b.y};
}
Point operator*(float s, Point p) {
    return {s * p.x, s * p.y};
}
float length(Point p) {
    return std::sqrt(p.x * p.x + p.y * p.y);
}

// The cubic Bezier segment whose control points are gPoints[4k..4k+3].
struct Segment {
    Point p0, p1, p2, p3;

    explicit Segment(int k)
        : p0{gPoints[4 * k][X], gPoints[4 * k][Y]},
          p1{gPoints[4 * k + 1][X], gPoints[4 * k + 1][Y]},
          p2{gPoints[4 * k + 2][X], gPoints[4 * k + 2][Y]},
          p3{gPoints[4 * k + 3][X], gPoints[4 * k + 3][Y]} {}

    Point at(float u) const {
        const float v = 1.0f - u;
        return (v * v * v) * p0 + (3.0f * v * v * u) * p1 + (3.0f * v * u * u) * p2 +
               (u * u * u) * p3;
    }
    Point derivative(float u) const {
        const float v = 1.0f - u;
        return (-3.0f * v * v) * p0 + (3.0f - 12.0f * u + 9.0f * u * u) * p1 +
               (6.0f * u - 9.0f * u * u) * p2 + (3.0f * u * u) * p3;
    }
};

// The pen's distance after one step from parameter u of segment k, at distance d.
// The pen moves kPenStep pixels: the parameter advances by kPenStep / |B'|, 200 / |B'| in
// path units. Where |B'| is below kPenStep pixels per segment, so that this step would
// be longer than a whole segment, zero included (a segment whose first or last two
// control points coincide, a cusp, a segment that is a single point), B' says nothing
// useful about how far the curve goes: the pen then walks along the curve itself to the
// first point kPenStep pixels away from where it stands, or to the start of the next
// segment when the rest of this one stays closer than that.
float nextDistance(const Segment& s, int k, float u, float d) {
    const float speed = length(s.derivative(u));
    if (speed >= kPenStep) return d + kSegmentLength * kPenStep / speed;

    constexpr int kProbes = 256;  // probes across the rest of the segment
    const Point from = s.at(u);
    auto reached = [&](float v) { return length(s.at(v) - from) >= kPenStep; };
    float near = u;
    for (int i = 1; i <= kProbes; ++i) {
        float far = u + (1.0f - u) * static_cast<float>(i) / kProbes;
        if (!reached(far)) {
            near = far;
            continue;
        }
        for (int halving = 0; halving < 16; ++halving) {
            const float mid = 0.5f * (near + far);
            (reached(mid) ? far : near) = mid;
        }
        return static_cast<float>(k) * kSegmentLength + far * kSegmentLength;
    }
    return static_cast<float>(k + 1) * kSegmentLength;
}

int clampToPicture(int v) {
    return std::clamp(v, 0, kPictureSize - 1);
}

// Texel number of picture texel (x, y): image (x >> 8) + 2 (y >> 8), row y & 255, column
// x & 255, each image 65,536 texels.
int pictureTexel(int x, int y) {
    return (y + (x & 256) + (y & 256)) * 256 + (x & 255);
}

// A pixel coordinate in picture texels, truncated toward zero. Far-off values are first
// limited to a range that still lies wholly outside the picture, so the conversion to int
// is defined.
int toTexel(float v) {
    return static_cast<int>(std::clamp(v, -1024.0f, 1536.0f));
}

}  // namespace

void introMovePen() {
    const int n = gNumPoints & ~3;
    const int segments = n / 4;
    if (segments == 0) return;
    const float total = 10.0f * static_cast<float>(n);  // 40 path units per segment
    float d = gPenDistance;

    // The segment under the pen; rounding may put a distance just short of the end into
    // the segment after the last one, so the index is limited.
    const int k =
        std::clamp(static_cast<int>(static_cast<float>(segments) * d / total), 0, segments - 1);
    const float u = (d - static_cast<float>(k) * kSegmentLength) / kSegmentLength;
    const Segment segment(k);
    const Point pen = segment.at(u);
    d = nextDistance(segment, k, u, d);

    // The picture spans the intro's frame on the surface.
    const IntroFrame frame = introFrame();
    const float w = frame.width, h = frame.height;
    const int tx = toTexel((pen.x - frame.left) * 512.0f / w);
    const int ty = toTexel((frame.top + h - pen.y) * 512.0f / h);  // picture y runs upward
    // The box's end is exclusive and at most 511, so row and column 511 are never touched.
    const int x0 = clampToPicture(tx - kPenRadius);
    const int x1 = clampToPicture(tx + kPenRadius);
    const int y0 = clampToPicture(ty - kPenRadius);
    const int y1 = clampToPicture(ty + kPenRadius);

    const bool engrave = (gPenPass & 1) == 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const int d2 = (y - ty) * (y - ty) + (x - tx) * (x - tx);
            if (d2 >= kPenRadius * kPenRadius) continue;
            const int t = pictureTexel(x, y);
            if (engrave) {
                // 51150 / 65536 is just under 50 / 64: the dent is 50 deep at the centre
                // and reaches 0 at the disc's last squared distances (63 gives 50 - 50).
                const int dent = ((51150 * d2 + 65535) >> 16) - 50;
                const int intensity = std::clamp((gIntroTexels[t] & 0xFF) + dent, 0, 255);
                gIntroTexels[t] = static_cast<uint16_t>((gIntroTexels[t] & 0xFF00) | intensity);
            } else {
                gIntroTexels[t] = gIntroPristine[t];
            }
        }
    }
    introUploadRows(x0, y0, x1, y1);

    if (d >= total) {
        gPenPass = (gPenPass + 1) & 3;
        d = 0.0f;
    }
    gPenDistance = d;
}
