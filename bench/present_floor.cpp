// present_floor.cpp: how many frames a second the window back end can show at all: the
// program's window (maximised, no caption), a surface of the given size, and nothing but
// rasPresent, so every frame costs only what the back end's present costs. The windowed
// benchmark (window_bench) sets the program's frame rate beside this floor. Usage:
//   present_floor WxH [seconds [platform options]]    (DISPLAY must be set)
// WxH is a size of the -res table or any the program's --size takes; the platform options
// are the program's (--present, --scale). Prints one line: "present floor WxH: N frames/s".
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "platform/window.h"
#include "tessra/tessra.h"

namespace {

using Clock = std::chrono::steady_clock;

int resolutionCode(const char* text) {
    for (int code = 0; code < 32; ++code) {
        int width = 0, height = 0;
        if (!rasResolutionSize(code, &width, &height)) continue;
        char name[32];
        std::snprintf(name, sizeof name, "%dx%d", width, height);
        if (!std::strcmp(name, text)) return code;
    }
    int width = 0, height = 0;
    char end = 0;
    if (std::sscanf(text, "%dx%d%c", &width, &height, &end) != 2 || width < kSurfaceMinWidth ||
        width > kSurfaceMaxWidth || height < kSurfaceMinHeight || height > kSurfaceMaxHeight)
        return -1;
    return rasResolutionOfSize(width, height);
}

// Presents frames for `seconds` while taking the window's messages; the frame count.
long presentFor(double seconds) {
    const Clock::time_point end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                     std::chrono::duration<double>(seconds));
    long frames = 0;
    while (Clock::now() < end) {
        Message message;
        while (peekMessage(&message)) dispatchMessage(&message);
        rasPresent(0);
        ++frames;
    }
    rasFinish();
    return frames;
}

}  // namespace

int main(int argc, char** argv) {
    const int code = argc > 1 ? resolutionCode(argv[1]) : -1;
    const double seconds = argc > 2 ? std::atof(argv[2]) : 3.0;
    if (code < 0 || seconds <= 0) {
        std::fprintf(stderr, "usage: present_floor WxH [seconds [platform options]]\n");
        return 2;
    }
    // The platform options after the seconds, as the program takes them.
    char* noOptions[] = {argv[0], nullptr};
    char** options = noOptions;
    int optionCount = 1;
    if (argc > 2) {
        argv[2] = argv[0];
        options = argv + 2;
        optionCount = argc - 2;
    }
    if (!platformStart(&optionCount, options) || platformIsHeadless()) {
        std::fprintf(stderr, "present_floor: no display to present to\n");
        return 1;
    }
    WindowHandle window = createAppWindow("Orvan", 0, 0, 100, 100, WIN_MAXIMIZED);
    if (!window || !rasInit() || !rasSelectBoard(0)) return 1;
    const RasSurface surface = rasOpenSurface(window, code, RAS_REFRESH_NONE, RAS_COLORFMT_ABGR,
                                              RAS_ORIGIN_UPPER_LEFT, 3, 1);
    if (!surface) return 1;
    int width = 0, height = 0;
    rasResolutionSize(code, &width, &height);
    // Every colour buffer holds a picture (the content does not change the cost).
    rasSetClipRect(0, 0, width, height);
    for (int i = 0; i < 3; ++i) {
        rasClear(0xFF203040u + 0x102030u * static_cast<uint32_t>(i), 0, 0xFFFF);
        rasPresent(0);
    }
    presentFor(1.0);  // warm-up: the window is shown and the textures are made
    const long frames = presentFor(seconds);
    std::printf("present floor %s: %.1f frames/s\n", argv[1],
                static_cast<double>(frames) / seconds);
    rasCloseSurface(surface);
    rasShutdown();
    platformStop();
    return 0;
}
