// platform_start.cpp: platform options and the choice of back end.
#include <SDL.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/clock.h"
#include "base/input_file.h"
#include "platform/backend.h"
#include "platform/platform.h"

namespace {

int gHeadless;
int gHasScriptOrFrames;
std::string gShotsDir;
int gSurfaceWidth, gSurfaceHeight;  // asked for by --size or --native; 0: not asked

// A whole argument as a count from 1 to 2^31 - 1.
bool parseCount(const char* text, int& count) {
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || value < 1 || value > 0x7FFFFFFF) return false;
    count = static_cast<int>(value);
    return true;
}

// The platform options by name, and whether each takes a value.
struct PlatformOption {
    const char* name;
    bool takesValue;
};
const PlatformOption kPlatformOptions[] = {
    {"--headless", false},   {"--frames", true}, {"--script", true},   {"--shots", true},
    {"--shots-every", true}, {"--help", false},  {"--version", false}, {"--stats", false},
    {"--scale", true},       {"--size", true},   {"--native", false},  {"--present", true},
};

// A whole argument "WxH", each side a decimal number without sign, inside the range of
// surface sizes.
bool parseSize(const char* text, int& width, int& height) {
    long sides[2] = {};
    const char* p = text;
    for (int i = 0; i < 2; ++i) {
        if (*p < '0' || *p > '9') return false;
        while (*p >= '0' && *p <= '9' && sides[i] < 100000) sides[i] = sides[i] * 10 + (*p++ - '0');
        if (*p != (i == 0 ? 'x' : '\0')) return false;
        ++p;
    }
    if (sides[0] < kSurfaceMinWidth || sides[0] > kSurfaceMaxWidth ||
        sides[1] < kSurfaceMinHeight || sides[1] > kSurfaceMaxHeight) {
        return false;
    }
    width = static_cast<int>(sides[0]);
    height = static_cast<int>(sides[1]);
    return true;
}

// --native: the size of the display the window opens on, each side limited to the range
// of surface sizes; without a display (or when it does not say), a fixed size. Either
// exception is said in one line.
void chooseNativeSize(bool display) {
    SDL_DisplayMode mode{};
    if (!display || SDL_GetDesktopDisplayMode(0, &mode) != 0 || mode.w <= 0 || mode.h <= 0) {
        gSurfaceWidth = kNativeHeadlessWidth;
        gSurfaceHeight = kNativeHeadlessHeight;
        std::fprintf(stderr, "orvan: --native without a display: the surface is %dx%d\n",
                     gSurfaceWidth, gSurfaceHeight);
        return;
    }
    gSurfaceWidth = std::clamp(mode.w, kSurfaceMinWidth, kSurfaceMaxWidth);
    gSurfaceHeight = std::clamp(mode.h, kSurfaceMinHeight, kSurfaceMaxHeight);
    if (gSurfaceWidth != mode.w || gSurfaceHeight != mode.h) {
        std::fprintf(stderr, "orvan: --native: the display is %dx%d; the surface is %dx%d\n",
                     mode.w, mode.h, gSurfaceWidth, gSurfaceHeight);
    }
}

// Sets one option from its value (null for those that take none). 1, or 0 after printing
// why the value does not do.
int applyOption(PlatformOptions& options, const std::string& name, const char* value) {
    if (name == "--headless") options.headless = 1;
    if (name == "--help") options.help = 1;
    if (name == "--version") options.version = 1;
    if (name == "--stats") options.stats = 1;
    if (name == "--scale") {
        if (!std::strcmp(value, "nearest")) {
            options.scale = PLATFORM_SCALE_NEAREST;
        } else if (!std::strcmp(value, "linear")) {
            options.scale = PLATFORM_SCALE_LINEAR;
        } else {
            std::fprintf(stderr, "orvan: --scale is nearest or linear, not '%s'\n", value);
            return 0;
        }
    }
    if (name == "--present") {
        const char* const kPaths[] = {"auto", "gl", "surface"};  // PLATFORM_PRESENT_* order
        options.present = -1;
        for (int i = 0; i < 3; ++i) {
            if (!std::strcmp(value, kPaths[i])) options.present = i;
        }
        if (options.present < 0) {
            std::fprintf(stderr, "orvan: --present is auto, gl or surface, not '%s'\n", value);
            return 0;
        }
    }
    if (name == "--native") {
        options.native = 1;
        options.width = options.height = 0;
    }
    if (name == "--size") {
        options.native = 0;
        if (!parseSize(value, options.width, options.height)) {
            std::fprintf(stderr, "orvan: --size is WIDTHxHEIGHT from %dx%d to %dx%d, not '%s'\n",
                         kSurfaceMinWidth, kSurfaceMinHeight, kSurfaceMaxWidth, kSurfaceMaxHeight,
                         value);
            return 0;
        }
    }
    if (name == "--script") options.scriptPath = value;
    if (name == "--shots") options.shotsDir = value;
    if ((name == "--frames" && !parseCount(value, options.frames)) ||
        (name == "--shots-every" && !parseCount(value, options.shotsEvery))) {
        std::fprintf(stderr, "orvan: %s needs a count of 1 or more, not '%s'\n", name.c_str(),
                     value);
        return 0;
    }
    return 1;
}

}  // namespace

