// window.h: Orvan's window layer, a small message-driven window system.
//
// The program above this header is written as a classic message-loop program: one
// application window, a queue of (window, message, wParam, lParam) messages, a window
// class procedure (baseWindowProc) that handles the generic messages and forwards the
// rest to the application procedure installed with setAppWindowProc. Back ends sit below
// (platform/backend.h): `sdl` (a real window through SDL2) and `headless` (no display;
// input from a script, a virtual clock). Nothing above this header asks which one runs.
//
// Key messages carry virtual-key codes (VK_*); mouse messages pack x in the low 16 bits
// of lParam (unsigned) and y in the high 16 bits (signed), in surface pixels.
//
// One application window exists at a time. Messages that the window system causes while
// the program is busy (focus, size, input) are posted to the queue; createAppWindow,
// placeWindow and destroyWindow send theirs straight to baseWindowProc, as a classic
// window system does. Messages posted to a window that no longer exists are dropped.
// Back ends are started by platformStart (platform/platform.h).
#pragma once

#include <cstdint>

struct AppWindow;
using WindowHandle = AppWindow*;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using WindowProc = LRESULT (*)(WindowHandle window, unsigned message, WPARAM wParam, LPARAM lParam);

// Message codes.
enum : unsigned {
    MSG_NULL = 0,
    MSG_CREATE,
    MSG_DESTROY,
    MSG_MOVE,  // lParam: x low 16 bits, y high 16 bits (signed)
    MSG_SIZE,  // wParam: SIZE_*; lParam: width low 16, height high 16
    MSG_SETFOCUS,
    MSG_KILLFOCUS,
    MSG_PAINT,
    MSG_CLOSE,
    MSG_QUIT,       // wParam: exit code
    MSG_SETCURSOR,  // lParam low 16 bits: hit-test code (HT_*)
    MSG_DISPLAYCHANGE,
    MSG_COMMAND,
    MSG_ENTERMENULOOP,
    MSG_EXITMENULOOP,
    MSG_KEYDOWN,  // wParam: virtual-key code
    MSG_KEYUP,
    MSG_CHAR,  // wParam: character (made by translateMessage)
    MSG_SYSKEYDOWN,
    MSG_SYSKEYUP,
    MSG_MOUSEMOVE,  // wParam: MK_* bits; lParam: x low 16 bits (unsigned), y high 16 (signed)
    MSG_LBUTTONDOWN,
    MSG_LBUTTONUP,
    MSG_RBUTTONDOWN,
    MSG_RBUTTONUP,
    MSG_MBUTTONDOWN,
    MSG_MBUTTONUP,
};

enum : unsigned { SIZE_RESTORED = 0, SIZE_MINIMIZED = 1, SIZE_MAXIMIZED = 2 };

// wParam of mouse messages: buttons and modifier keys held.
enum : unsigned { MK_LBUTTON = 1, MK_RBUTTON = 2, MK_SHIFT = 4, MK_CONTROL = 8, MK_MBUTTON = 16 };

// Hit-test codes of MSG_SETCURSOR.
enum : int {
    HT_NOWHERE = 0,
    HT_CLIENT = 1,
    HT_CAPTION = 2,
    HT_SYSMENU = 3,
    HT_MINBUTTON = 8,
    HT_MAXBUTTON = 9,
    HT_LEFT = 10,
    HT_RIGHT = 11,
    HT_TOP = 12,
    HT_TOPLEFT = 13,
    HT_TOPRIGHT = 14,
    HT_BOTTOM = 15,
    HT_BOTTOMLEFT = 16,
    HT_BOTTOMRIGHT = 17,
    HT_BORDER = 18,
    HT_CLOSE = 20,
};

// Virtual-key codes.
enum : unsigned {
    VK_BACK = 8,
    VK_TAB = 9,
    VK_RETURN = 13,
    VK_SHIFT = 16,
    VK_CONTROL = 17,
    VK_MENU = 18,  // Alt
    VK_ESCAPE = 27,
    VK_SPACE = 32,
    VK_PRIOR = 33,  // Page Up
    VK_NEXT = 34,   // Page Down
    VK_END = 35,
    VK_HOME = 36,
    VK_LEFT = 37,
    VK_UP = 38,
    VK_RIGHT = 39,
    VK_DOWN = 40,
    VK_INSERT = 45,
    VK_DELETE = 46,
    // Digits are their ASCII codes, '0' (48) to '9' (57).
    VK_F1 = 112,         // F2 to F12 follow: 113 to 123
    VK_OEM_PLUS = 187,   // the key with = and +
    VK_OEM_MINUS = 189,  // the key with - and _
    // Letters are their upper-case ASCII codes, 'A' (65) to 'Z' (90).
};

// Window option bits.
enum : unsigned {
    WIN_SHOW_CURSOR = 1,
    WIN_CLIP_CURSOR = 2,
    WIN_MAXIMIZED = 4,
    WIN_CAPTION = 8,
    WIN_SYSMENU = 16,
    WIN_SIZABLE = 32,
};

struct Message {
    WindowHandle window;
    unsigned message;
    WPARAM wParam;
    LPARAM lParam;
};

