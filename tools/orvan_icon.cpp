// orvan_icon.cpp: Orvan's application icon, painted from the program's own art: the
// demonstration's torus, tilted towards the viewer, wrapped in the base texture and
// embossed with the scales bump map, lit from the upper left; transparent around it.
//
// usage: orvan_icon SIZE FILE.png     (SIZE 16 to 1024 pixels square)
//
// Each pixel averages 4 x 4 rays against the torus (an exact distance field, so sphere
// tracing converges); the coverage becomes the alpha channel.
#include <png.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/assets.h"

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kRing = 0.64f;  // distance from the centre to the tube's axis
constexpr float kTube = 0.30f;  // tube radius (the outer edge reaches 0.94)

struct Vec3 {
    float x, y, z;
};
Vec3 operator+(Vec3 a, Vec3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Vec3 operator*(Vec3 a, float k) {
    return {a.x * k, a.y * k, a.z * k};
}
float dot(Vec3 a, Vec3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vec3 normalize(Vec3 a) {
    return a * (1.0f / std::sqrt(dot(a, a)));
}

// Bilinear, wrapping in both directions; u and v in texture repeats.
Rgb sample(const Picture& picture, float u, float v) {
    const float x = (u - std::floor(u)) * picture.width - 0.5f;
    const float y = (v - std::floor(v)) * picture.height - 0.5f;
    const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    const float fx = x - x0, fy = y - y0;
    auto at = [&](int px, int py) {
        px = (px % picture.width + picture.width) % picture.width;
        py = (py % picture.height + picture.height) % picture.height;
        return picture.pixels[size_t(py) * picture.width + px];
    };
    return mix(mix(at(x0, y0), at(x0 + 1, y0), fx), mix(at(x0, y0 + 1), at(x0 + 1, y0 + 1), fx),
               fy);
}

float height(const HeightMap& map, float u, float v) {
    const int x = static_cast<int>(std::floor((u - std::floor(u)) * map.width)) % map.width;
    const int y = static_cast<int>(std::floor((v - std::floor(v)) * map.height)) % map.height;
    return map.values[size_t(y) * map.width + x];
}

struct Scene {
    Picture texture = makeBaseTexture();
    HeightMap bumps = makeHexScales();
    float tilt = 1.05f;  // about x, towards the viewer
};

// The torus lies in its own x-z plane; the view looks along -z at the tilted torus.
Vec3 toTorus(const Scene& scene, Vec3 p) {
    const float c = std::cos(scene.tilt), s = std::sin(scene.tilt);
    return {p.x, c * p.y - s * p.z, s * p.y + c * p.z};
}
Vec3 fromTorus(const Scene& scene, Vec3 p) {
    const float c = std::cos(scene.tilt), s = std::sin(scene.tilt);
    return {p.x, c * p.y + s * p.z, -s * p.y + c * p.z};
}

float torusDistance(Vec3 p) {
    const float q = std::sqrt(p.x * p.x + p.z * p.z) - kRing;
    return std::sqrt(q * q + p.y * p.y) - kTube;
}

// The colour where the ray through (x, y) meets the torus; false when it misses.
bool shade(const Scene& scene, float x, float y, Rgb& colour) {
    Vec3 p = {x, y, 2.0f};
    const Vec3 ray = toTorus(scene, {0, 0, -1});
    p = toTorus(scene, p);
    float travelled = 0;
    for (int step = 0; step < 96; ++step) {
        const float d = torusDistance(p);
        if (d < 1e-4f) break;
        p = p + ray * d;
        travelled += d;
        if (travelled > 4.0f) return false;
    }
    if (torusDistance(p) > 1e-3f) return false;

    // Angles around the ring and around the tube give the texture coordinates: three
    // repeats around the ring, one around the tube, as the torus's own mesh maps them.
    const float ring = std::atan2(p.z, p.x);
    const float tube = std::atan2(p.y, std::sqrt(p.x * p.x + p.z * p.z) - kRing);
    const float u = 3.0f * ring / (2 * kPi), v = tube / (2 * kPi);
    const Vec3 normal = {std::cos(tube) * std::cos(ring), std::sin(tube),
                         std::cos(tube) * std::sin(ring)};
    const Vec3 alongRing = {-std::sin(ring), 0, std::cos(ring)};
    const Vec3 alongTube = {-std::sin(tube) * std::cos(ring), std::cos(tube),
                            -std::sin(tube) * std::sin(ring)};

    // Embossing: the normal leans against the height map's slope.
    const float du = 1.0f / scene.bumps.width, dv = 1.0f / scene.bumps.height;
    const float h = height(scene.bumps, u, v);
    const float slopeU = (height(scene.bumps, u + du, v) - h) * 2.5f;
    const float slopeV = (height(scene.bumps, u, v + dv) - h) * 2.5f;
    const Vec3 bumped =
        fromTorus(scene, normalize(normal + alongRing * -slopeU + alongTube * -slopeV));

    const Vec3 light = normalize({-0.55f, 0.65f, 0.75f});
    const Vec3 halfway = normalize(light + Vec3{0, 0, 1});
    const float diffuse = std::fmax(0.0f, dot(bumped, light));
    const float specular = std::pow(std::fmax(0.0f, dot(bumped, halfway)), 40.0f);
    const Rgb base = sample(scene.texture, u, v);
    colour =
        add(scale(base, 0.22f + 0.95f * diffuse), scale(Rgb{1, 0.95f, 0.85f}, 0.6f * specular));
    return true;
}

int toByte(float v) {
    const float c = v < 0 ? 0 : (v > 1 ? 1 : v);
    return static_cast<int>(std::lround(std::pow(c, 1 / 1.1f) * 255));
}

bool writePng(const std::string& path, int size, const std::vector<unsigned char>& rgba) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, size, size, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < size; ++y) png_write_row(png, &rgba[size_t(y) * size * 4]);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    const int size = argc == 3 ? std::atoi(argv[1]) : 0;
    if (size < 16 || size > 1024) {
        std::fprintf(stderr, "usage: orvan_icon SIZE FILE.png  (SIZE 16 to 1024)\n");
        return 2;
    }
    const Scene scene;
    constexpr int kSamples = 4;
    std::vector<unsigned char> rgba(size_t(size) * size * 4);
    for (int row = 0; row < size; ++row) {
        for (int column = 0; column < size; ++column) {
            Rgb sum{0, 0, 0};
            int hits = 0;
            for (int sy = 0; sy < kSamples; ++sy) {
                for (int sx = 0; sx < kSamples; ++sx) {
                    // -1..1 across the icon, y up.
                    const float x = ((column + (sx + 0.5f) / kSamples) / size) * 2 - 1;
                    const float y = 1 - ((row + (sy + 0.5f) / kSamples) / size) * 2;
                    Rgb colour;
                    if (shade(scene, x, y, colour)) {
                        sum = add(sum, colour);
                        ++hits;
                    }
                }
            }
            unsigned char* pixel = &rgba[(size_t(row) * size + column) * 4];
            const Rgb mean = hits ? scale(sum, 1.0f / hits) : Rgb{0, 0, 0};
            pixel[0] = static_cast<unsigned char>(toByte(mean.r));
            pixel[1] = static_cast<unsigned char>(toByte(mean.g));
            pixel[2] = static_cast<unsigned char>(toByte(mean.b));
            pixel[3] = static_cast<unsigned char>(hits * 255 / (kSamples * kSamples));
        }
    }
    if (!writePng(argv[2], size, rgba)) {
        std::fprintf(stderr, "orvan_icon: can't write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
