// platform_start.cpp: the platform options and the choice and start of a back end.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/clock.h"
#include "base/input_file.h"
#include "base/quoted.h"
#include "platform/backend.h"
#include "platform/headless/backend_headless.h"
#include "platform/platform.h"
#include "platform/recording.h"
#include "tessra/tessra.h"
#include "video/video_encoder.h"

namespace {

// The state of the current run, shared by the functions below. platformStart fills it in and
// platformStop clears all of it but gDisplayUnreachable, which lasts until the next start with
// parsed options, so that platformDisplayUnreachable can still answer after the failed start has
// been cleaned up.
int gHeadless;
int gDisplayUnreachable;  // platformDisplayUnreachable
int gHasScriptOrFrames;
int gSurfaceWidth, gSurfaceHeight;  // asked for by --size or --native; 0: not asked

// A whole argument as a count from 1 to 2^31 - 1.
bool parseCount(const char* text, int& count) {
    // strtol reports overflow through errno and does not clear it on success, so a value left by
    // an earlier call would otherwise reject a good number.
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    // end == text means no digits were read, as with an empty argument; a character left at *end
    // refuses "12x". The upper bound keeps the cast to int exact where long is wider.
    if (errno != 0 || end == text || *end != '\0' || value < 1 || value > 0x7FFFFFFF) return false;
    count = static_cast<int>(value);
    return true;
}

// A whole argument "WxH", each side a decimal number without sign, inside the range of
// surface sizes.
bool parseSize(const char* text, int& width, int& height) {
    long sides[2] = {};
    const char* p = text;
    for (int i = 0; i < 2; ++i) {
        // Each side must begin with a digit, which rules out the signs and leading blanks strtol
        // would accept.
        if (*p < '0' || *p > '9') return false;
        while (*p >= '0' && *p <= '9' && sides[i] < 100000) sides[i] = sides[i] * 10 + (*p++ - '0');
        if (*p != (i == 0 ? 'x' : '\0')) return false;
        ++p;
    }
    if (sides[0] < kSurfaceMinWidth || sides[0] > kSurfaceMaxWidth ||
        sides[1] < kSurfaceMinHeight || sides[1] > kSurfaceMaxHeight) {
        return false;
    }
    // The results are written only here, so a refused text leaves the caller's size as it was.
    width = static_cast<int>(sides[0]);
    height = static_cast<int>(sides[1]);
    return true;
}

// --native: the size of the display the window opens on, each side limited to the range
// of surface sizes; without a display (or when it does not say), a fixed size. Either
// exception is said in one line.
void chooseNativeSize() {
    int width = 0, height = 0;
    // A back end may have no displaySize routine, hence the test before the call. gBackend must
    // already be the running one, so platformStart calls this after run().
    if (!gBackend->window.displaySize || !gBackend->window.displaySize(&width, &height) ||
        width <= 0 || height <= 0) {
        gSurfaceWidth = kNativeWithoutDisplayWidth;
        gSurfaceHeight = kNativeWithoutDisplayHeight;
        std::fprintf(stderr, "orvan: --native without a display: the surface is %dx%d\n",
                     gSurfaceWidth, gSurfaceHeight);
        return;
    }
    // Each side is limited on its own, so the proportions can change: a display of 5120x1440 gives
    // a surface of 3840x1440.
    gSurfaceWidth = std::clamp(width, kSurfaceMinWidth, kSurfaceMaxWidth);
    gSurfaceHeight = std::clamp(height, kSurfaceMinHeight, kSurfaceMaxHeight);
    if (gSurfaceWidth != width || gSurfaceHeight != height) {
        std::fprintf(stderr, "orvan: --native: the display is %dx%d; the surface is %dx%d\n", width,
                     height, gSurfaceWidth, gSurfaceHeight);
    }
}

// Returns 1 so that a row's apply can pass the result straight on as its own success.
int setFlag(int& flag) {
    flag = 1;
    return 1;
}

// A count of 1 or more.
int applyCount(const char* name, int& count, const char* value) {
    if (parseCount(value, count)) return 1;
    std::fprintf(stderr, "orvan: %s needs a count of 1 or more, not '%s'\n", name,
                 quoteText(value).c_str());
    return 0;
}

int applySize(PlatformOptions& options, const char* value) {
    // Clearing native here, as applyNative clears the size, is what makes the last of the two
    // options count.
    options.native = 0;
    if (parseSize(value, options.width, options.height)) return 1;
    std::fprintf(stderr, "orvan: --size is WIDTHxHEIGHT from %dx%d to %dx%d, not '%s'\n",
                 kSurfaceMinWidth, kSurfaceMinHeight, kSurfaceMaxWidth, kSurfaceMaxHeight,
                 quoteText(value).c_str());
    return 0;
}

int applyVideo(PlatformOptions& options, const char* value) {
    options.videoPath = value;
    if (videoKnownExtension(value)) return 1;
    std::fprintf(stderr, "orvan: --video's name ends in .mp4 (H.264) or .webm (VP9), not '%s'\n",
                 quoteText(value).c_str());
    return 0;
}

int applyVideoQuality(PlatformOptions& options, const char* value) {
    // The row's `initial` is this same word, so platformParseOptions comes through here on every
    // parse, before any argument is read.
    if (!std::strcmp(value, "default")) {
        options.videoQuality = kVideoDefaultQuality;
        return 1;
    }
    errno = 0;
    char* end = nullptr;
    const long quality = std::strtol(value, &end, 10);
    // The limit is the same whatever the video's name: --video may stand later in the arguments,
    // so its extension may not be known yet.
    if (errno == 0 && end != value && *end == '\0' && quality >= 0 && quality <= kVideoQualityMax) {
        options.videoQuality = static_cast<int>(quality);
        return 1;
    }
    std::fprintf(stderr,
                 "orvan: --video-quality is 0 (best) to 51 for .mp4, to %d for .webm, not '%s'\n",
                 kVideoQualityMax, quoteText(value).c_str());
    return 0;
}

int applyNative(PlatformOptions& options, const char*) {
    options.native = 1;
    // A zero size makes platformSurfaceSize answer 0 until chooseNativeSize has asked the running
    // back end.
    options.width = options.height = 0;
    return 1;
}

// The common platform options. The back ends' own are listed where the empty row stands.
const PlatformOptionRow kCommonOptions[] = {
    {"--headless", nullptr, "no window, even with a display",
     [](PlatformOptions& o, const char*) { return setFlag(o.headless); }},
    {"--frames", "N", "end after N frames (headless)",
     [](PlatformOptions& o, const char* v) { return applyCount("--frames", o.frames, v); }},
    {"--script", "FILE",
     "headless input, one event a line: \"12 keydown 32\",\n"
     "\"50 mousemove 320 200\", \"51 lbuttondown 320 200\",\n"
     "\"80 shot NAME\", \"90 close\", \"120 clock 2016\" (the clock,\n"
     "milliseconds); # starts a comment",
     [](PlatformOptions& o, const char* v) {
         o.scriptPath = v;
         return 1;
     }},
    {"--shots", "DIR", "write the shown frames as PNG files into DIR (headless)",
     [](PlatformOptions& o, const char* v) {
         o.shotsDir = v;
         return 1;
     }},
    {"--shots-every", "N", "only every Nth frame (into shots/ without --shots)",
     [](PlatformOptions& o, const char* v) {
         return applyCount("--shots-every", o.shotsEvery, v);
     }},
    {"--record", "FILE",
     "write the session into FILE as it happens, a script\n"
     "that --script replays to the same pictures",
     [](PlatformOptions& o, const char* v) {
         o.recordPath = v;
         return 1;
     }},
    {"--video", "FILE",
     "headless: encode the shown frames into FILE, H.264 in .mp4\n"
     "or VP9 in .webm, 60 frames a second of the run's clock",
     applyVideo},
    {"--video-quality", "CRF",
     "the video's constant rate factor: lower is better and\n"
     "larger (mp4 0-51, default 20; webm 0-63, default 31)",
     applyVideoQuality, "default"},
    {"--stats", nullptr,
     "frames/s each second on standard error, with the time\n"
     "spent drawing and waiting for the present",
     [](PlatformOptions& o, const char*) { return setFlag(o.stats); }},
    {},  // the back ends' own options
    {"--size", "WxH",
     "the surface at W x H pixels, 320x240 to 3840x2160,\n"
     "instead of -res (M switches between it and 640x480)",
     applySize},
    {"--native", nullptr, "the surface at the display's size; headless, 1920x1080", applyNative},
    {"--help", nullptr, "print this text and exit",
     [](PlatformOptions& o, const char*) { return setFlag(o.help); }},
    {"--version", nullptr, "print the version and exit",
     [](PlatformOptions& o, const char*) { return setFlag(o.version); }},
};

// The rows of platformOptionRows, made again at each call (a back end may have been added).
constexpr int kMostRows = 64;
// One array serves every caller: each call of platformOptionRows refills it in place, including
// the calls findOption makes while platformParseOptions is going through its arguments.
const PlatformOptionRow* gRows[kMostRows];

// Names match whole, so "--frame" does not find "--frames". The first match wins, in the order
// --help lists the rows.
const PlatformOptionRow* findOption(const std::string& name) {
    int count = 0;
    const PlatformOptionRow* const* rows = platformOptionRows(&count);
    for (int i = 0; i < count; ++i) {
        if (name == rows[i]->name) return rows[i];
    }
    return nullptr;
}

// The one route of presented frames: the rasteriser's present hook, to the running back
// end, timed for --stats.
void presentFrame(void*, const uint16_t* pixels, int width, int height, int swapInterval) {
    // A call without pixels is passed on with a swap interval of 0, but counts as no frame: it is
    // neither timed nor recorded.
    if (!pixels) {
        gBackend->present(nullptr, width, height, 0);
        return;
    }
    // Taken before the present, so that the time spent inside the back end can be measured from
    // it.
    const int64_t start = frameStatsNow();
    gBackend->present(pixels, width, height, swapInterval);
    frameStatsPresented(start);
    recordingFrame();
}

// --record, once the back end and its script run; 1, or 0 after saying why it cannot.
int startRecording(const PlatformOptions& options) {
    // The back end already runs at this point, so a recording that cannot start has to stop it
    // again before platformStart returns 0.
    if (!options.recordPath || recordingStart(options.recordPath)) return 1;
    platformStop();
    return 0;
}

// gBackend is set before the present hook is installed, because presentFrame goes through gBackend
// for every frame.
void run(const PlatformBackend* backend, const PlatformOptions& options) {
    gBackend = backend;
    clockUse(backend->clockMillis);
    // A headless video's encoder works beside the drawing on cores of its own.
    const bool video = options.videoPath && backend == &kHeadlessBackend;
    rasReserveCores(backend->reservedCores + (video ? videoReservedCores() : 0));
    rasSetPresentHook(presentFrame);
}

}  // namespace