int platformParseOptions(int* argc, char** argv, PlatformOptions* options) {
    *options = PlatformOptions{};
    int kept = 1;
    bool ended = false;  // after "--" every argument is the program's
    for (int i = 1; i < *argc; ++i) {
        char* arg = argv[i];
        if (ended || std::strncmp(arg, "--", 2) != 0) {
            argv[kept++] = arg;
            continue;
        }
        if (arg[2] == '\0') {
            ended = true;
            continue;
        }
        // "--name=value" or "--name value".
        const char* equals = std::strchr(arg, '=');
        const std::string name(arg, equals ? static_cast<size_t>(equals - arg) : std::strlen(arg));
        const PlatformOption* option = nullptr;
        for (const PlatformOption& o : kPlatformOptions) {
            if (name == o.name) option = &o;
        }
        if (!option) {
            std::fprintf(stderr, "orvan: unknown option %s (orvan --help lists the options)\n",
                         name.c_str());
            return 0;
        }
        const char* value = nullptr;
        if (option->takesValue) {
            if (equals) {
                value = equals + 1;
            } else if (i + 1 < *argc) {
                value = argv[++i];
            }
            if (!value || !*value) {
                std::fprintf(stderr, "orvan: %s needs a value\n", name.c_str());
                return 0;
            }
        } else if (equals) {
            std::fprintf(stderr, "orvan: %s takes no value\n", name.c_str());
            return 0;
        }
        if (!applyOption(*options, name, value)) return 0;
    }
    *argc = kept;
    argv[kept] = nullptr;
    return 1;
}

int platformStart(int* argc, char** argv) {
    PlatformOptions options;
    if (platformParseOptions(argc, argv, &options)) return platformStart(options);
    platformStop();
    return 0;
}

int platformStart(const PlatformOptions& options) {
    platformStop();
    const int headless = options.headless, frames = options.frames;
    const int shotsEvery = options.shotsEvery;
    const char* scriptPath = options.scriptPath;
    const char* shotsDir = options.shotsDir;

    std::string script, reason;
    if (scriptPath && !readInputFile(scriptPath, script, reason)) {
        std::fprintf(stderr, "orvan: cannot read the script %s: %s\n", scriptPath, reason.c_str());
        return 0;
    }
    stopRequestsInstall();
    frameStatsEnable(options.stats);
    gSurfaceWidth = options.width;
    gSurfaceHeight = options.height;

    if (!headless) {
        if (sdlStart(options.scale != PLATFORM_SCALE_NEAREST, options.present)) {
            gBackend = &kSdlBackend;
            clockUse(gBackend->clockMillis);
            if (options.native) chooseNativeSize(true);
            if (frames || scriptPath || shotsDir || shotsEvery) {
                std::fprintf(stderr,
                             "orvan: --frames, --script and --shots apply to headless runs "
                             "(add --headless); ignored\n");
            }
            return 1;
        }
        std::fprintf(stderr, "orvan: no display (%s); running headless\n", SDL_GetError());
    }
    gHeadless = 1;
    if (options.native) chooseNativeSize(false);
    gHasScriptOrFrames = scriptPath != nullptr || frames > 0;
    // --shots-every alone writes into the folder that shot events use.
    if (shotsDir || shotsEvery) gShotsDir = shotsDir ? shotsDir : "shots";
    HeadlessConfig config{frames, (shotsDir || shotsEvery) ? gShotsDir.c_str() : nullptr,
                          shotsEvery ? shotsEvery : 1};
    headlessStart(config);
    gBackend = &kHeadlessBackend;
    clockUse(gBackend->clockMillis);
    if (scriptPath && !headlessLoadScript(script, scriptPath)) {
        platformStop();
        return 0;
    }
    return 1;
}

void platformStop() {
    if (AppWindow* window = windowRecord()) destroyWindow(window);
    gBackend->stop();
    stopRequestsRemove();
    gBackend = &kHeadlessBackend;
    clockUse(gBackend->clockMillis);
    windowLayerReset();
    gHeadless = 0;
    gHasScriptOrFrames = 0;
    gSurfaceWidth = gSurfaceHeight = 0;
}

int platformIsHeadless() {
    return gHeadless;
}

int platformSurfaceSize(int* width, int* height) {
    if (gSurfaceWidth == 0) return 0;
    *width = gSurfaceWidth;
    *height = gSurfaceHeight;
    return 1;
}

int platformHasScriptOrFrames() {
    return gHeadless && gHasScriptOrFrames;
}

int platformPlayScript(const char* text, const char* name, const char* shotsDir) {
    if (!gHeadless) return 0;
    if (!headlessLoadScript(text, name)) return 0;
    headlessSetShotDir(shotsDir);
    gHasScriptOrFrames = 1;
    return 1;
}
