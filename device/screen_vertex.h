// screen_vertex.h: the vertex record that the rasteriser reads.
//
// The device layer declares these byte offsets to the rasteriser once (deviceSetup);
// the unit-1 coordinates are switched on and off by the passes that need them.
#pragma once

#include <cstddef>
#include <cstdint>

struct ScreenVertex {
    float x;  // pixels, origin at the upper left
    float y;
    float spare;  // nothing writes it
    float q;      // 1/w
    float s0;     // unit 0 s/w and t/w, in units of which 256 span the texture once
    float t0;
    float s1;  // unit 1 s/w and t/w
    float t1;
    uint32_t color;  // 0xAABBGGRR
};

static_assert(sizeof(ScreenVertex) == 36);
static_assert(offsetof(ScreenVertex, q) == 12);
static_assert(offsetof(ScreenVertex, s0) == 16);
static_assert(offsetof(ScreenVertex, s1) == 24);
static_assert(offsetof(ScreenVertex, color) == 32);

// Where the unit-1 coordinates sit: the passes declare this field on and off.
constexpr int kScreenVertexSt1Offset = offsetof(ScreenVertex, s1);
