// web_main.cpp: the page's entry: the platform options (from the page's address) and the
// back end, then the program a step at a time, driven by the page once a display frame
// (orvan.js calls orvan_frame from requestAnimationFrame).
#include <emscripten.h>

#include <cstdio>

#include "app/app_main.h"
#include "app/usage.h"
#include "base/input_file.h"
#include "platform/platform.h"
#include "platform/web/web_page.h"

namespace {

// Steps one call takes at most without a frame (a box that waits, a string of messages):
// the page gets control back at once either way.
constexpr int kMostStepsWithoutFrame = 64;

int gRunning;

// The page learns how the run ended (0 a normal end; else a failure it shows).
void ended(int status) {
    gRunning = 0;
    std::fflush(stdout);
    std::fflush(stderr);
    EM_ASM(
        {
            if (Module.orvanPage) Module.orvanPage.ended($0);
        },
        status);
}

}  // namespace

// Steps until a frame is shown, or the run ends: 1 while it goes on, 0 once it has ended.
extern "C" EMSCRIPTEN_KEEPALIVE int orvan_frame() {
    if (!gRunning) return 0;
    const int shown = webFramesShown();
    for (int steps = 0; steps < kMostStepsWithoutFrame; ++steps) {
        const AppStep step = appStep();
        if (step.finished) {
            appEnd();
            const int shotFailed = platformShotFailed();
            platformStop();
            ended(step.status == 0 && shotFailed ? 3 : step.status);
            return 0;
        }
        if (webFramesShown() != shown) break;
    }
    return 1;
}

int main(int argc, char** argv) {
    PlatformOptions options;
    if (!platformParseOptions(&argc, argv, &options)) {
        ended(2);
        return 0;
    }
    if (options.help || options.version) {
        options.help ? printUsage(stdout) : printVersion(stdout);
        ended(0);
        return 0;
    }
    // A scripted run (--headless --script) shows its frames on the page too.
    webShowHeadlessFrames();
    if (!platformStart(options)) {
        ended(2);
        return 0;
    }
    dataFolderFind();
    appStart(argc, argv);
    gRunning = 1;
    return 0;  // the runtime stays: the page steps the program from here on
}
