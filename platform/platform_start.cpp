// platform_start.cpp: platform options and the choice of back end.
#include <SDL.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/backend.h"
#include "platform/platform.h"

const PlatformBackend* gBackend = &kHeadlessBackend;

namespace {

int gHeadless;
int gHasScriptOrFrames;
std::string gShotsDir;

// A whole argument as a count from 1 to 2^31 - 1.
bool parseCount(const char* text, int& count) {
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || value < 1 || value > 0x7FFFFFFF) return false;
    count = static_cast<int>(value);
    return true;
}

bool readFile(const char* path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream content;
    content << in.rdbuf();
    text = content.str();
    return !in.bad();
}

}  // namespace

int platformStart(int* argc, char** argv) {
    platformStop();
    int headless = 0, frames = 0, shotsEvery = 0;
    const char* scriptPath = nullptr;
    const char* shotsDir = nullptr;
    int kept = 1;
    for (int i = 1; i < *argc; ++i) {
        const char* arg = argv[i];
        if (std::strncmp(arg, "--", 2) != 0) {
            argv[kept++] = argv[i];
            continue;
        }
        const bool takesValue = !std::strcmp(arg, "--frames") || !std::strcmp(arg, "--script") ||
                                !std::strcmp(arg, "--shots") || !std::strcmp(arg, "--shots-every");
        if (!std::strcmp(arg, "--headless")) {
            headless = 1;
            continue;
        }
        if (!takesValue) {
            std::fprintf(stderr, "orvan: unknown option %s\n", arg);
            return 0;
        }
        if (i + 1 >= *argc) {
            std::fprintf(stderr, "orvan: %s needs a value\n", arg);
            return 0;
        }
        const char* value = argv[++i];
        if (!std::strcmp(arg, "--frames") && !parseCount(value, frames)) {
            std::fprintf(stderr, "orvan: --frames needs a count of 1 or more, not '%s'\n", value);
            return 0;
        }
        if (!std::strcmp(arg, "--shots-every") && !parseCount(value, shotsEvery)) {
            std::fprintf(stderr, "orvan: --shots-every needs a count of 1 or more, not '%s'\n",
                         value);
            return 0;
        }
        if (!std::strcmp(arg, "--script")) scriptPath = value;
        if (!std::strcmp(arg, "--shots")) shotsDir = value;
    }
    *argc = kept;
    argv[kept] = nullptr;

    std::string script;
    if (scriptPath && !readFile(scriptPath, script)) {
        std::fprintf(stderr, "orvan: cannot read the script %s: %s\n", scriptPath,
                     std::strerror(errno));
        return 0;
    }

    if (!headless) {
        if (sdlStart()) {
            gBackend = &kSdlBackend;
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
    gHasScriptOrFrames = scriptPath != nullptr || frames > 0;
    // --shots-every alone writes into the folder that shot events use.
    if (shotsDir || shotsEvery) gShotsDir = shotsDir ? shotsDir : "shots";
    HeadlessConfig config{frames, (shotsDir || shotsEvery) ? gShotsDir.c_str() : nullptr,
                          shotsEvery ? shotsEvery : 1};
    headlessStart(config);
    gBackend = &kHeadlessBackend;
    if (scriptPath && !headlessLoadScript(script.c_str(), scriptPath)) {
        platformStop();
        return 0;
    }
    return 1;
}

void platformStop() {
    if (AppWindow* window = windowRecord()) destroyWindow(window);
    gBackend->stop();
    gBackend = &kHeadlessBackend;
    windowLayerReset();
    gHeadless = 0;
    gHasScriptOrFrames = 0;
}

int platformIsHeadless() {
    return gHeadless;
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
