// backend_headless.cpp: the headless back end: no display, scripted input, virtual clock
// (16 ms a frame, or the script's clock values).
#include "platform/headless/backend_headless.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/folders.h"
#include "base/quoted.h"
#include "base/staged_file.h"
#include "platform/backend.h"
#include "platform/headless/headless_script.h"
#include "platform/headless/png_writer.h"
#include "platform/platform.h"
#include "video/video_encoder.h"

namespace {

// The display a headless window is maximised on; the pointer starts at its centre.
constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;
// Frames a finished script leaves the program before closing it (5 s at 60 frames a second).
constexpr int kFramesAfterScript = 300;
// Each present advances the virtual clock by one frame of a 60 Hz display.
constexpr uint32_t kMillisPerFrame = 16;

// What the run's options ask of the back end.
struct HeadlessConfig {
    int frames;             // 0: no limit
    std::string shotsDir;   // empty: no shots unless the script asks
    int shotsEvery;         // write every Nth presented frame into shotsDir
    std::string videoPath;  // empty: no video
    int videoQuality;
};
HeadlessConfig gConfig;
std::vector<ScriptEvent> gScript;  // the events delivered as messages, shots and closes
size_t gNextEvent;
// The script's clock values: each sets the clock when its frame's drawing begins.
std::vector<ScriptEvent> gClockEvents;
size_t gNextClock;
int gScriptLoaded;
int gFramesPresented;
int gScriptEndFrame;  // frames presented when the last event was delivered
int gCloseSent;
std::string gShotDir = "shots";  // where `shot` events write
std::string gPendingShot;        // name for the next presented frame, when a shot is due
int gShotPending;
int gShotsFailed;  // stop writing after the first failure, said once
int gShotsWritten;
int gPointerX = kScreenWidth / 2, gPointerY = kScreenHeight / 2;
int gScriptFrames;  // the frames the script plays (for the time left), 0 when unknown

// --video: the encoder, made at the first frame (at the surface's size).
VideoEncoder* gVideo;
int gVideoFailed;
int64_t gVideoLastFrame;    // the last frame number given to the encoder
uint32_t gVideoClockStart;  // the clock of the first frame, with a script's clock
// Progress on one line, only when standard error is a terminal.
bool gVideoProgress;
std::chrono::steady_clock::time_point gVideoStarted, gVideoShown;
HeadlessFrameHook gFrameHook;

// The pointer kept inside the window layer's confinement, when there is one.
void clampPointer() {
    int left, top, right, bottom;
    if (!getClipCursor(&left, &top, &right, &bottom)) return;
    // The confinement rectangle excludes its right and bottom edges.
    if (gPointerX >= right) gPointerX = right - 1;
    if (gPointerY >= bottom) gPointerY = bottom - 1;
    if (gPointerX < left) gPointerX = left;
    if (gPointerY < top) gPointerY = top;
}

ShotTextWriter gShotText;
StagedFile gTextFile;
char gText[1 << 16];  // the frame's words, formatted before they are written

// NAME.txt beside a shot, staged like the shot itself. 1, or 0 with the reason in `reason`.
int writeShotText(const char* path, const char** reason) {
    if (!gShotText) return 1;
    std::FILE* memory = fmemopen(gText, sizeof gText, "w");
    if (!memory) {
        *reason = std::strerror(errno);
        return 0;
    }
    gShotText(memory);
    const long length = std::ftell(memory);
    std::fclose(memory);
    if (length < 0 || static_cast<size_t>(length) >= sizeof gText - 1) {
        *reason = "the frame's text does not fit";
        return 0;
    }
    if (stagedOpen(gTextFile, path)) {
        stagedWrite(gTextFile, gText, static_cast<size_t>(length));
        if (stagedCommit(gTextFile)) return 1;
    }
    *reason = stagedErrorText(gTextFile.error);
    return 0;
}

// NAME.png (and NAME.txt) in the folder, which is made when missing. The first shot that
// cannot be written is reported and ends the shots of the run.
void writeShot(const char* dir, const char* name, const uint16_t* pixels, int width, int height) {
    if (gShotsFailed) return;
    char path[PATH_MAX];
    const char* reason = nullptr;
    if (std::snprintf(path, sizeof path, "%s/%s.png", dir, name) >= static_cast<int>(sizeof path)) {
        reason = std::strerror(ENAMETOOLONG);
    } else if (!makeDirectories(dir)) {
        reason = std::strerror(errno);
    } else if (!writePng565(path, pixels, width, height)) {
        reason = pngWriteError();
    } else {
        std::snprintf(path, sizeof path, "%s/%s.txt", dir, name);
        if (writeShotText(path, &reason)) {
            gShotsWritten += 1;
            return;
        }
    }
    std::fprintf(stderr, "orvan: cannot write %s: %s; no more shots are written\n",
                 quoteFileName(path).c_str(), reason);
    gShotsFailed = 1;
}

void deliver(const ScriptEvent& event) {
    if (event.kind == SCRIPT_CLOSE) {
        windowPostClose();
        return;
    }
    if (event.kind == SCRIPT_SHOT) {
        gPendingShot = event.name;
        gShotPending = 1;
        return;
    }
    const unsigned message = event.message;
    if (message == MSG_KEYDOWN || message == MSG_KEYUP) {
        windowPostKey(static_cast<unsigned>(event.a), message == MSG_KEYDOWN, 0, 0);
        return;
    }
    gPointerX = event.a;
    gPointerY = event.b;
    clampPointer();
    // As over a real window, the pointer's arrival asks for the cursor shape first.
    if (message == MSG_MOUSEMOVE) windowPostSetCursor(message);
    windowPostPointer(message, gPointerX, gPointerY);
}

// Room an event needs in the queue: a pointer event posts two messages (the cursor shape
// first), and one place stays for the character a key's message is translated into, or a
// close requested meanwhile.
constexpr unsigned kRoomPerEvent = 3;

void headlessPump() {
    if (!windowRecord()) return;  // events wait for the window
    // What does not fit waits for the next pump, which comes as soon as the program takes
    // a message: all of a frame's events are delivered before the next frame is drawn.
    while (gNextEvent < gScript.size() &&
           gScript[gNextEvent].frame <= static_cast<uint32_t>(gFramesPresented) &&
           windowQueueRoom() >= kRoomPerEvent) {
        deliver(gScript[gNextEvent++]);
        if (gNextEvent == gScript.size()) gScriptEndFrame = gFramesPresented;
    }
}

void sayVideoFailed(const char* reason) {
    if (gVideoProgress) std::fputc('\n', stderr);
    std::fprintf(stderr, "orvan: cannot write the video %s: %s; the run ends\n",
                 quoteFileName(gConfig.videoPath).c_str(), reason);
    gVideoFailed = 1;
    if (!gCloseSent) gCloseSent = windowPostClose();
}

// "orvan: video: 600 frames, 212 frames/s, 3 s left", written over itself 4 times a second.
void showVideoProgress(bool last) {
    const auto now = std::chrono::steady_clock::now();
    if (!gVideoProgress || (!last && now - gVideoShown < std::chrono::milliseconds(250))) return;
    gVideoShown = now;
    const double seconds = std::chrono::duration<double>(now - gVideoStarted).count();
    const double rate = seconds > 0 ? gFramesPresented / seconds : 0;
    const int total = gConfig.frames > 0 ? gConfig.frames : gScriptFrames;
    char left[32] = "";
    if (total > gFramesPresented && rate > 0 && !last) {
        std::snprintf(left, sizeof left, ", %.0f s left", (total - gFramesPresented) / rate);
    }
    std::fprintf(stderr, "\rorvan: video: %d frames, %.0f frames/s%s\033[K%s", gFramesPresented,
                 rate, left, last ? "\n" : "");
}

// The shown frame into the video, at its 60th of a second: the frame count on the virtual
// clock, or where the script's clock puts it (of two frames in one 60th, the first).
void encodeFrame(const uint16_t* pixels, int width, int height, uint32_t shownAt) {
    if (gConfig.videoPath.empty() || gVideoFailed) return;
    if (!gVideo) {
        char reason[256];
        gVideo =
            videoOpen(VideoSettings{gConfig.videoPath.c_str(), width, height, gConfig.videoQuality},
                      reason, sizeof reason);
        if (!gVideo) return sayVideoFailed(reason);
        gVideoClockStart = shownAt;
        gVideoStarted = gVideoShown = std::chrono::steady_clock::now();
    }
    const int64_t frame =
        gClockEvents.empty() ? gFramesPresented - 1
                             : (static_cast<int64_t>(shownAt - gVideoClockStart) * 60 + 500) / 1000;
    if (frame <= gVideoLastFrame) return;
    gVideoLastFrame = frame;
    if (!videoPush(gVideo, pixels, width, height, frame)) {
        char reason[256];
        videoFinish(gVideo, reason, sizeof reason);
        gVideo = nullptr;
        return sayVideoFailed(reason);
    }
    showVideoProgress(false);
}

// Clock events due at the frames presented so far, in order: the last one holds.
void applyClockEvents() {
    while (gNextClock < gClockEvents.size() &&
           gClockEvents[gNextClock].frame <= static_cast<uint32_t>(gFramesPresented)) {
        clockSet(gClockEvents[gNextClock++].millis);
    }
}

// Everything happens in the call: when it returns, the frame is written and let go of.
void headlessPresent(const uint16_t* pixels, int width, int height, int) {
    if (!pixels) return;                     // the surface closes
    const uint32_t shownAt = clockMillis();  // the time the frame was drawn at
    ++gFramesPresented;
    clockAdvance(kMillisPerFrame);
    applyClockEvents();
    if (gFrameHook &&
        gFrameHook(pixels, width, height, gShotPending ? gPendingShot.c_str() : nullptr)) {
        gShotPending = 0;
    }
    if (gShotPending) {
        gShotPending = 0;
        char number[32];
        std::snprintf(number, sizeof number, "frame%06d", gFramesPresented);
        writeShot(gShotDir.c_str(), gPendingShot.empty() ? number : gPendingShot.c_str(), pixels,
                  width, height);
    }
    if (!gConfig.shotsDir.empty() && gFramesPresented % gConfig.shotsEvery == 0) {
        char number[32];
        std::snprintf(number, sizeof number, "frame%06d", gFramesPresented);
        writeShot(gConfig.shotsDir.c_str(), number, pixels, width, height);
    }
    encodeFrame(pixels, width, height, shownAt);
    if (gCloseSent) return;
    if (gConfig.frames > 0 && gFramesPresented >= gConfig.frames) {
        gCloseSent = windowPostClose();
    } else if (gConfig.frames == 0 && gScriptLoaded && gNextEvent == gScript.size() &&
               gFramesPresented - gScriptEndFrame >= kFramesAfterScript) {
        // Under the video's progress line, not on its end.
        std::fprintf(stderr, "%sorvan: the script has ended; closing\n",
                     gVideo && gVideoProgress ? "\n" : "");
        gCloseSent = windowPostClose();
    }
}

// A maximised window covers the whole screen.
void showWindow(AppWindow*, int maximized, int* x, int* y, int* width, int* height) {
    if (maximized) {
        *x = 0;
        *y = 0;
        *width = kScreenWidth;
        *height = kScreenHeight;
    }
}

void getPointer(int* x, int* y) {
    *x = gPointerX;
    *y = gPointerY;
}

void resetState() {
    clockSet(0);
    videoAbandon(gVideo);
    gVideo = nullptr;
    gVideoFailed = 0;
    gVideoLastFrame = -1;
    gVideoProgress = false;
    gScriptFrames = 0;
    gConfig = HeadlessConfig{0, "", 1, "", kVideoDefaultQuality};
    gScript.clear();
    gNextEvent = 0;
    gClockEvents.clear();
    gNextClock = 0;
    gScriptLoaded = 0;
    gFramesPresented = 0;
    gScriptEndFrame = 0;
    gCloseSent = 0;
    gShotDir = "shots";
    gPendingShot.clear();
    gShotPending = 0;
    gShotsFailed = 0;
    gShotsWritten = 0;
    gPointerX = kScreenWidth / 2;
    gPointerY = kScreenHeight / 2;
}

int start(const PlatformOptions& options, const char**) {
    resetState();
    gConfig.frames = options.frames;
    gConfig.shotsEvery = options.shotsEvery ? options.shotsEvery : 1;
    // --shots-every alone writes into the folder that shot events use.
    if (options.shotsDir || options.shotsEvery) {
        gShotDir = options.shotsDir ? options.shotsDir : "shots";
        gConfig.shotsDir = gShotDir;
        // Partial shots that ended runs left there (a SIGKILL) go before new ones come.
        stagedRemoveLeftovers(gShotDir.c_str());
    }
    if (options.videoPath) gConfig.videoPath = options.videoPath;
    gConfig.videoQuality = options.videoQuality;
    gVideoProgress = options.videoPath && isatty(STDERR_FILENO);
    return 1;
}

void stop() {
    resetState();
}

}  // namespace

