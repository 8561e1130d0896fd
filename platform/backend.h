// backend.h: what a window-system back end provides to the window layer (platform-internal).
//
// The window layer (window.cpp, window_queue.cpp, window_input.cpp) keeps the window
// record, the queue and the procedures; a back end turns them into a real window (sdl) or
// into nothing at all (headless) and turns its own events into posted messages.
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

struct PlatformBackend {
    const char* name;
    // Opens the native window, hidden. 1 on success.
    int (*openWindow)(AppWindow* window, int x, int y, int width, int height);
    void (*closeWindow)(AppWindow* window);
    // Moves and sizes the client area; 1 on success.
    int (*moveWindow)(AppWindow* window, int x, int y, int width, int height);
    // Shows the window, maximised or not, and reports the client rectangle it now has.
    void (*showWindow)(AppWindow* window, int maximized, int* x, int* y, int* width, int* height);
    // Turns waiting native events into posted messages.
    void (*pollEvents)();
    void (*setCursorShape)(int shape);
    void (*confinePointer)(int left, int top, int right, int bottom);
    void (*releasePointer)();
    void (*captureMouse)(int on);
    void (*getPointer)(int* x, int* y);
    // Shows a box and returns ID_OK or ID_CANCEL; 0 when it cannot be shown.
    int (*messageBox)(AppWindow* owner, const char* text, const char* caption, unsigned flags);
    // The clock clockMillis reads (base/clock.h); null for the virtual clock.
    uint32_t (*clockMillis)();
    void (*stop)();
};

extern const PlatformBackend* gBackend;  // never null: headless until platformStart
extern const PlatformBackend kHeadlessBackend;
extern const PlatformBackend kSdlBackend;

// Starting a back end: 1 on success. sdlStart fails quietly when no display opens.
int sdlStart(int linearScaling, int present);
struct HeadlessConfig {
    int frames;            // 0: no limit
    const char* shotsDir;  // null: no shots unless the script asks
    int shotsEvery;        // write every Nth presented frame into shotsDir
};
int headlessStart(const HeadlessConfig& config);
// Parses script text; 1, or 0 after printing "NAME:LINE: reason" on standard error.
int headlessLoadScript(std::string_view text, const char* name);
int headlessHasScript();
// Folder that `shot` events write into ("shots" unless --shots names one).
void headlessSetShotDir(const char* dir);

// Ending the program from outside the window system. stopRequestsInstall makes SIGINT and
// SIGTERM a request that stopRequestTake reports once (the queue posts the close message
// for it); stopRequestsRemove gives both signals their default action again.
void stopRequestsInstall();
void stopRequestsRemove();
int stopRequestTake();
// The X server going away ends the process at once with this status and one line on
// standard error (sdlStart installs it when SDL talks to an X server).
constexpr int kDisplayLostStatus = 1;
void displayLossInstall();

// --stats: a back end takes frameStatsNow() when its present begins and hands it to
// frameStatsPresented when the caller may go on drawing; a line a second follows.
void frameStatsEnable(int on);
int64_t frameStatsNow();
void frameStatsPresented(int64_t presentStart);

// Window-layer services for the back ends.
AppWindow* windowRecord();  // the live window, or null
// The focus moved to (gained 1) or away from the window: records it and sends (send 1)
// or posts the focus message, when the focus really changed.
void windowFocusChanged(AppWindow* window, int gained, int send);
// Mouse-message wParam from the buttons and modifiers the layer has seen.
WPARAM mouseKeyState();
// Keeps MK_* state up to date from input the back ends post.
void noteInputMessage(unsigned message, WPARAM wParam);
// Resets the queue, the window record and the pointer state (platformStart, platformStop).
void windowLayerReset();
void windowLayerResetWindow();
void windowLayerResetInput();
