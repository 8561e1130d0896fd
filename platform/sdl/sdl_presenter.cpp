// sdl_presenter.cpp: the SDL back end's display thread: frames handed over by rasPresent
// are copied into a texture, or converted and scaled into the window's surface, and shown
// while the next frame is drawn.
//
// Two ways to show a frame. SDL's renderer (on X11 OpenGL) scales it on the graphics card.
// Where OpenGL is a software rasteriser, though, the renderer's clear, filtered quad and
// swap cost several times what drawing the frame costs, on the same cores; there the frame
// is converted and scaled here, straight into the window's surface (on X11 a shared-memory
// image), and only the picture's rectangle is sent to the window system each frame. The
// black bars are written when the window's size or the picture's place changes.
//
// One frame is drawn ahead at most: the program's thread hands a frame over only after the
// display thread has shown the one before (copied it, waited for its refresh, sent it to
// the window system), and then draws the next one while the display thread shows the frame
// just handed over. So what the program draws reaches the screen within two refreshes of
// the input it read, presenting still overlaps drawing, and a display that waits for the
// retrace paces the drawing. (Letting the program go on once the frame before was only
// copied kept a second frame in flight: a key showed three to four refreshes later.)
#include "platform/sdl/sdl_presenter.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <thread>

#include "platform/backend.h"
#include "platform/sdl/picture_scaler.h"

namespace {

SDL_Rect toRect(const PictureRect& rect) {
    return SDL_Rect{rect.x, rect.y, rect.width, rect.height};
}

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
    Frame pending{};  // handed over, not yet taken
    // Frames handed over, and frames after which the program was let go on (see
    // displayMain): the program hands a frame over only when every one before was let go.
    uint64_t handed = 0, released = 0;
    // When the program was last let go, and when it handed the next frame over: the time
    // it takes to make a frame.
    std::chrono::steady_clock::time_point releasedAt, handedAt;
    bool quit = false;
    int started = -1;  // -1 while the thread makes its renderer, then 1 or 0
    SDL_Window* window = nullptr;
    // The display thread's own.
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    int textureWidth = 0, textureHeight = 0;
    int swapInterval = -1;     // the renderer's vsync setting, -1 before any present
    int linear = 1;            // presenterConfigure
    int asked = PRESENT_AUTO;  // presenterConfigure's path
    int scaleMode = -1;        // the texture's SDL_ScaleMode, -1 before it is set
    // The window's surface instead of a renderer.
    bool onSurface = false;
    PictureScaler scaler;
    PixelLayout layout;
    const void* surfacePixels = nullptr;  // the surface the bars were written into
    int surfaceWidth = 0, surfaceHeight = 0, surfacePitch = 0;
    SDL_Rect shown{};
    std::atomic<bool> repaint{true};  // the whole window is sent with the next frame
    int refreshRate = 60;
    std::chrono::steady_clock::time_point lastPresent;
    // With a swap interval: how long the program takes to make a frame and this thread to
    // copy one, as the highest of the recent ones (each frame's weighs most, older ones
    // fade), for letting the program go just in time for the next refresh.
    std::chrono::nanoseconds drawTime{0}, copyTime{0};
    char shownBy[160] = "";  // presenterPath
};

// Made once and never destroyed: a thread object destroyed at exit while its thread runs
// would end the process with an abort.
Presenter& gPresenter = *new Presenter;

// How long the display thread waits for a frame before it takes the window's events anyway.
constexpr auto kEventInterval = std::chrono::milliseconds(10);
// Time kept in hand when the program is let go just in time: the scheduler's wake-up and
// a frame that takes a little longer than the ones before.
constexpr auto kJustInTimeMargin = std::chrono::milliseconds(3);
constexpr std::chrono::nanoseconds kDrawCap = std::chrono::milliseconds(50);

// The highest of the recent durations: a longer one at once, a shorter one fading in.
std::chrono::nanoseconds recentHighest(std::chrono::nanoseconds kept,
                                       std::chrono::nanoseconds now) {
    return now > kept ? now : kept - (kept - now) / 8;
}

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
    const SDL_Rect shown = toRect(fitPicture(outWidth, outHeight, p.textureWidth, p.textureHeight));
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

SDL_Renderer* createRenderer(SDL_Window* window) {
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
    return renderer ? renderer : SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
}

// OpenGL's name for the driver behind the renderer (its context is current on this
// thread), or null.
const char* glRendererName() {
    using GetString = const unsigned char* (*)(unsigned);
    const auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned kGlRenderer = 0x1F01;
    return getString ? reinterpret_cast<const char*>(getString(kGlRenderer)) : nullptr;
}

// Whether the renderer draws with the processor: SDL's own software renderer, or OpenGL
// whose driver is a software rasteriser. Says which renderer in `shownBy`.
bool drawsInSoftware(SDL_Renderer* renderer, char (&shownBy)[160]) {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) != 0) return false;
    const bool gl = std::strncmp(info.name, "opengl", 6) == 0;
    const char* driver = gl ? glRendererName() : nullptr;
    SDL_snprintf(shownBy, sizeof shownBy, "showing frames through SDL's %s renderer%s%s%s",
                 info.name, driver ? " (" : "", driver ? driver : "", driver ? ")" : "");
    if (info.flags & SDL_RENDERER_SOFTWARE) return true;
    if (!driver) return false;
    for (const char* software : {"llvmpipe", "softpipe", "Software Rasterizer", "swrast"}) {
        if (std::strstr(driver, software)) return true;
    }
    return false;
}