const PlatformOptionRow* const* platformOptionRows(int* count) {
    int n = 0;
    for (const PlatformOptionRow& row : kCommonOptions) {
        // The nameless row is only a marker: the options of every registered back end are put in
        // its place, in registration order.
        if (row.name) {
            gRows[n++] = &row;
            continue;
        }
        for (int b = 0; b < platformBackendCount(); ++b) {
            const PlatformBackend* backend = platformBackendAt(b);
            for (int i = 0; i < backend->options.count && n < kMostRows; ++i) {
                gRows[n++] = &backend->options.rows[i];
            }
        }
    }
    *count = n;
    return gRows;
}

void platformPrintOptions(std::FILE* out) {
    // "  --name VALUE" in a column of 20, the text beside it, its further lines under it.
    int count = 0;
    const PlatformOptionRow* const* rows = platformOptionRows(&count);
    for (int i = 0; i < count; ++i) {
        const PlatformOptionRow& row = *rows[i];
        std::string label = row.name;
        if (row.value) label = label + " " + row.value;
        // Two blanks, a label padded to 17 and one more blank make the 20 columns that further
        // lines are indented by. Padding does not cut a longer label.
        std::fprintf(out, "  %-17s ", label.c_str());
        for (const char* p = row.help; *p; ++p) {
            std::fputc(*p, out);
            if (*p == '\n') std::fputs("                    ", out);
        }
        std::fputc('\n', out);
    }
}

