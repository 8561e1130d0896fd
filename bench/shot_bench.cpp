// shot_bench.cpp: time and size of a headless shot, over the frames the tour shows.
//
// Reads every PNG in a folder of shots (SHOT_BENCH_DIR, else "shots": run the tour first,
// `./orvan --headless` in the build folder), turns each back into the 5:6:5 frame it was
// written from, and times writing that frame as a shot into the temporary folder. The
// counter "bytes" is the size of the file written.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/headless/png_writer.h"
#include "platform/headless/tests/png_file.h"

namespace {

struct Frame {
    std::string name;
    int width, height;
    std::vector<uint16_t> pixels;
};

std::vector<Frame> gFrames;
std::string gOutput;

// The widened bytes keep each channel's bits at the top.
std::vector<uint16_t> narrowTo565(const PngPicture& picture) {
    std::vector<uint16_t> pixels(picture.rgb.size() / 3);
    for (size_t i = 0; i < pixels.size(); ++i) {
        const uint8_t* p = &picture.rgb[3 * i];
        pixels[i] = static_cast<uint16_t>(((p[0] >> 3) << 11) | ((p[1] >> 2) << 5) | (p[2] >> 3));
    }
    return pixels;
}

void loadFrames(const std::string& dir) {
    DIR* folder = opendir(dir.c_str());
    if (!folder) return;
    std::vector<std::string> names;
    while (const dirent* entry = readdir(folder)) {
        const std::string name = entry->d_name;
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0) names.push_back(name);
    }
    closedir(folder);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const PngPicture picture = readPng(dir + "/" + name);
        if (picture.width == 0) continue;
        gFrames.push_back({name, picture.width, picture.height, narrowTo565(picture)});
    }
}

void BM_WriteShot(benchmark::State& state, const Frame* frame) {
    struct stat info {};
    for (auto _ : state) {
        if (!writePng565(gOutput.c_str(), frame->pixels.data(), frame->width, frame->height)) {
            state.SkipWithError("the shot cannot be written");
            return;
        }
    }
    stat(gOutput.c_str(), &info);
    state.counters["bytes"] = static_cast<double>(info.st_size);
}

}  // namespace

int main(int argc, char** argv) {
    const char* dir = std::getenv("SHOT_BENCH_DIR");
    loadFrames(dir ? dir : "shots");
    if (gFrames.empty()) {
        std::fprintf(stderr,
                     "shot_bench: no PNG shots in %s (run `./orvan --headless` in the build "
                     "folder first, or set SHOT_BENCH_DIR)\n",
                     dir ? dir : "shots");
        return 1;
    }
    const char* tmp = std::getenv("TMPDIR");
    gOutput = std::string(tmp ? tmp : "/tmp") + "/shot_bench_" + std::to_string(getpid()) + ".png";
    for (const Frame& frame : gFrames) {
        benchmark::RegisterBenchmark(("BM_WriteShot/" + frame.name).c_str(), BM_WriteShot, &frame)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::remove(gOutput.c_str());
    return 0;
}
