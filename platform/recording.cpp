// recording.cpp: the session written as a script, one line an event.
#include "platform/recording.h"

#include <cstdio>

#include "base/clock.h"
#include "base/quoted.h"
#include "base/staged_file.h"

namespace {

// Turns handed-out messages and presented frames into numbered text lines in a staged file.
// recordingStart opens the file and resets the shared state, recordingMessage and recordingFrame
// append to it, and recordingStop commits it. Outside a recording, the two appending calls do
// nothing.
StagedFile gFile;
bool gRecording;
uint32_t gFrames;    // frames presented since the recording began
bool gCloseWritten;  // a close re-posted (the intro hands it on) is written once

// The script's name of a message, and whether it carries a key (1) or a position (2).
struct Recorded {
    unsigned message;
    const char* name;
    int arguments;
};
// A message without a row here is left out of the recording.
constexpr Recorded kRecorded[] = {
    {MSG_KEYDOWN, "keydown", 1},     {MSG_KEYUP, "keyup", 1},
    {MSG_MOUSEMOVE, "mousemove", 2}, {MSG_LBUTTONDOWN, "lbuttondown", 2},
    {MSG_LBUTTONUP, "lbuttonup", 2}, {MSG_RBUTTONDOWN, "rbuttondown", 2},
    {MSG_RBUTTONUP, "rbuttonup", 2}, {MSG_MBUTTONDOWN, "mbuttondown", 2},
    {MSG_MBUTTONUP, "mbuttonup", 2}, {MSG_CLOSE, "close", 0},
};

void writeLine(const char* line, int length) {
    if (length > 0) stagedWrite(gFile, line, static_cast<size_t>(length));
}

// Holding the clock and writing its value are one step, so the line carries the held value.
void writeClock() {
    char line[48];
    writeLine(line, std::snprintf(line, sizeof line, "%u clock %u\n", gFrames, clockHold()));
}

}  // namespace

int recordingStart(const char* path) {
    // Completes a recording still running before gFile is opened again.
    recordingStop();
    if (!stagedOpen(gFile, path)) {
        std::fprintf(stderr, "orvan: cannot record into %s: %s\n", quoteFileName(path).c_str(),
                     stagedErrorText(gFile.error));
        return 0;
    }
    gRecording = true;
    gFrames = 0;
    gCloseWritten = false;
    const char kHeader[] = "# an Orvan session: orvan --headless --script FILE replays it\n";
    // The size less one leaves out the terminating null.
    stagedWrite(gFile, kHeader, sizeof kHeader - 1);
    writeClock();
    return 1;
}

void recordingMessage(const Message& message) {
    if (!gRecording) return;
    for (const Recorded& r : kRecorded) {
        if (r.message != message.message) continue;
        // Later closes are dropped until recordingStart clears the flag.
        if (r.message == MSG_CLOSE && gCloseWritten) return;
        gCloseWritten = gCloseWritten || r.message == MSG_CLOSE;
        char line[64];
        int length = 0;
        if (r.arguments == 0) {
            length = std::snprintf(line, sizeof line, "%u %s\n", gFrames, r.name);
        } else if (r.arguments == 1) {
            // Only the low byte of wParam is written, so a key is 0 to 255.
            length = std::snprintf(line, sizeof line, "%u %s %u\n", gFrames, r.name,
                                   static_cast<unsigned>(message.wParam & 0xFF));
        } else {
            length = std::snprintf(line, sizeof line, "%u %s %d %d\n", gFrames, r.name,
                                   pointParamX(message.lParam), pointParamY(message.lParam));
        }
        writeLine(line, length);
        return;
    }
}

void recordingFrame() {
    if (!gRecording) return;
    // Counted before the clock is written, so the new clock line and the messages after it share a
    // number: after the first present, both start with 1.
    ++gFrames;
    writeClock();
}

int recordingStop() {
    if (!gRecording) return 1;
    // Cleared before the commit, so a repeated call returns 1 at once, even after a failed commit.
    gRecording = false;
    // Released before the commit's result is known, so a failed write does not leave the clock
    // held.
    clockRelease();
    if (stagedCommit(gFile)) return 1;
    std::fprintf(stderr, "orvan: cannot write the recording %s: %s\n",
                 quoteFileName(gFile.path).c_str(), stagedErrorText(gFile.error));
    return 0;
}