inline LPARAM makePointParam(int x, int y) {
    return static_cast<LPARAM>((static_cast<uint32_t>(y) << 16) |
                               (static_cast<uint32_t>(x) & 0xFFFF));
}
inline int pointParamX(LPARAM lParam) {
    return static_cast<int>(lParam & 0xFFFF);
}
inline int pointParamY(LPARAM lParam) {
    return static_cast<int16_t>((lParam >> 16) & 0xFFFF);
}

// ---- The application window -----------------------------------------------------------

// Registers the window class, creates the window (class name as title, client rectangle
// x, y, width, height, WIN_* options), places and shows it. Null when a window exists
// already or the back end cannot make one.
WindowHandle createAppWindow(const char* className, int x, int y, int width, int height,
                             unsigned options);
// Moves and sizes the window to the client rectangle (a negative left or top edge is
// shifted to 0, keeping the size); 1 when the window was moved and sized.
int placeWindow(WindowHandle window, int x, int y, int width, int height);
// The window class procedure: handles the generic messages and forwards the rest to the
// procedure installed with setAppWindowProc (or to defaultWindowProc when none is).
LRESULT baseWindowProc(WindowHandle window, unsigned message, WPARAM wParam, LPARAM lParam);
void setAppWindowProc(WindowProc proc);
// Sends MSG_DESTROY, closes the window and unregisters its class.
void destroyWindow(WindowHandle window);
// 1 while the handle names the existing application window.
int isWindow(WindowHandle window);
// The application window, or null when none exists.
WindowHandle getAppWindow();
// The client rectangle stored from the last move and size messages; 0 for no window.
int getWindowRect(WindowHandle window, int* x, int* y, int* width, int* height);
// Marks the client area as needing paint and posts MSG_PAINT; MSG_PAINT validates it.
void invalidateWindow(WindowHandle window);
int hasUpdateRegion(WindowHandle window);

// ---- The message queue ----------------------------------------------------------------

// Takes the next message off the queue (polling the back end first); 0 when none waits.
int peekMessage(Message* out);
// Posts MSG_CHAR after a key-down message of a key that types a character.
void translateMessage(const Message* message);
// Hands the message to baseWindowProc; messages without a live window return 0.
LRESULT dispatchMessage(const Message* message);
// 1 when queued; 0 when the window does not exist or the queue is full. A mouse move
// replaces a mouse move still waiting at the end of the queue.
int postMessage(WindowHandle window, unsigned message, WPARAM wParam, LPARAM lParam);
void postQuitMessage(int exitCode);
// What the window system does with a message nobody handles: MSG_CLOSE destroys the
// window; everything else returns 0.
LRESULT defaultWindowProc(WindowHandle window, unsigned message, WPARAM wParam, LPARAM lParam);

// ---- Mouse and pointer ----------------------------------------------------------------

// Pointer coordinates are surface pixels: what mouse messages carry.
void setMouseCapture(WindowHandle window);
void releaseMouseCapture();
WindowHandle getMouseCapture();
// Confines the pointer to [left, right) x [top, bottom); clipCursorToScreen frees it.
void clipCursor(int left, int top, int right, int bottom);
void clipCursorToScreen();
// 1 and the rectangle while the pointer is confined, 0 when it is free.
int getClipCursor(int* left, int* top, int* right, int* bottom);
void getCursorPos(int* x, int* y);

// Cursor shapes that baseWindowProc chooses on MSG_SETCURSOR.
enum : int {
    CURSOR_NONE = 0,  // hidden
    CURSOR_ARROW,
    CURSOR_CROSS,
    CURSOR_SIZE_WE,
    CURSOR_SIZE_NS,
    CURSOR_SIZE_NWSE,
    CURSOR_SIZE_NESW,
};
void setCursorShape(int shape);
int getCursorShape();

// ---- Message boxes --------------------------------------------------------------------

enum : unsigned {
    MB_OK = 0x0,
    MB_OKCANCEL = 0x1,
    MB_ICONERROR = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONINFORMATION = 0x40,
    MB_TOPMOST = 0x40000,
};
enum : int { ID_OK = 1, ID_CANCEL = 2 };
// Shows a box and waits for the answer (a back end whose boxes answer later is asked
// until they do: messageBoxBegin is for callers that must not wait). Without a display the text
// goes to standard error with its caption and the answer is OK, unless ORVAN_MSGBOX_ANSWER=cancel.
// With ORVAN_MSGBOX_ANSWER set (ok or cancel) no box is shown in either back end: the
// text goes to standard error and that is the answer.
int messageBox(WindowHandle owner, const char* text, const char* caption, unsigned flags);
// A box answered later, for a program that must not wait inside a call (a web page's
// frame): messageBoxBegin shows the box (as messageBox does, hook and ORVAN_MSGBOX_ANSWER
// included) and returns; messageBoxAnswer is 0 while the box waits, then ID_OK or
// ID_CANCEL, once. One box at a time. Back ends that show boxes modally answer at once.
void messageBoxBegin(AppWindow* owner, const char* text, const char* caption, unsigned flags);
int messageBoxAnswer();
// Replaces every box by a call to hook, which returns the answer (tests record boxes with
// it); null restores the boxes.
using MessageBoxHook = int (*)(WindowHandle owner, const char* text, const char* caption,
                               unsigned flags);
void setMessageBoxHook(MessageBoxHook hook);
// The window that has the keyboard focus (message-box owner), or null.
WindowHandle getFocusWindow();
