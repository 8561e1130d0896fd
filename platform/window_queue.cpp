// window_queue.cpp: the message queue: post, peek with removal, translate, dispatch.
#include <cstring>

#include "platform/backend.h"
#include "platform/recording.h"

namespace {

// A fixed ring: posting allocates nothing. 1024 messages is far more than a frame's worth
// of input, since mouse moves are folded into the one still waiting.
constexpr unsigned kQueueSize = 1024;
Message gQueue[kQueueSize];
unsigned gHead;   // next message to take
unsigned gCount;  // messages waiting

// Character that a key types, with Shift held or not; 0 for keys that type none.
unsigned characterForKey(unsigned vk, int shift) {
    if (vk >= 'A' && vk <= 'Z') return shift ? vk : vk + ('a' - 'A');
    if (vk >= '0' && vk <= '9') return vk;
    switch (vk) {
        case VK_SPACE:
        case VK_RETURN:
        case VK_ESCAPE:
        case VK_BACK:
        case VK_TAB:
            return vk;
        case VK_OEM_PLUS:
            return shift ? '+' : '=';
        case VK_OEM_MINUS:
            return shift ? '_' : '-';
        default:
            return 0;
    }
}

}  // namespace

int postMessage(WindowHandle window, unsigned message, WPARAM wParam, LPARAM lParam) {
    if (window && !isWindow(window)) return 0;
    if (message == MSG_MOUSEMOVE && gCount > 0) {
        Message& last = gQueue[(gHead + gCount - 1) % kQueueSize];
        if (last.message == MSG_MOUSEMOVE && last.window == window) {
            last.wParam = wParam;
            last.lParam = lParam;
            return 1;
        }
    }
    if (gCount == kQueueSize) return 0;
    gQueue[(gHead + gCount) % kQueueSize] = Message{window, message, wParam, lParam};
    ++gCount;
    return 1;
}

unsigned windowQueueRoom() {
    return kQueueSize - gCount;
}

void postQuitMessage(int exitCode) {
    postMessage(nullptr, MSG_QUIT, static_cast<WPARAM>(static_cast<uint32_t>(exitCode)), 0);
}

int peekMessage(Message* out) {
    gBackend->pumpEvents();
    // An end signal: the window is closed as if the user had asked. The request is kept
    // until there is a window to close and its close message is in the queue.
    if (AppWindow* window = windowRecord();
        window && stopRequestPending() && postMessage(window, MSG_CLOSE, 0, 0)) {
        stopRequestTake();
    }
    if (gCount == 0) return 0;
    *out = gQueue[gHead];
    gHead = (gHead + 1) % kQueueSize;
    --gCount;
    recordingMessage(*out);
    return 1;
}

void platformWaitWhileAway() {
    if (gCount == 0 && windowRecord() && gBackend->window.waitWhileAway)
        gBackend->window.waitWhileAway();
}

void translateMessage(const Message* message) {
    if (message->message != MSG_KEYDOWN) return;
    const unsigned ch =
        characterForKey(static_cast<unsigned>(message->wParam), (mouseKeyState() & MK_SHIFT) != 0);
    if (ch) postMessage(message->window, MSG_CHAR, ch, message->lParam);
}

LRESULT dispatchMessage(const Message* message) {
    if (!isWindow(message->window)) return 0;
    return baseWindowProc(message->window, message->message, message->wParam, message->lParam);
}

LRESULT defaultWindowProc(WindowHandle window, unsigned message, WPARAM, LPARAM) {
    if (message == MSG_CLOSE) destroyWindow(window);
    return 0;
}

void windowLayerReset() {
    gHead = 0;
    gCount = 0;
    std::memset(gQueue, 0, sizeof gQueue);
    windowLayerResetWindow();
    windowLayerResetInput();
}
