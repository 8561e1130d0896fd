// sdl_presenter.cpp: the SDL back end's display thread: frames handed over by rasPresent
// are copied into a texture and shown while the next frame is drawn.
//
// One frame waits at most: the program's thread hands a frame over only after the display
// thread has copied the one before, so the board is never more than one frame ahead of
// the display (which its rotating colour buffers allow), and a display that waits for
// the retrace paces the drawing.
#include "platform/sdl_presenter.h"

#include <chrono>
#include <condition_variable>
#include <thread>

namespace {

struct Frame {
    const uint16_t* pixels;  // null: no frame
    int width, height;
    int swapInterval;
};

struct Presenter {
    std::thread thread;
    std::mutex video;  // SDL's window state (see the header)
    std::mutex slotMutex;
    std::condition_variable slotChanged;
    Frame pending{};       // handed over, not yet taken
    bool reading = false;  // the display thread copies the frame it took
    bool quit = false;
    int started = -1;  // -1 while the thread makes its renderer, then 1 or 0
    SDL_Window* window = nullptr;
    // The display thread's own.
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    int textureWidth = 0, textureHeight = 0;
    int swapInterval = -1;  // the renderer's vsync setting, -1 before any present
    int linear = 1;         // presenterSetScaling
    int scaleMode = -1;     // the texture's SDL_ScaleMode, -1 before it is set
};

// Made once and never destroyed: a thread object destroyed at exit while its thread runs
// would end the process with an abort.
Presenter& gPresenter = *new Presenter;

// How long the display thread waits for a frame before it takes the window's events anyway.
constexpr auto kEventInterval = std::chrono::milliseconds(10);

// Copies the frame into the texture (made anew when the size changed); false without one.
bool upload(const Frame& frame) {
    Presenter& p = gPresenter;
    if (!p.texture || frame.width != p.textureWidth || frame.height != p.textureHeight) {
        if (p.texture) SDL_DestroyTexture(p.texture);
        p.texture = SDL_CreateTexture(p.renderer, SDL_PIXELFORMAT_RGB565,
                                      SDL_TEXTUREACCESS_STREAMING, frame.width, frame.height);
        p.textureWidth = p.texture ? frame.width : 0;
        p.textureHeight = p.texture ? frame.height : 0;
        p.scaleMode = -1;
        if (!p.texture) return false;
    }
    SDL_UpdateTexture(p.texture, nullptr, frame.pixels, frame.width * 2);
    return true;
}

void show(int swapInterval) {
    Presenter& p = gPresenter;
    if (swapInterval != p.swapInterval) {
        SDL_RenderSetVSync(p.renderer, swapInterval ? 1 : 0);  // software renderers cannot
        p.swapInterval = swapInterval;
    }
    int outWidth = 0, outHeight = 0;
    SDL_GetRendererOutputSize(p.renderer, &outWidth, &outHeight);
    const SDL_Rect shown = fitPicture(outWidth, outHeight, p.textureWidth, p.textureHeight);
    // A whole scale keeps every pixel square and sharp; any other spreads pixels unevenly
    // (some columns wider than others) unless filtered.
    const bool whole = shown.w % p.textureWidth == 0 && shown.h % p.textureHeight == 0;
    const int mode = p.linear && !whole ? SDL_ScaleModeLinear : SDL_ScaleModeNearest;
    if (mode != p.scaleMode) {
        SDL_SetTextureScaleMode(p.texture, static_cast<SDL_ScaleMode>(mode));
        p.scaleMode = mode;
    }
    SDL_SetRenderDrawColor(p.renderer, 0, 0, 0, 255);
    SDL_RenderClear(p.renderer);
    SDL_RenderCopy(p.renderer, p.texture, nullptr, &shown);
    SDL_RenderPresent(p.renderer);
}

void displayMain() {
    Presenter& p = gPresenter;
    {
        std::lock_guard<std::mutex> video(p.video);
        p.renderer = SDL_CreateRenderer(p.window, -1, SDL_RENDERER_ACCELERATED);
        if (!p.renderer) p.renderer = SDL_CreateRenderer(p.window, -1, SDL_RENDERER_SOFTWARE);
        p.swapInterval = -1;
    }
    {
        std::lock_guard<std::mutex> slot(p.slotMutex);
        p.started = p.renderer ? 1 : 0;
    }
    p.slotChanged.notify_all();
    if (!p.renderer) return;
    for (;;) {
        Frame frame{};
        {
            std::unique_lock<std::mutex> slot(p.slotMutex);
            p.slotChanged.wait_for(slot, kEventInterval,
                                   [&] { return p.quit || p.pending.pixels != nullptr; });
            if (p.quit) break;
            frame = p.pending;
            p.pending = Frame{};
            p.reading = frame.pixels != nullptr;
        }
        std::lock_guard<std::mutex> video(p.video);
        if (frame.pixels) {
            const bool copied = upload(frame);
            {
                std::lock_guard<std::mutex> slot(p.slotMutex);
                p.reading = false;
            }
            p.slotChanged.notify_all();
            if (copied) show(frame.swapInterval);
        }
        SDL_PumpEvents();
    }
    std::lock_guard<std::mutex> video(p.video);
    if (p.texture) SDL_DestroyTexture(p.texture);
    SDL_DestroyRenderer(p.renderer);
    p.texture = nullptr;
    p.renderer = nullptr;
    p.textureWidth = p.textureHeight = 0;
}

}  // namespace

int presenterStart(SDL_Window* window) {
    presenterStop();
    Presenter& p = gPresenter;
    p.window = window;
    p.pending = Frame{};
    p.reading = false;
    p.quit = false;
    p.started = -1;
    p.thread = std::thread(displayMain);
    std::unique_lock<std::mutex> slot(p.slotMutex);
    p.slotChanged.wait(slot, [&] { return p.started >= 0; });
    if (p.started) return 1;
    slot.unlock();
    p.thread.join();
    return 0;
}

void presenterStop() {
    Presenter& p = gPresenter;
    if (!p.thread.joinable()) return;
    {
        std::lock_guard<std::mutex> slot(p.slotMutex);
        p.quit = true;
    }
    p.slotChanged.notify_all();
    p.thread.join();
    p.window = nullptr;
}

void presenterShow(const uint16_t* pixels, int width, int height, int swapInterval) {
    Presenter& p = gPresenter;
    if (!p.thread.joinable()) return;
    {
        std::unique_lock<std::mutex> slot(p.slotMutex);
        p.slotChanged.wait(slot, [&] { return p.pending.pixels == nullptr && !p.reading; });
        if (pixels) p.pending = Frame{pixels, width, height, swapInterval};
    }
    if (pixels) p.slotChanged.notify_all();
}

void presenterSetScaling(int linear) {
    gPresenter.linear = linear;
}

std::unique_lock<std::mutex> videoLock() {
    return std::unique_lock<std::mutex>(gPresenter.video);
}

SDL_Rect fitPicture(int outerWidth, int outerHeight, int width, int height) {
    if (width <= 0 || height <= 0) return SDL_Rect{0, 0, outerWidth, outerHeight};
    const double scale =
        SDL_min(static_cast<double>(outerWidth) / width, static_cast<double>(outerHeight) / height);
    const int shownWidth = static_cast<int>(width * scale + 0.5);
    const int shownHeight = static_cast<int>(height * scale + 0.5);
    return SDL_Rect{(outerWidth - shownWidth) / 2, (outerHeight - shownHeight) / 2, shownWidth,
                    shownHeight};
}
