// x_window_manager.h: window managers for tests. The smallest one a fullscreen request
// needs: it says on the root window that it runs and does fullscreen, and answers the
// _NET_WM_STATE requests for it by moving the window over the whole screen and back. And
// a real one as a desktop has it (openbox, its default configuration: title bars, Alt+drag
// moves, Alt+right-drag resizes, minimising).
#pragma once

#include <sys/types.h>

#include <atomic>
#include <string>
#include <thread>

class FullscreenManager {
  public:
    // Runs on the X server of that display until destroyed; running() is false when the
    // server could not be reached.
    explicit FullscreenManager(const std::string& display);
    ~FullscreenManager();
    FullscreenManager(const FullscreenManager&) = delete;
    FullscreenManager& operator=(const FullscreenManager&) = delete;

    bool running() const { return display_ != nullptr; }
    // Requests answered so far: into fullscreen, and out of it.
    int entered() const { return entered_; }
    int left() const { return left_; }

  private:
    void serve();

    void* display_ = nullptr;  // Xlib's Display, kept out of this header
    std::atomic<bool> stop_{false};
    std::atomic<int> entered_{0}, left_{0};
    std::thread thread_;
};

// openbox started on the X server of that display, with configuration and cache folders
// of its own; ended by the destructor. running() once it manages the screen (its check
// window on the root names it), false when it is not installed or did not start in 20 s.
class Openbox {
  public:
    explicit Openbox(const std::string& display);
    ~Openbox();
    Openbox(const Openbox&) = delete;
    Openbox& operator=(const Openbox&) = delete;

    bool running() const { return running_; }
    // The frame around a client window: its left, right, top and bottom widths
    // (_NET_FRAME_EXTENTS); false while the window has none.
    bool frameExtents(unsigned long window, long extents[4]) const;

  private:
    std::string display_, folder_;
    pid_t pid_ = -1;
    bool running_ = false;
};
