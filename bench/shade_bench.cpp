// shade_bench.cpp: shadeMesh per vertex, for both meshes at detail 100, with and without
// the specular term, with each lighting routine pair; also counts heap allocations.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "math/light.h"
#include "math/mat.h"
#include "render/mesh.h"
#include "render/shade.h"

namespace {

std::atomic<long> gAllocations{0};

const int kDetail = 100;
const int kVertices = (kDetail + 1) * (kDetail + 1);

// A frame as the frame driver sets it up: 1024 x 768, the object turned and scaled.
void setUpFrame() {
    buildTorus(kDetail, kDetail, 0.25f, 1.0f);
    buildSphere(kDetail, kDetail, 0.25f);
    Mat4 rotation, m, t;
    matRotation(rotation, 0.7f, 0.6f, 0, 0.8f);
    matViewport(m, 0, 1024, 0, 768, 1, 65536);
    matFrustum(t, -4.0f / 3, 4.0f / 3, -1, 1, 1, 11);
    matMultiply(m, m, t);
    matTranslate(t, 0, 0, -2);
    matMultiply(m, m, t);
    matMultiply(m, m, rotation);
    matScale(t, 1.2f, 1.2f, 1.2f);
    matMultiply(gScreenTransform, m, t);
    updateObjectLighting(rotation, {1, 1, 2, 0});
}

const char* useRoutines(bool select) {
    gLightDiffuse = select ? lightDiffuseSelect : lightDiffuseSignBit;
    gLightDiffuseSpecular = select ? lightDiffuseSpecularSelect : lightDiffuseSpecularSignBit;
    return select ? "select" : "sign-bit";
}

// Shades the meshes of the mask (bit 0 torus, bit 1 sphere) as one frame does.
void shadeFrame(int meshMask, int withSpecular) {
    if (meshMask & 1) shadeMesh(kDetail, kDetail, 1, withSpecular);
    if (meshMask & 2) shadeMesh(kDetail, kDetail, 0, withSpecular);
}

// Arguments: mesh mask (1 torus, 2 sphere, 3 both), specular (1 or 0), routines (1
// compare-and-select, 0 sign-bit).
void BM_ShadeMesh(benchmark::State& state) {
    const int meshMask = int(state.range(0)), withSpecular = int(state.range(1));
    const char* routines = useRoutines(state.range(2) != 0);
    setUpFrame();
    const long before = gAllocations.load();
    shadeFrame(meshMask, withSpecular);
    const long allocations = gAllocations.load() - before;
    for (auto _ : state) {
        shadeFrame(meshMask, withSpecular);
        benchmark::ClobberMemory();
    }
    const char* meshes[] = {"", "torus", "sphere", "torus+sphere"};
    state.SetLabel(std::string(meshes[meshMask]) + (withSpecular ? " specular " : " diffuse ") +
                   routines);
    const int vertices = (meshMask == 3 ? 2 : 1) * kVertices;
    state.counters["ns/vertex"] = benchmark::Counter(
        vertices, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["allocations"] = double(allocations);
}

}  // namespace

BENCHMARK(BM_ShadeMesh)->ArgsProduct({{1, 2, 3}, {1, 0}, {1, 0}});

BENCHMARK_MAIN();

// Counts every heap allocation of the process: the shading pass must add none.
void* operator new(std::size_t size) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
