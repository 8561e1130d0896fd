// key_latency.cpp: how long a key takes to show on the screen. An X client that presses a
// key through the XTest extension, as a keyboard would, and reads the window's pixels
// back (shared memory) until they change; it repeats that and prints each delay and their
// summary in milliseconds and in refresh periods of 60 Hz. The picture must stand still
// between presses (latency_bench stops the torus first) and the key must change it (H
// shows and hides the help page). Usage:
//   key_latency WINDOW [presses [key]]    (DISPLAY must be set; WINDOW as xdotool gives it)
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double millisSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The window's pixels through one shared-memory image.
struct Grabber {
    Display* display = nullptr;
    Window window = 0;
    XImage* image = nullptr;
    XShmSegmentInfo shm{};
    std::vector<uint32_t> reference;

    bool open(Display* d, Window w) {
        display = d;
        window = w;
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(d, w, &attributes)) return false;
        image = XShmCreateImage(d, attributes.visual, static_cast<unsigned>(attributes.depth),
                                ZPixmap, nullptr, &shm, static_cast<unsigned>(attributes.width),
                                static_cast<unsigned>(attributes.height));
        if (!image || image->bits_per_pixel != 32) return false;
        shm.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(image->bytes_per_line) * image->height,
                           IPC_CREAT | 0600);
        if (shm.shmid < 0) return false;
        shm.shmaddr = image->data = static_cast<char*>(shmat(shm.shmid, nullptr, 0));
        shm.readOnly = False;
        const bool attached = XShmAttach(d, &shm);
        XSync(d, False);
        shmctl(shm.shmid, IPC_RMID, nullptr);  // gone once both sides detach
        return attached;
    }
    bool grab() { return XShmGetImage(display, window, image, 0, 0, AllPlanes); }
    const uint32_t* pixels() const { return reinterpret_cast<const uint32_t*>(image->data); }
    size_t count() const {
        return static_cast<size_t>(image->bytes_per_line / 4) * static_cast<size_t>(image->height);
    }
    void keep() { reference.assign(pixels(), pixels() + count()); }
    // Pixels that differ from the kept ones.
    size_t changed() const {
        size_t n = 0;
        const uint32_t* now = pixels();
        for (size_t i = 0; i < reference.size(); ++i)
            n += (now[i] & 0xFFFFFF) != (reference[i] & 0xFFFFFF);
        return n;
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: key_latency WINDOW [presses [key]]\n");
        return 2;
    }
    const Window window = std::strtoul(argv[1], nullptr, 0);
    const int presses = argc > 2 ? std::atoi(argv[2]) : 20;
    const char* keyName = argc > 3 ? argv[3] : "h";
    Display* display = XOpenDisplay(nullptr);
    int event = 0, error = 0, major = 0, minor = 0;
    if (!display || !XTestQueryExtension(display, &event, &error, &major, &minor)) {
        std::fprintf(stderr, "key_latency: no X display with the XTest extension\n");
        return 1;
    }
    Grabber grabber;
    if (!grabber.open(display, window)) {
        std::fprintf(stderr, "key_latency: cannot read window 0x%lx through shared memory\n",
                     window);
        return 1;
    }
    const KeyCode key = XKeysymToKeycode(display, XStringToKeysym(keyName));
    // A change: at least a thousandth of the window, or 200 pixels.
    const size_t enough = std::max<size_t>(200, grabber.count() / 1000);
    std::vector<double> delays;
    std::vector<double> grabs;
    std::mt19937 random(1);
    for (int i = 0; i < presses; ++i) {
        // Presses fall at random phases of the refresh.
        std::this_thread::sleep_for(std::chrono::milliseconds(250 + random() % 50));
        // The picture stands still before the press.
        grabber.grab();
        grabber.keep();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        grabber.grab();
        if (grabber.changed() >= enough) {
            std::fprintf(stderr, "key_latency: the picture moves by itself; press %d skipped\n",
                         i + 1);
            continue;
        }
        const Clock::time_point pressed = Clock::now();
        XTestFakeKeyEvent(display, key, True, CurrentTime);
        XFlush(display);
        double seen = -1, lastGrab = 0;
        while (millisSince(pressed) < 1000) {
            const double before = millisSince(pressed);
            grabber.grab();
            const double after = millisSince(pressed);
            lastGrab = after - before;
            if (grabber.changed() >= enough) {
                seen = (before + after) / 2;  // shown some time during this read
                break;
            }
        }
        XTestFakeKeyEvent(display, key, False, CurrentTime);
        XFlush(display);
        if (seen < 0) {
            std::fprintf(stderr, "key_latency: press %d showed nothing within 1 s\n", i + 1);
            continue;
        }
        delays.push_back(seen);
        grabs.push_back(lastGrab);
    }
    XCloseDisplay(display);
    if (delays.empty()) return 1;
    const double period = 1000.0 / 60;
    double sum = 0;
    for (const double d : delays) sum += d;
    const auto [low, high] = std::minmax_element(delays.begin(), delays.end());
    std::vector<double> sorted = delays;
    std::sort(sorted.begin(), sorted.end());
    double grabSum = 0;
    for (const double g : grabs) grabSum += g;
    std::printf(
        "presses %zu  min %.1f  median %.1f  mean %.1f  max %.1f ms  "
        "(mean %.2f, max %.2f refreshes at 60 Hz; one read of the window %.1f ms)\n",
        delays.size(), *low, sorted[sorted.size() / 2], sum / delays.size(), *high,
        sum / delays.size() / period, *high / period, grabSum / grabs.size());
    return 0;
}