// The window's surface as this thread writes it; null when there is none or its pixels
// are not 32-bit with 8-bit channels.
SDL_Surface* windowSurface(SDL_Window* window, PixelLayout* layout) {
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (!surface || surface->format->BytesPerPixel != 4) return nullptr;
    const SDL_PixelFormat& f = *surface->format;
    return pixelLayoutFromMasks(f.Rmask, f.Gmask, f.Bmask, f.Amask, layout) ? surface : nullptr;
}

// Events after which the window's surface must be sent whole (it was made anew, or the
// window system lost what it showed). Runs on the thread that takes the window's events.
int watchWindow(void*, SDL_Event* event) {
    if (event->type != SDL_WINDOWEVENT) return 0;
    switch (event->window.event) {
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESIZED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_RESTORED:
            gPresenter.repaint = true;
            break;
        default:
            break;
    }
    return 0;
}

// Chooses how frames are shown: a renderer, or the window's surface (see the top).
void choosePath() {
    Presenter& p = gPresenter;
    if (p.asked != PRESENT_SURFACE) {
        p.renderer = createRenderer(p.window);
        if (p.renderer && (!drawsInSoftware(p.renderer, p.shownBy) || p.asked == PRESENT_GL))
            return;
        if (p.renderer) SDL_DestroyRenderer(p.renderer);
        p.renderer = nullptr;
    }
    // SDL would otherwise back the window's surface with a renderer again.
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_OVERRIDE);
    PixelLayout layout;
    if (windowSurface(p.window, &layout)) {
        p.onSurface = true;
        SDL_snprintf(p.shownBy, sizeof p.shownBy, "showing frames in the window's surface");
        p.surfacePixels = nullptr;
        p.repaint = true;
        SDL_AddEventWatch(watchWindow, nullptr);
        return;
    }
    p.renderer = createRenderer(p.window);  // the surface cannot take the pictures
    if (p.renderer) drawsInSoftware(p.renderer, p.shownBy);
}

// Converts and scales the frame into the window's surface; false when there is none to
// show it in. The bars around the picture are written when the surface or the picture's
// place changed.
bool drawOnSurface(const Frame& frame) {
    Presenter& p = gPresenter;
    PixelLayout layout;
    SDL_Surface* surface = windowSurface(p.window, &layout);
    if (!surface) return false;
    const SDL_Rect shown = toRect(fitPicture(surface->w, surface->h, frame.width, frame.height));
    if (shown.w <= 0 || shown.h <= 0) return false;
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return false;
    uint8_t* pixels = static_cast<uint8_t*>(surface->pixels);
    const int pitch = surface->pitch;
    if (surface->pixels != p.surfacePixels || surface->w != p.surfaceWidth ||
        surface->h != p.surfaceHeight || pitch != p.surfacePitch ||
        !SDL_RectEquals(&shown, &p.shown) || !(layout == p.layout)) {
        const int below = shown.y + shown.h, right = shown.x + shown.w;
        fillBlack(pixels, pitch, surface->w, shown.y, layout);
        fillBlack(pixels + static_cast<size_t>(below) * pitch, pitch, surface->w,
                  surface->h - below, layout);
        uint8_t* middle = pixels + static_cast<size_t>(shown.y) * pitch;
        fillBlack(middle, pitch, shown.x, shown.h, layout);
        fillBlack(middle + static_cast<size_t>(right) * 4, pitch, surface->w - right, shown.h,
                  layout);
        p.surfacePixels = surface->pixels;
        p.surfaceWidth = surface->w;
        p.surfaceHeight = surface->h;
        p.surfacePitch = pitch;
        p.shown = shown;
        p.layout = layout;
        p.repaint = true;
    }
    prepareScaler(p.scaler, frame.width, frame.height, shown.w, shown.h, p.linear != 0, layout);
    scalePicture(p.scaler, frame.pixels, frame.width,
                 pixels + static_cast<size_t>(shown.y) * pitch + static_cast<size_t>(shown.x) * 4,
                 pitch);
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    SDL_DisplayMode mode;
    p.refreshRate = SDL_GetWindowDisplayMode(p.window, &mode) == 0 && mode.refresh_rate > 0
                        ? mode.refresh_rate
                        : 60;
    return true;
}