// No display, no boxes (their text goes to standard error), the virtual clock.
const PlatformBackend kHeadlessBackend = {
    .name = "headless",
    .start = start,
    .stop = stop,
    .window = {.show = showWindow},
    .pumpEvents = headlessPump,
    .present = headlessPresent,
    .pointer = {.confinementChanged = clampPointer, .get = getPointer},
};

int headlessLoadScript(std::string_view text, const char* name) {
    std::string error;
    if (!parseScript(text, name, gScript, error)) {
        std::fprintf(stderr, "orvan: %s\n", error.c_str());
        return 0;
    }
    gClockEvents.clear();
    for (const ScriptEvent& event : gScript) {
        if (event.kind == SCRIPT_CLOCK) gClockEvents.push_back(event);
    }
    std::erase_if(gScript, [](const ScriptEvent& event) { return event.kind == SCRIPT_CLOCK; });
    gNextEvent = 0;
    gNextClock = 0;
    gScriptLoaded = 1;
    // A script ends at its first close, else at the earliest after its last event (which
    // may end the program, as Escape does, or leave it to the close 300 frames later).
    gScriptFrames = gScript.empty() ? 0 : static_cast<int>(gScript.back().frame) + 1;
    for (const ScriptEvent& event : gScript) {
        if (event.kind == SCRIPT_CLOSE) {
            gScriptFrames = static_cast<int>(event.frame) + 1;
            break;
        }
    }
    applyClockEvents();
    return 1;
}

int headlessFinishVideo() {
    if (gVideoFailed) return 0;
    if (!gVideo) return 1;
    showVideoProgress(true);
    char reason[256];
    const int ok = videoFinish(gVideo, reason, sizeof reason);
    gVideo = nullptr;
    if (!ok) sayVideoFailed(reason);
    return ok;
}

void headlessSetFrameHook(HeadlessFrameHook hook) {
    gFrameHook = hook;
}

void headlessSetShotDir(const char* dir) {
    gShotDir = dir;
}

void platformSetShotText(ShotTextWriter writer) {
    gShotText = writer;
}

int platformShotsWritten() {
    return gShotsWritten;
}

int platformShotFailed() {
    return gShotsFailed;
}
