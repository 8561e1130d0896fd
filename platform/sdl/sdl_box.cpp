// sdl_box.cpp: see sdl_box.h.
#include "platform/sdl/sdl_box.h"

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "platform/backend.h"
#include "platform/sdl/sdl_presenter.h"

namespace {

struct Box {
    std::thread thread;
    std::atomic<bool> done{false};
    int shown = 0, pressed = -1;
    bool okCancel = false;
    // The box's own copies: the caller's text may go before the box does.
    std::string title, message;
    SDL_MessageBoxButtonData buttons[2];
    SDL_MessageBoxData data;
};

// Made once and never destroyed (a thread object destroyed while its thread runs would
// end the process).
Box& gBox = *new Box;

// The answer the box's outcome stands for.
int answerOf(const Box& box) {
    if (box.shown && (box.pressed == ID_OK || box.pressed == ID_CANCEL)) return box.pressed;
    return box.okCancel ? ID_CANCEL : ID_OK;  // not shown, or closed without a button
}

// Ends the processes this one started: the child SDL shows the box from. (SIGKILL: a
// child forked from this process would take SIGTERM as an end request of its own.)
void endChildren() {
    const pid_t self = getpid();
    DIR* proc = opendir("/proc");
    if (!proc) return;
    while (const dirent* entry = readdir(proc)) {
        const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
        if (pid <= 0) continue;
        const std::string path = std::string("/proc/") + entry->d_name + "/stat";
        std::FILE* stat = std::fopen(path.c_str(), "r");
        if (!stat) continue;
        // pid (name) state ppid: the name may hold spaces and parentheses; the last ')'
        // ends it.
        char line[512];
        const bool read = std::fgets(line, sizeof line, stat) != nullptr;
        std::fclose(stat);
        if (!read) continue;
        const char* close = std::strrchr(line, ')');
        char state = 0;
        int parent = 0;
        if (close && std::sscanf(close + 1, " %c %d", &state, &parent) == 2 && parent == self)
            kill(pid, SIGKILL);
    }
    closedir(proc);
}

void finish() {
    if (gBox.thread.joinable()) gBox.thread.join();
}

}  // namespace

int boxShow(const SDL_MessageBoxData& data, bool okCancel) {
    boxClose();
    Box& box = gBox;
    box.done = false;
    box.shown = 0;
    box.pressed = -1;
    box.okCancel = okCancel;
    box.title = data.title ? data.title : "";
    box.message = data.message ? data.message : "";
    for (int i = 0; i < data.numbuttons && i < 2; ++i) box.buttons[i] = data.buttons[i];
    box.data = data;
    box.data.title = box.title.c_str();
    box.data.message = box.message.c_str();
    box.data.buttons = box.buttons;
    try {
        box.thread = std::thread([] {
            {
                const auto video = videoLock();
                gBox.shown = SDL_ShowMessageBox(&gBox.data, &gBox.pressed) == 0;
            }
            gBox.done = true;
        });
    } catch (...) {
        // No thread: the box is shown here and answered when it closes.
        const auto video = videoLock();
        box.shown = SDL_ShowMessageBox(&box.data, &box.pressed) == 0;
        return box.shown ? answerOf(box) : 0;
    }
    return kBoxPending;
}

int boxPoll() {
    if (!gBox.thread.joinable()) return ID_OK;
    if (!gBox.done && stopRequestPending()) {
        boxClose();
        return gBox.okCancel ? ID_CANCEL : ID_OK;
    }
    if (!gBox.done) return 0;
    finish();
    return answerOf(gBox);
}

void boxClose() {
    if (!gBox.thread.joinable()) return;
    if (!gBox.done) endChildren();
    // A box SDL shows in this process instead cannot be ended from here: it is left to the
    // process's end (a second or so is enough for a child to go).
    for (int waited = 0; !gBox.done && waited < 100; ++waited) SDL_Delay(10);
    if (gBox.done) {
        finish();
    } else {
        gBox.thread.detach();
    }
}
