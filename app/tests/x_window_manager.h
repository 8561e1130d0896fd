// x_window_manager.h: the smallest window manager a fullscreen request needs, for tests:
// it says on the root window that it runs and does fullscreen, and answers the
// _NET_WM_STATE requests for it by moving the window over the whole screen and back.
#pragma once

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
