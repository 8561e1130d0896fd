// main.cpp: the process entry: platform options and back end, then the program.
#include <unistd.h>

#include <climits>
#include <cstdio>

#include "app/app_main.h"
#include "app/tour.h"
#include "app/usage.h"
#include "base/input_file.h"
#include "platform/platform.h"

namespace {

// Exit status of a run that ended normally but could not write one of its shots, its
// recording or its video.
constexpr int kShotsNotWritten = 3;

void sayWhereTheTourShotsAre(int written, int failed) {
    char here[PATH_MAX];
    const char* folder = getcwd(here, sizeof here) ? here : ".";
    if (written == 0) {
        std::fprintf(stderr, "orvan: the tour wrote no shots\n");
    } else if (failed) {
        std::fprintf(stderr, "orvan: the tour wrote %d shot%s into %s/shots/ before one failed\n",
                     written, written == 1 ? "" : "s", folder);
    } else {
        std::fprintf(stderr, "orvan: the tour's shots are in %s/shots/\n", folder);
    }
}

}  // namespace

int main(int argc, char** argv) {
    PlatformOptions options;
    if (!platformParseOptions(&argc, argv, &options)) return 2;
    if (options.help || options.version) {
        options.help ? printUsage(stdout) : printVersion(stdout);
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    }
    if (!platformStart(options))
        return platformDisplayUnreachable() ? kDisplayUnreachableStatus : 2;
    // Headless with nothing to play and no end: the built-in tour instead of running
    // unseen forever.
    const bool tour = platformIsHeadless() && !platformHasScriptOrFrames();
    if (tour) {
        std::fprintf(stderr, "orvan: playing the built-in tour (no display, no --script)\n");
        if (!platformPlayScript(kTourScript, "tour", "shots")) return 2;
    }
    // The program's data/ from the working folder, else beside the executable, else the
    // install's; captures and error.txt stay in the working folder.
    dataFolderFind();
    // The program, one step at a time: a message or a frame each.
    appStart(argc, argv);
    AppStep step;
    do {
        platformWaitWhileAway();  // minimised, hidden or covered: no frames until it is back
        step = appStep();
    } while (!step.finished);
    appEnd();
    const int status = step.status;
    const int shotsWritten = platformShotsWritten(), shotFailed = platformShotFailed();
    const int finished = platformFinish();  // the recording and the video
    platformStop();
    if (tour && status == 0) sayWhereTheTourShotsAre(shotsWritten, shotFailed);
    // The run did not do all it was asked: what failed was named on stderr.
    return status == 0 && (shotFailed || !finished) ? kShotsNotWritten : status;
}
