// ras_fast.cpp: the choice of span for each triangle within a tile: the generic per-pixel
// path (the definition), or a fast span specialised for the render states the program
// draws most.
//
// A fast span computes exactly what shadePixel computes (same formulas, same order of
// float operations, same helpers) with the choices that are fixed for a whole draw state
// or triangle taken once: which planes exist, how many units sample, point or bilinear,
// per-pixel level choice, replace or blend, and whether q is constant over the triangle
// (then w, the depth code and the mip level are constant too). The spans are written once
// over a register of pixels (ras_*_lanes.h) and compiled per target, each in its own file
// (ras_fast_<target>.cpp): SSE2 (four pixels, every x86-64 processor), AVX2 (eight) and
// AVX-512 (sixteen, for perspective triangles and the background picture's copy).
// ras_lanes_contract.h lists what a target defines, and checks it.
#include <cmath>

#include "tessra/ras_internal.h"
#include "tessra/ras_settings.h"

namespace tessra {

// Every index is the encoding of the choices it decodes to.
static_assert([] {
    for (int i = 0; i < kFastPaths; i++)
        if (encodeFastPath(decodeFastPath(i)) != i) return false;
    return true;
}());

// The generic path takes units that filter differently or switch filters between
// magnification and minification.
int classifyFastPath(const DrawState& ds) {
    FastPath f{ds.needTexture ? (ds.needUnit1 ? 2 : 1) : 0, false, false, false};
    for (int u = 0; u < f.tex; u++) {
        const TexView& t = ds.tex[u];
        if (!t.memory) continue;
        if (t.filterMin != t.filterMag) return kNoFastPath;
        const bool bilinear = t.filterMag == RAS_FILTER_BILINEAR;
        if (u == 1 && ds.tex[0].memory && bilinear != f.bilinear) return kNoFastPath;
        f.bilinear = bilinear;
        f.mip |= t.mipmap != 0;
    }
    f.replace = ds.rs.blendSrc == RAS_BLEND_ONE && ds.rs.blendDst == RAS_BLEND_ZERO;
    return encodeFastPath(f);
}

#if RAS_SSE2
namespace {

#if RAS_X86
bool hasAvx512() {
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512dq");
}
// The widest of 16, 8 and 4 that is at most lanes and that the processor has.
int supportedLanes(int lanes) {
    if (lanes >= 16 && __builtin_cpu_supports("avx2") && hasAvx512()) return 16;
    if (lanes >= 8 && __builtin_cpu_supports("avx2")) return 8;
    return 4;
}
#else
// WebAssembly SIMD: SSE2's four lanes, nothing wider.
int supportedLanes(int) {
    return 4;
}
#endif
// TESSRA_SIMD=avx2 or sse2 keeps to eight or four (for comparing them on one machine).
int gFastLanes = supportedLanes(simdLanesSetting(supportedLanes(16)));

}  // namespace

int setFastLanes(int lanes) {
    gFastLanes = supportedLanes(lanes);
    return gFastLanes;
}

RowsFn chooseRows(const DrawState& ds, const TriSetup& t) {
    if (ds.fastPath == kNoFastPath) return shadeRowsGeneric;
    // q constant over the triangle (a screen-aligned or far-plane quad): w is constant.
    // Only for sane magnitudes, where the generic path's products stay finite as well.
    const Plane& q = t.plane[kPlaneQ];
    bool affine = q.dadx == 0.0f && q.dady == 0.0f && q.a0 > 1e-20f;
    if (affine) {
        for (int p = kPlaneS0; p <= kPlaneT1; p++) {
            const Plane& pl = t.plane[p];
            if (!(std::fabs(pl.a0) + (std::fabs(pl.dadx) + std::fabs(pl.dady)) * 65536.0f < 1e12f))
                affine = false;
        }
    }
    // Unit 0 alone with t constant along rows: each row's texel columns can be cached.
    const bool cached = affine && !ds.needUnit1 && ds.needTexture && ds.tex[0].memory &&
                        t.plane[kPlaneT0].dadx == 0.0f;
    // AVX-512 shades the perspective triangles and a picture's bilinear copy; AVX2's row
    // blocks the others.
#if RAS_X86
    if (gFastLanes == 16)
        if (RowsFn f = avx512::chooseSpan(ds, affine, cached)) return f;
    if (gFastLanes >= 8) return avx2::chooseSpan(ds, affine, cached);
#endif
    return sse2::chooseSpan(ds, affine, cached);
}

#else
// Without a vector path every pixel takes the generic path.
int setFastLanes(int) {
    return 0;
}

RowsFn chooseRows(const DrawState&, const TriSetup&) {
    return shadeRowsGeneric;
}
#endif

}  // namespace tessra
