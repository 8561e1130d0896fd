// backend.h: the back-end contract: what a window-system back end provides to the window
// layer, and what the layer offers it (platform-internal).
//
// The window layer (platform/*.cpp) keeps the window record, the queue, the procedures,
// the keys and buttons held, the pointer's confinement, the cursor shape and the box that
// waits. A back end turns them into something a person sees (a window: platform/sdl/), or
// into nothing at all (platform/headless/), and its own events into posted messages. Each
// back end is one PlatformBackend table, in a folder of its own; platform/backends.cpp
// lists the tables a build has, by name, and platformStart picks one of them.
//
// What a back end posts, and when. Only from pumpEvents (the queue calls it before it
// looks for a message) or from present (for what a frame causes), only through the
// helpers below, and nothing while no window exists (windowRecord() is null: an event
// waits or is dropped):
//   - a key went down or up: windowPostKey, Alt held or not; a key the back end keeps for
//     itself (a fullscreen switch) is not posted, neither its press nor its release;
//   - the pointer moved, or a button went down or up, over the window: windowPostPointer,
//     in surface pixels kept inside the surface (fitPicture says where the surface is
//     shown in a window that is not its size);
//   - the pointer arrived over the client area, or the window got the focus:
//     windowPostSetCursor first, so that the shape is chosen before the pointer's messages;
//   - the window system moved, sized, minimised, maximised or restored the window:
//     windowPostMove, windowPostSize (never for changes the layer asked for through
//     moveWindow and showWindow: the layer sends those itself);
//   - the focus came or went: windowFocusChanged(window, gained, 0);
//   - the window must be painted again (it was uncovered): invalidateWindow;
//   - the person asked to close the window (or the last window went): windowPostClose.
// The layer sends the messages of createAppWindow, placeWindow and destroyWindow itself,
// posts SIGINT and SIGTERM as the close message, times the presents for --stats and
// installs the one present route from the rasteriser (rasSetPresentHook) to the running
// back end's present.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/platform.h"
#include "platform/window.h"

struct AppWindow {
    char className[64];
    unsigned options;   // WIN_* bits
    int x, y;           // client position, from the last move message
    int width, height;  // client size, from the last size message
    int minimized;      // set by a size message with SIZE_MINIMIZED, cleared by any other
    int updatePending;  // the client area needs paint
    int alive;
};

// What a back end's messageBox returns when the box is up and its answer comes later, from
// pollMessageBox (a page that cannot wait inside a call).
constexpr int kBoxPending = -1;

// A back end's table. Only the name, start, pumpEvents and present are needed; an entry a
// back end has nothing to do for stays null, and the layer then does what its comment
// says.
struct PlatformBackend {
    const char* name;  // "sdl", "headless": what platformStart and PlatformOptions::backend name
    // 1: it shows a display, and platformStart tries it (in the table's order) unless
    // --headless is given; 0: it is only started by name (or as the fallback, headless).
    int display;
    // Its own platform options, listed in --help among the others.
    struct Options {
        const PlatformOptionRow* rows;
        int count;
    } options;

    // Starts the back end for a run with these options: 1 when it runs; 0, with why in
    // *reason (for the line that says the run goes on headless), when it cannot; -1, with
    // the line to say in *reason, when the display it was pointed at (DISPLAY) cannot be
    // reached: the run ends there instead of going on headless unseen.
    int (*start)(const PlatformOptions& options, const char** reason);
    // Ends all that start began (the window is closed already); also called when nothing
    // was started, and must then do no harm.
    void (*stop)();
    // Cores its own threads keep busy beside the drawing (a display thread and the
    // graphics driver behind it): the rasteriser starts that many drawing threads fewer.
    int reservedCores;

    struct Window {
        // Opens the native window, hidden; 1 on success (null: nothing to open).
        int (*open)(AppWindow* window, int x, int y, int width, int height);
        void (*close)(AppWindow* window);
        // Moves and sizes the client area; 1 on success (null: it always succeeds).
        int (*move)(AppWindow* window, int x, int y, int width, int height);
        // Shows the window, maximised or not, and reports the client rectangle it now
        // has (null: the rectangle stays as it was asked for).
        void (*show)(AppWindow* window, int maximized, int* x, int* y, int* width, int* height);
        // 1 and the size of the display the window opens on; 0 when there is none to ask
        // (null: there is none).
        int (*displaySize)(int* width, int* height);
        // Sleeps while the window is minimised, hidden or entirely covered by other windows
        // (where the window system says so) and no native event waits, or until
        // stopRequestPending(); its clock stops meanwhile (null: never away).
        void (*waitWhileAway)();
    } window;

    // Turns waiting native events into posted messages (see the top).
    void (*pumpEvents)();
    // Shows a frame of the application window: width x height 5:6:5 pixels, rows top
    // first, no padding; swapInterval 1 waits for the display's retrace (where the display
    // can). It may return before the frame is shown and go on reading pixels until its
    // next call returns. Null pixels: the surface closes; let go of the last frame.
    void (*present)(const uint16_t* pixels, int width, int height, int swapInterval);

