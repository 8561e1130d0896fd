// main.cpp: the process entry: platform options and back end, then the program.
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>

#include "app/app_main.h"
#include "app/tour.h"
#include "app/usage.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
    PlatformOptions options;
    if (!platformParseOptions(&argc, argv, &options)) return 2;
    if (options.help || options.version) {
        options.help ? printUsage(stdout) : printVersion(stdout);
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    }
    if (!platformStart(options)) return 2;
    // Headless with nothing to play and no end: the built-in tour instead of running
    // unseen forever.
    const bool tour = platformIsHeadless() && !platformHasScriptOrFrames();
    if (tour) {
        std::fprintf(stderr, "orvan: playing the built-in tour (no display, no --script)\n");
        if (!platformPlayScript(kTourScript, "tour", "shots")) return 2;
    }
    const int status = appMain(argc, argv);
    platformStop();
    struct stat shots;
    if (tour && status == 0 && stat("shots", &shots) == 0) {
        char here[PATH_MAX];
        std::fprintf(stderr, "orvan: the tour's shots are in %s/shots/\n",
                     getcwd(here, sizeof here) ? here : ".");
    }
    return status;
}
