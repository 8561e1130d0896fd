// scale_bench.cpp: the window's present without the window: a 1024 x 768 frame of 5:6:5
// pixels converted and scaled into 32-bit pixels at the sizes a 1920 x 1080 screen shows
// it (the default picture filtered or nearest into 1440 x 1080, and pixel for pixel).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "platform/sdl/picture_scaler.h"

namespace {

// A frame with every bit pattern likely: the scaler's tables are read all over.
std::vector<uint16_t> noise(int width, int height) {
    std::vector<uint16_t> pixels(static_cast<size_t>(width) * height);
    std::mt19937 random(1);
    for (uint16_t& p : pixels) p = static_cast<uint16_t>(random());
    return pixels;
}

void scale(benchmark::State& state, int sourceWidth, int sourceHeight, int width, int height,
           bool linear) {
    const std::vector<uint16_t> source = noise(sourceWidth, sourceHeight);
    std::vector<uint32_t> out(static_cast<size_t>(width) * height);
    PictureScaler scaler;
    prepareScaler(scaler, sourceWidth, sourceHeight, width, height, linear, PixelLayout{});
    for (auto _ : state) {
        scalePicture(scaler, source.data(), sourceWidth, reinterpret_cast<uint8_t*>(out.data()),
                     width * 4);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK_CAPTURE(scale, linear_1024x768_to_1440x1080, 1024, 768, 1440, 1080, true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(scale, nearest_1024x768_to_1440x1080, 1024, 768, 1440, 1080, false)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(scale, linear_800x600_to_1440x1080, 800, 600, 1440, 1080, true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(scale, whole_1024x768, 1024, 768, 1024, 768, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(scale, whole_1920x1080, 1920, 1080, 1920, 1080, true)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