int platformParseOptions(int* argc, char** argv, PlatformOptions* options) {
    *options = PlatformOptions{};
    int count = 0;
    const PlatformOptionRow* const* rows = platformOptionRows(&count);
    // Defaults go through the same apply routines as arguments. They come after the reset and
    // before the arguments, so that an argument overrides them.
    for (int i = 0; i < count; ++i) {
        if (rows[i]->initial) rows[i]->apply(*options, rows[i]->initial);
    }
    // Kept arguments are moved down in place; kept never passes i, so nothing unread is
    // overwritten. "orvan --frames 60 -tex a" becomes "orvan -tex a", with a count of 3.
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
        // The name ends at the first '=', so a value may hold more of them: "--shots=a=b" gives
        // the folder "a=b".
        const std::string name(arg, equals ? static_cast<size_t>(equals - arg) : std::strlen(arg));
        const PlatformOptionRow* option = findOption(name);
        if (!option) {
            std::fprintf(stderr, "orvan: unknown option %s (orvan --help lists the options)\n",
                         quoteText(name).c_str());
            return 0;
        }
        const char* value = nullptr;
        if (option->value) {
            if (equals) {
                value = equals + 1;
            } else if (i + 1 < *argc) {
                // The next argument is taken whatever it looks like: in "--script --stats" the
                // script's name is "--stats". Advancing i keeps it from being read again as an
                // option.
                value = argv[++i];
            }
            // Also refuses "--frames=", so a row that takes a value is never applied to a null or
            // empty argument.
            if (!value || !*value) {
                std::fprintf(stderr, "orvan: %s needs a value\n", name.c_str());
                return 0;
            }
        } else if (equals) {
            std::fprintf(stderr, "orvan: %s takes no value\n", name.c_str());
            return 0;
        }
        // The apply routine has already printed the reason. On any failure *argc keeps its old
        // count, though arguments may have been moved already.
        if (!option->apply(*options, value)) return 0;
    }
    *argc = kept;
    // Keeps the vector null-terminated at its new length, as main's is.
    argv[kept] = nullptr;
    return 1;
}