// With a swap interval, the next present waits until that many refresh periods after the
// one before (the window's surface has no retrace to wait for); a late one goes at once.
void pace(int swapInterval) {
    Presenter& p = gPresenter;
    const auto now = std::chrono::steady_clock::now();
    if (swapInterval <= 0) {
        p.lastPresent = now;
        return;
    }
    const auto period = std::chrono::nanoseconds(1'000'000'000LL * swapInterval / p.refreshRate);
    auto target = p.lastPresent + period;
    if (target <= now) {
        target = now;
    } else {
        std::this_thread::sleep_until(target);
    }
    p.lastPresent = target;
}

// Sends the picture's rectangle to the window system, or the whole window after a change.
void sendSurface() {
    Presenter& p = gPresenter;
    const bool whole = p.repaint.exchange(false);
    const int sent = whole ? SDL_UpdateWindowSurface(p.window)
                           : SDL_UpdateWindowSurfaceRects(p.window, &p.shown, 1);
    if (sent != 0) p.repaint = true;  // the surface went stale: made anew next frame
}

void displayMain() {
    Presenter& p = gPresenter;
    {
        std::lock_guard<std::mutex> video(p.video);
        choosePath();
        p.swapInterval = -1;
    }
    {
        std::lock_guard<std::mutex> slot(p.slotMutex);
        p.started = p.renderer || p.onSurface ? 1 : 0;
    }
    p.slotChanged.notify_all();
    if (!p.started) return;
    // Lets the program's thread go on to its next frame.
    auto release = [&] {
        {
            std::lock_guard<std::mutex> slot(p.slotMutex);
            ++p.released;
            p.releasedAt = std::chrono::steady_clock::now();
        }
        p.slotChanged.notify_all();
    };
    for (;;) {
        Frame frame{};
        {
            std::unique_lock<std::mutex> slot(p.slotMutex);
            p.slotChanged.wait_for(slot, kEventInterval,
                                   [&] { return p.quit || p.pending.pixels != nullptr; });
            if (p.quit) break;
            frame = p.pending;
            p.pending = Frame{};
            // A frame longer than the cap leaves no time to wait anyway (a box was up, the
            // window was away); it need not keep the waits off for long after.
            if (frame.pixels)
                p.drawTime = recentHighest(p.drawTime, std::min<std::chrono::nanoseconds>(
                                                           p.handedAt - p.releasedAt, kDrawCap));
        }
        std::unique_lock<std::mutex> video(p.video);
        if (!frame.pixels) {
            SDL_PumpEvents();
            continue;
        }
        const auto copyStart = std::chrono::steady_clock::now();
        const bool copied = p.onSurface ? drawOnSurface(frame) : upload(frame);
        p.copyTime = recentHighest(p.copyTime, std::chrono::steady_clock::now() - copyStart);
        const bool paced = frame.swapInterval > 0;
        if (copied && p.onSurface) {
            video.unlock();  // the program may change the window meanwhile
            pace(frame.swapInterval);
            video.lock();
            sendSurface();
        } else if (copied) {
            show(frame.swapInterval);
        }
        SDL_PumpEvents();
        // Without a swap interval the program already draws its next frame, which it hands
        // over once this one is sent: frames follow each other as fast as the slower of the
        // two goes.
        if (!paced || !copied) {
            release();
            continue;
        }
        // Paced: the program is let go as late as lets its next frame reach the next
        // refresh (what it draws then answers the input of that moment), and takes the
        // events that came meanwhile first.
        const auto sent = std::chrono::steady_clock::now();
        if (!p.onSurface) p.lastPresent = sent;  // the renderer waited for the retrace
        const auto period =
            std::chrono::nanoseconds(1'000'000'000LL * frame.swapInterval / p.refreshRate);
        const auto start = p.lastPresent + period - p.copyTime - p.drawTime - kJustInTimeMargin;
        if (start > sent) {
            video.unlock();
            {
                std::unique_lock<std::mutex> slot(p.slotMutex);
                p.slotChanged.wait_until(slot, start, [&] { return p.quit; });
            }
            video.lock();
            SDL_PumpEvents();
        }
        release();
    }
    std::lock_guard<std::mutex> video(p.video);
    if (p.onSurface) SDL_DelEventWatch(watchWindow, nullptr);
    p.onSurface = false;
    if (p.texture) SDL_DestroyTexture(p.texture);
    if (p.renderer) SDL_DestroyRenderer(p.renderer);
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
    p.handed = p.released = 0;
    p.releasedAt = std::chrono::steady_clock::now();
    p.drawTime = p.copyTime = std::chrono::nanoseconds(0);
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

const char* presenterPath() {
    return gPresenter.shownBy;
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
    std::unique_lock<std::mutex> slot(p.slotMutex);
    p.slotChanged.wait(
        slot, [&] { return p.quit || (p.pending.pixels == nullptr && p.released == p.handed); });
    if (!pixels || p.quit) return;
    p.pending = Frame{pixels, width, height, swapInterval};
    p.handedAt = std::chrono::steady_clock::now();
    const uint64_t frame = ++p.handed;
    slot.unlock();
    p.slotChanged.notify_all();
    if (swapInterval <= 0) return;
    // Paced: the next frame is started when the display thread says (just in time).
    slot.lock();
    p.slotChanged.wait(slot, [&] { return p.quit || p.released >= frame; });
}

void presenterConfigure(int linear, int path) {
    gPresenter.linear = linear;
    gPresenter.asked = path;
}

std::unique_lock<std::mutex> videoLock() {
    return std::unique_lock<std::mutex>(gPresenter.video);
}