    struct Pointer {
        void (*setShape)(int shape);  // CURSOR_*
        // The layer's confinement changed: getClipCursor says to which rectangle of
        // surface pixels, or that the pointer is free.
        void (*confinementChanged)();
        void (*capture)(int on);
        // Where the pointer is, in surface pixels (null: at 0, 0).
        void (*get)(int* x, int* y);
    } pointer;

    struct Boxes {
        // Shows a box: ID_OK or ID_CANCEL when it was answered before returning (a modal
        // box), kBoxPending when the answer comes later, 0 when no box can be shown (null:
        // none can; the layer writes the text on standard error and answers itself).
        int (*show)(AppWindow* owner, const char* text, const char* caption, unsigned flags);
        // While a box is pending: 0, then its answer (once). Null when boxes are modal.
        int (*poll)();
    } boxes;

    // The clock clockMillis reads (base/clock.h); null for the virtual clock.
    uint32_t (*clockMillis)();
};

extern const PlatformBackend* gBackend;  // never null: headless until platformStart
extern const PlatformBackend kHeadlessBackend;
// The back end of that name among those the build has (platform/backends.cpp) and those
// added with platformAddBackend; null when there is none.
const PlatformBackend* platformBackendNamed(const char* name);
// The build's back ends, then the added ones, in the order platformStart tries them.
int platformBackendCount();
const PlatformBackend* platformBackendAt(int index);

// ---- Window-layer services for the back ends ------------------------------------------

AppWindow* windowRecord();  // the live window, or null

// Posting (see the top). Each is dropped when no window exists; 1 when posted.
// A key: MSG_KEYDOWN and MSG_KEYUP, or the MSG_SYSKEY ones with Alt held; lParam has the
// repeat count 1, bit 30 set when the key was down before (or the window system says the
// press repeats: repeat 1), bit 31 set on release. The layer keeps the keys held.
int windowPostKey(unsigned vk, int down, int alt, int repeat);
// A mouse message at x, y (surface pixels) with the buttons and modifiers held.
int windowPostPointer(unsigned message, int x, int y);
// MSG_SETCURSOR over the client area; mouseMessage (0 for none) is the mouse message that
// brought the pointer, which a real window system names in the high half of lParam.
int windowPostSetCursor(unsigned mouseMessage);
int windowPostMove(int x, int y);
// SIZE_MINIMIZED (width and height 0), SIZE_MAXIMIZED or SIZE_RESTORED at width x height.
int windowPostSize(unsigned sizeKind, int width, int height);
int windowPostClose();
// Messages the queue can still take. A back end that has more to post than that keeps the
// rest for its next pumpEvents (the queue calls it again as soon as a message is taken):
// nothing it delivers is dropped.
unsigned windowQueueRoom();
// The focus moved to (gained 1) or away from the window: records it and sends (send 1)
// or posts the focus message, when the focus really changed.
void windowFocusChanged(AppWindow* window, int gained, int send);
// Size-message lParam: width in the low 16 bits, height in the high 16.
LPARAM packSize(int width, int height);

// Where a picture of width x height lies in an area of outerWidth x outerHeight, aspect
// kept, centred (the whole area before there is a picture).
struct PictureRect {
    int x, y, width, height;
    bool operator==(const PictureRect&) const = default;
};
PictureRect fitPicture(int outerWidth, int outerHeight, int width, int height);
// A point of that area (a window's, a canvas's) in the pixels of the picture fitPicture
// shows there, kept inside the picture: a point over a bar goes to the picture's edge (mouse
// messages carry x as an unsigned value, so a pointer over the left bar must not turn into
// a huge x). The point as it is before there is a picture (width or height 0).
struct PicturePoint {
    int x, y;
    bool operator==(const PicturePoint&) const = default;
};
PicturePoint pointInPicture(int outerWidth, int outerHeight, int width, int height, int x, int y);

// --stats: one line on standard error (how the back end shows frames).
void frameStatsSay(const char* line);

// ---- The window layer's own ----------------------------------------------------------

// Mouse-message wParam from the buttons and modifiers the layer has seen.
WPARAM mouseKeyState();
// Resets the queue, the window record and the input state (platformStart, platformStop).
void windowLayerReset();
void windowLayerResetWindow();
void windowLayerResetInput();

// Ending the program from outside the window system. stopRequestsInstall makes SIGINT,
// SIGTERM, SIGHUP, SIGQUIT and SIGPIPE a request that stopRequestPending shows and
// stopRequestTake reports once (the queue posts the close message for it, and takes the
// request only once that is posted); a second signal removes the staged files being
// written and ends the process. stopRequestsRemove gives the signals their default action
// again.
void stopRequestsInstall();
void stopRequestsRemove();
int stopRequestPending();
int stopRequestTake();

// --stats: the layer takes frameStatsNow() when a present begins and hands it to
// frameStatsPresented when the caller may go on drawing; a line a second follows.
void frameStatsEnable(int on);
int64_t frameStatsNow();
void frameStatsPresented(int64_t presentStart);