int platformStart(int* argc, char** argv) {
    PlatformOptions options;
    if (platformParseOptions(argc, argv, &options)) return platformStart(options);
    // Ends a run that may still be going, as the other overload does at its start, so a failed
    // call leaves nothing running.
    platformStop();
    return 0;
}

int platformDisplayUnreachable() {
    return gDisplayUnreachable;
}

int platformStart(const PlatformOptions& options) {
    // Ends any earlier run first, which also completes its recording and video and clears the
    // state set below.
    platformStop();
    gDisplayUnreachable = 0;
    const char* scriptPath = options.scriptPath;
    std::string script, reason;
    // The script is read before anything is installed or started, so this failure has nothing to
    // undo.
    if (scriptPath && !readInputFile(scriptPath, script, reason)) {
        std::fprintf(stderr, "orvan: cannot read the script %s: %s\n",
                     quoteFileName(scriptPath).c_str(), reason.c_str());
        return 0;
    }
    // From here on every failure must take this back, either directly or through platformStop.
    stopRequestsInstall();
    frameStatsEnable(options.stats);
    gSurfaceWidth = options.width;
    gSurfaceHeight = options.height;

    const PlatformBackend* chosen = nullptr;
    // A back end asked for by name goes before --headless, and there is no falling back to another
    // when it does not start.
    if (options.backend) {
        chosen = platformBackendNamed(options.backend);
        const char* why = "there is none of that name";
        // 0 and -1 (its display cannot be reached) both leave the named back end unstarted.
        const int started = chosen ? chosen->start(options, &why) : 0;
        if (started <= 0) {
            std::fprintf(stderr, "orvan: the %s back end cannot start (%s)\n", options.backend,
                         why);
            if (started < 0) gDisplayUnreachable = 1;
            stopRequestsRemove();
            return 0;
        }
    } else if (!options.headless) {
        const char* why = "there is no back end that shows one";
        // Back ends with a display are tried in order. A positive answer from start ends the
        // search, 0 moves on to the next, and a negative one fails the whole start instead of
        // going headless. The last text in why goes into the notice below.
        for (int i = 0; !chosen && i < platformBackendCount(); ++i) {
            const PlatformBackend* backend = platformBackendAt(i);
            if (!backend->display) continue;
            const int started = backend->start(options, &why);
            if (started < 0) {
                std::fprintf(stderr, "orvan: %s\n", why);
                gDisplayUnreachable = 1;
                stopRequestsRemove();
                return 0;
            }
            if (started) chosen = backend;
        }
        if (!chosen) std::fprintf(stderr, "orvan: no display (%s); running headless\n", why);
    }
    // Reached without a choice when --headless was given or when no display back end started.
    if (!chosen) {
        const char* why = "";
        kHeadlessBackend.start(options, &why);
        chosen = &kHeadlessBackend;
    }
    run(chosen, options);
    if (options.native) chooseNativeSize();
    // Headless-only options are mentioned and ignored here, not refused, and gHeadless stays 0 as
    // platformStop left it.
    if (chosen != &kHeadlessBackend) {
        if (options.frames || scriptPath || options.shotsDir || options.shotsEvery ||
            options.videoPath) {
            std::fprintf(stderr,
                         "orvan: --frames, --script, --shots and --video apply to headless runs "
                         "(add --headless); ignored\n");
        }
        return startRecording(options);
    }
    gHeadless = 1;
    gHasScriptOrFrames = scriptPath != nullptr || options.frames > 0;
    // The back end is running by now, so a script that does not load needs the full platformStop,
    // not just stopRequestsRemove.
    if (scriptPath && !headlessLoadScript(script, scriptPath)) {
        platformStop();
        return 0;
    }
    return startRecording(options);
}

int platformFinish() {
    // Both are finished whatever the other's result: recordingStop has run before the && and the
    // video is its left side, so a failed recording does not leave the video uncompleted.
    const int recorded = recordingStop();
    return headlessFinishVideo() && recorded;
}

// The order matters: outputs are completed and the window destroyed while gBackend is still the
// running one, and the hook is removed before the back end stops, so that no frame reaches a
// stopped one.
void platformStop() {
    platformFinish();
    if (AppWindow* window = windowRecord()) destroyWindow(window);
    rasSetPresentHook(nullptr);
    if (gBackend->stop) gBackend->stop();
    stopRequestsRemove();
    // gBackend goes back to the headless one and is never null, so a second platformStop calls
    // that one's stop routine, if it has one.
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
    // The two sides are set together and an accepted width is at least 320, so a width of 0 means
    // no size was asked for. The outputs are then left untouched.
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
    // The shot folder and the flag change only once the script has loaded. The flag makes
    // platformHasScriptOrFrames answer 1 even for a run started without --script or --frames.
    if (!headlessLoadScript(text, name)) return 0;
    headlessSetShotDir(shotsDir);
    gHasScriptOrFrames = 1;
    return 1;
}
