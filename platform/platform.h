// platform.h: starting and stopping the window system's back end.
//
// main(argc, argv) calls platformParseOptions first: it removes the platform options
// (those that start with "--") from the argument vector, so that the program's own parser
// sees exactly its grammar. platformStart then starts a back end (platform/backend.h):
// `sdl`, a real window through SDL2, or `headless`, no display at all. Headless is chosen
// by --headless, and automatically, with a one-line notice on standard error, when no
// display can be opened.
//
// Platform options, each `--name value` or `--name=value`; a lone `--` ends them, and
// every argument after it is the program's. Each is one PlatformOptionRow: the common
// ones in platform_start.cpp, a back end's own beside it (its table's options), all
// listed by platformOptionRows, from which the parser and --help's lines are made;
// `--size` and `--native` (the last of the two counts) take kSurface* sizes, and
// --native without a display kNativeWithoutDisplay*, said in a line.
//
// Script events (frame = frames presented so far when the event is delivered):
//   keydown VK | keyup VK                  virtual-key code, 0..255
//   mousemove X Y | lbuttondown X Y | lbuttonup X Y | rbuttondown X Y | rbuttonup X Y
//   mbuttondown X Y | mbuttonup X Y        surface pixels
//   close                                  posts the close message
//   shot [NAME]                            writes the next presented frame as NAME.png
//                                          (frame number when no name) into the shots
//                                          folder (--shots, else "shots")
//   clock MS                               the clock reads MS (0..4294967295) from this
//                                          frame on, stepping 16 ms a frame after it; a
//                                          recording has one for every frame
// Lines starting with '#' and blank lines are skipped; a tab counts as a blank. A NUL or
// any other control byte, in any line, is an error naming the line. Error messages quote
// at most 80 characters of the line, with such bytes written as \xNN. A script that does
// not end the program is followed, 300 frames after its last event, by the close message,
// unless --frames says when to stop.
#pragma once

#include <cstdio>

// The platform options of one run. The texts point into the argument vector.
struct PlatformOptions {
    int headless;
    int frames;      // 0: no end of its own
    int shotsEvery;  // 0: not given
    const char* scriptPath;
    const char* shotsDir;
    int help;
    int version;
    int stats;               // frames/s and where the time goes, once a second on standard error
    int width, height;       // --size; 0 when not given
    int native;              // --native
    const char* recordPath;  // --record: the session written as a script into this file
    const char* videoPath;   // --video (headless): the shown frames as a video file
    int videoQuality;        // --video-quality: the rate factor, or -1 for the codec's default
    // The back end to start by name (platform/backend.h), instead of the usual choice;
    // null: the usual. No option sets it: a program or a test that brings its own does.
    const char* backend;
};

// One platform option: its name ("--frames"), the value it takes as --help names it
// ("N"; null: it takes none), its text in --help (line ends start lines that --help
// indents like the first), and what it does (value null for an option without one): 1, or
// 0 after printing on standard error why the value does not do. A back end's options
// keep what they ask for in the back end, and `initial`, when not null, is applied before
// the arguments are read, so that every parse starts from the defaults.
struct PlatformOptionRow {
    const char* name;
    const char* value;
    const char* help;
    int (*apply)(PlatformOptions& options, const char* value);
    const char* initial;
};
// Every platform option, in the order --help lists them; the count in *count.
const PlatformOptionRow* const* platformOptionRows(int* count);
// --help's lines of the platform options, one row each.
void platformPrintOptions(std::FILE* out);

// The sizes --size takes, and what --native means without a display.
inline constexpr int kSurfaceMinWidth = 320, kSurfaceMinHeight = 240;
inline constexpr int kSurfaceMaxWidth = 3840, kSurfaceMaxHeight = 2160;
inline constexpr int kNativeWithoutDisplayWidth = 1920, kNativeWithoutDisplayHeight = 1080;

// Reads and removes the platform options (and a lone "--") from the argument vector, in
// place; the program's arguments stay in order. 1, or 0 after printing the reason on
// standard error (unknown option, missing or malformed value).
int platformParseOptions(int* argc, char** argv, PlatformOptions* options);
// Completes what the run writes as it goes: the recording (--record) and the video
// (--video). 1 when both are complete under their names (or not asked for); 0 after
// saying on standard error which could not be written (nothing is left under its name).
// platformStop does the same, without the answer.
int platformFinish();
// 1 when the back end runs; 0 after printing the reason on standard error (unreadable or
// malformed script). The script is read through openInputFile (base/input_file.h): a
// regular file, never a FIFO or a device.
int platformStart(const PlatformOptions& options);
// After platformStart failed: 1 when it was because the display the environment names
// cannot be reached (said in one line; the program ends with kDisplayUnreachableStatus),
// 0 otherwise.
int platformDisplayUnreachable();
constexpr int kDisplayUnreachableStatus = 1;
// Both of the above in one call.
int platformStart(int* argc, char** argv);
// Adds a back end to those platformStart may start by name (PlatformOptions::backend), for
// a program or a test that brings its own; it lasts for the process. 1, or 0 when one of
// that name exists or there is no room.
struct PlatformBackend;
int platformAddBackend(const PlatformBackend* backend);
// Closes the window system. Safe to call when nothing was started.
void platformStop();
// With --stats, one line on standard error ("orvan: " and the line): how the back end
// shows frames, how many threads draw.
void frameStatsSay(const char* line);

int platformIsHeadless();
// While the window is minimised, hidden or entirely covered by other windows (where the
// window system says so) and nothing is waiting for it (no event of the window system, no
// end request), sleeps, and the clock stops meanwhile: a program away
// from the screen draws nothing, and its animations go on where they were when it comes
// back. Returns at once otherwise (and with back ends that have no window to hide).
void platformWaitWhileAway();
// 1 and the size when --size or --native asked for the surface's size (--native: the
// display's, known once the back end runs); 0 when the program's display modes apply.
int platformSurfaceSize(int* width, int* height);
// Headless only: 1 when the run has its own input or end (--script or --frames).
int platformHasScriptOrFrames();
// Headless only: plays the script text as if it came from a --script file named `name`,
// with shots going to shotsDir. 1, or 0 after printing the malformed line's error.
int platformPlayScript(const char* text, const char* name, const char* shotsDir);

// Headless only: what the frame says in words. When installed, every shot NAME.png gets
// NAME.txt beside it, written by this routine (the program writes its console's text), so
// that tests read what a user would read without reading pixels.
using ShotTextWriter = void (*)(std::FILE* out);
void platformSetShotText(ShotTextWriter writer);

// Headless only: the shots written so far, and 1 when one could not be written (which is
// said on standard error and ends the shots of the run). platformStop clears both.
int platformShotsWritten();
int platformShotFailed();
