// window_e2e_test.cpp: the window as a desktop user handles it, in an X server of the test's
// own: resizing it refits the picture with its aspect kept; F11 and Alt+Enter make it
// cover the screen and give it back, by itself or through a window manager; under a real
// window manager (openbox) F11 goes from the covering start to a decorated window and
// back, which the manager moves and resizes, with the program's icon. Geometry is read
// through the X server (xdotool); the shown pixels through a small X client (XGetImage).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/tests/test_files.h"
#include "app/tests/x_pixels.h"
#include "app/tests/x_server.h"
#include "app/tests/x_window_manager.h"
#include "test_support/wait_until.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// Output of a shell command line.
std::string output(const std::string& command) {
    std::string text;
    if (std::FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe)) text += buffer;
        pclose(pipe);
    }
    return text;
}

// The program in a window of a 1024x768 X server, at 640x480, capturing one frame for each
// release of Enter into a working folder of its own.
class Desktop : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!haveProgram("Xvfb") || !haveProgram("xdotool")) GTEST_SKIP() << "no Xvfb or xdotool";
        ASSERT_FALSE(server_.display().empty()) << "Xvfb did not start";
        errPath_ = tempPath("window_stderr.txt");
        folder_ = tempPath("window_folder");
        std::filesystem::create_directory(folder_);
        start({});
    }
    void TearDown() override {
        stop();
        if (!folder_.empty()) std::filesystem::remove_all(folder_);
    }

    // Starts the program with the platform options added and waits for its window.
    void start(const std::vector<std::string>& options) {
        std::vector<std::string> args = {"env",  "-C",      folder_,          ORVAN_BINARY,
                                         "-res", "640x480", "-screencapture", "1"};
        args.insert(args.end(), options.begin(), options.end());
        pid_ = spawn(args, windowEnvironment(server_), open("/dev/null", O_WRONLY),
                     open(errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
        ASSERT_TRUE(server_.waitForWindow("Orvan")) << readFile(errPath_);
        window_ = server_.windowNamed("Orvan");
        ASSERT_FALSE(window_.empty());
    }
    void stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        if (waitFor(pid_, seconds(10)) == -1) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
    }

    void xdotool(const std::string& args) {
        std::system(server_.client("xdotool " + args + " >/dev/null 2>&1").c_str());
    }
    // The window's size "WxH", or its place and size "X,Y WxH".
    std::string geometry(bool withPlace = false) {
        const std::string text = output(server_.client("xdotool getwindowgeometry " + window_));
        auto field = [&](const std::string& name, char end) {
            const size_t at = text.find(name);
            if (at == std::string::npos) return std::string();
            const size_t from = at + name.size();
            return text.substr(from, text.find(end, from) - from);
        };
        const std::string size = field("Geometry: ", '\n');
        return withPlace ? field("Position: ", ' ') + " " + size : size;
    }
    // Waits until the window has that geometry (as geometry() writes it); the last one seen.
    std::string awaitGeometry(const std::string& wanted, bool withPlace = false) {
        std::string seen;
        waitUntil([&] { return (seen = geometry(withPlace)) == wanted; }, seconds(10),
                  milliseconds(50));
        return seen;
    }
    // The window's picture once `shows` holds for it, or the last one read after a generous
    // deadline: until frames at a new size are presented, the window shows the earlier ones,
    // which under load takes a while.
    template <class Shows>
    WindowImage awaitPicture(Shows shows) {
        WindowImage pixels;
        waitUntil(
            [&] {
                pixels = readWindow(server_.display(), std::stoul(window_));
                return shows(pixels);
            },
            seconds(20), milliseconds(100));
        return pixels;
    }
    // The captures in the program's working folder.
    int captures() const {
        int count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(folder_))
            count += entry.path().filename().string().rfind("scrn", 0) == 0;
        return count;
    }

    XServer server_;
    std::string errPath_;
    std::string folder_;
    std::string window_;
    pid_t pid_ = -1;
};

// Both ways of showing frames: converted into the window's surface (what a software
// graphics driver gets, as in this X server) and through the graphics driver; --stats
// says which one runs.
TEST_F(Desktop, AResizedWindowShowsThePictureFittedWithItsAspect) {
    struct Case {
        int width, height;
        int left, top, right, bottom;  // where the 640x480 picture lies, aspect kept
    };
    const Case cases[] = {
        {800, 300, 200, 0, 600, 300},  // 0.625: bars left and right
        {300, 700, 0, 237, 300, 462},  // 0.46875: bars above and below
        {900, 480, 130, 0, 770, 480},  // 1: pixel for pixel, bars left and right
    };
    const struct {
        const char* option;
        const char* said;  // by --stats
    } paths[] = {
        // Xvfb has no graphics card: its OpenGL is a software rasteriser.
        {"auto", "orvan: showing frames in the window's surface\n"},
        {"surface", "orvan: showing frames in the window's surface\n"},
        {"gl", "orvan: showing frames through SDL's opengl renderer"},
    };
    for (const auto& path : paths) {
        SCOPED_TRACE(path.option);
        stop();
        start({"--present", path.option, "--stats"});
        EXPECT_NE(readFile(errPath_).find(path.said), std::string::npos) << readFile(errPath_);
        for (const Case& c : cases) {
            xdotool("windowsize " + window_ + " " + std::to_string(c.width) + " " +
                    std::to_string(c.height));
            ASSERT_EQ(awaitGeometry(std::to_string(c.width) + "x" + std::to_string(c.height)),
                      std::to_string(c.width) + "x" + std::to_string(c.height));
            // The bars are black; the picture between them is lit throughout its middle.
            const int midX = (c.left + c.right) / 2, midY = (c.top + c.bottom) / 2;
            auto fitted = [&](const WindowImage& pixels) {
                return pixels.width == c.width && pixels.height == c.height &&
                       pixels.lit(0, 0, c.left, c.height) == 0 &&
                       pixels.lit(c.right, 0, c.width, c.height) == 0 &&
                       pixels.lit(0, 0, c.width, c.top) == 0 &&
                       pixels.lit(0, c.bottom, c.width, c.height) == 0 &&
                       pixels.lit(c.left + 2, midY, c.right - 2, midY + 1) >
                           (c.right - c.left) / 2 &&
                       pixels.lit(midX, c.top + 2, midX + 1, c.bottom - 2) > (c.bottom - c.top) / 2;
            };
            const WindowImage pixels = awaitPicture(fitted);
            ASSERT_EQ(pixels.width, c.width);
            ASSERT_EQ(pixels.height, c.height);
            EXPECT_EQ(pixels.lit(0, 0, c.left, c.height), 0) << c.width << "x" << c.height;
            EXPECT_EQ(pixels.lit(c.right, 0, c.width, c.height), 0);
            EXPECT_EQ(pixels.lit(0, 0, c.width, c.top), 0);
            EXPECT_EQ(pixels.lit(0, c.bottom, c.width, c.height), 0);
            EXPECT_GT(pixels.lit(c.left + 2, midY, c.right - 2, midY + 1), (c.right - c.left) / 2);
            EXPECT_GT(pixels.lit(midX, c.top + 2, midX + 1, c.bottom - 2), (c.bottom - c.top) / 2);
        }
    }
}

TEST_F(Desktop, F11AndAltEnterCoverTheScreenAndGiveTheWindowItsPlaceBack) {
    // No window manager runs in the test's X server: the window covers the screen itself.
    const char* toggles[] = {
        "key F11", "key alt+Return",
        "keydown alt keydown Return keyup alt keyup Return",  // Enter let go after Alt
    };
    xdotool("windowsize " + window_ + " 600 400 windowmove " + window_ + " 30 40");
    ASSERT_EQ(awaitGeometry("30,40 600x400", true), "30,40 600x400");
    for (const char* toggle : toggles) {
        xdotool(toggle);
        ASSERT_EQ(awaitGeometry("0,0 1024x768", true), "0,0 1024x768") << toggle;
        // The 640x480 picture fills the 4:3 screen: each half of its middle lines is lit.
        const WindowImage pixels = awaitPicture([](const WindowImage& p) {
            return p.width == 1024 && p.lit(4, 384, 512, 385) > 508 / 2 &&
                   p.lit(512, 384, 1020, 385) > 508 / 2 && p.lit(512, 4, 513, 384) > 380 / 2 &&
                   p.lit(512, 384, 513, 764) > 380 / 2;
        });
        ASSERT_EQ(pixels.width, 1024);
        EXPECT_GT(pixels.lit(4, 384, 512, 385), 508 / 2) << toggle;
        EXPECT_GT(pixels.lit(512, 384, 1020, 385), 508 / 2) << toggle;
        EXPECT_GT(pixels.lit(512, 4, 513, 384), 380 / 2) << toggle;
        EXPECT_GT(pixels.lit(512, 384, 513, 764), 380 / 2) << toggle;
        xdotool(toggle);
        ASSERT_EQ(awaitGeometry("30,40 600x400", true), "30,40 600x400") << toggle;
    }
    // Enter alone still captures, and only its release did: the toggles' Enter did not.
    xdotool("key Return");
    waitUntil([&] { return captures() > 0; }, seconds(10), milliseconds(50));
    std::this_thread::sleep_for(milliseconds(300));
    EXPECT_EQ(captures(), 1);
}

// The same program where a window manager runs that does fullscreen.
class DesktopWithManager : public Desktop {
  protected:
    void SetUp() override {
        if (!server_.display().empty()) {
            manager_ = std::make_unique<FullscreenManager>(server_.display());
            ASSERT_TRUE(manager_->running());
        }
        Desktop::SetUp();
    }
    std::unique_ptr<FullscreenManager> manager_;
};

// The window manager is asked and places the window; the program does not move it too.
TEST_F(DesktopWithManager, F11AsksTheWindowManager) {
    xdotool("windowsize " + window_ + " 600 400 windowmove " + window_ + " 30 40");
    ASSERT_EQ(awaitGeometry("30,40 600x400", true), "30,40 600x400");
    for (int round = 0; round < 2; ++round) {
        xdotool("key F11");
        ASSERT_EQ(awaitGeometry("0,0 1024x768", true), "0,0 1024x768") << round;
        EXPECT_EQ(manager_->entered(), round + 1);
        xdotool("key F11");
        ASSERT_EQ(awaitGeometry("30,40 600x400", true), "30,40 600x400") << round;
        EXPECT_EQ(manager_->left(), round + 1);
    }
}

// The same program where openbox runs, as on a desktop.
class DesktopWithOpenbox : public Desktop {
  protected:
    void SetUp() override {
        if (!haveProgram("openbox")) GTEST_SKIP() << "no openbox";
        if (!server_.display().empty()) {
            openbox_ = std::make_unique<Openbox>(server_.display());
            ASSERT_TRUE(openbox_->running()) << "openbox did not start";
        }
        Desktop::SetUp();
        if (window_.empty()) return;
        id_ = std::stoul(window_);
        // The window manager maximises the window and gives it the focus after mapping it.
        ASSERT_EQ(awaitSize(1024, 768, true).width, 1024);
        std::this_thread::sleep_for(milliseconds(500));
    }
    void TearDown() override {
        Desktop::TearDown();
        openbox_.reset();
    }
    // Starts the program again with the options, and waits for its covering start.
    void restart(const std::vector<std::string>& options) {
        stop();
        start(options);
        id_ = std::stoul(window_);
        ASSERT_EQ(awaitSize(1024, 768, true).width, 1024);
    }
    // Waits until the window's client area has that size (and, when `covering`, lies at
    // the screen's origin); the last place seen.
    WindowPlace awaitSize(int width, int height, bool covering = false) {
        WindowPlace place;
        waitUntil(
            [&] {
                place = windowPlace(server_.display(), id_);
                return place.width == width && place.height == height &&
                       (!covering || (place.x == 0 && place.y == 0));
            },
            seconds(10), milliseconds(50));
        return place;
    }
    // Waits until the window is a normal window of the 640x480 picture in the screen's
    // middle (the frame's title bar and border shift it by a few pixels at most).
    WindowPlace awaitNormal() {
        WindowPlace place;
        waitUntil(
            [&] {
                place = windowPlace(server_.display(), id_);
                return place.width == 640 && place.height == 480 &&
                       std::abs(place.x - (1024 - 640) / 2) <= 8 &&
                       std::abs(place.y - (768 - 480) / 2) <= 24;
            },
            seconds(10), milliseconds(50));
        return place;
    }
    bool decorated() {
        long extents[4] = {0, 0, 0, 0};
        return openbox_->frameExtents(id_, extents) && extents[2] > 0;
    }
    bool fullscreen() {
        for (const std::string& state : windowStates(server_.display(), id_))
            if (state == "_NET_WM_STATE_FULLSCREEN") return true;
        return false;
    }
    // With --stats: the program's lines of figures so far, one a second while it draws.
    int statsLines() {
        const std::string text = readFile(errPath_);
        int lines = 0;
        for (size_t at = text.find("frames/s"); at != std::string::npos;
             at = text.find("frames/s", at + 1))
            ++lines;
        return lines;
    }
    // Under load the program may take long to start drawing, and to see a change of the
    // window: each step waits for what it means to see, up to 30 s.
    //
    // Waits for more than `count` lines; the count then.
    int awaitLinesAfter(int count) {
        int lines = 0;
        waitUntil([&] { return (lines = statsLines()) > count; }, seconds(30), milliseconds(50));
        return lines;
    }
    // A drawing program writes a line a second: it has stopped once none came for two. The
    // count then (the deadline passes if it never stops).
    int awaitQuiet() {
        const auto until = std::chrono::steady_clock::now() + seconds(30);
        int lines = statsLines();
        auto since = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - since < seconds(2) &&
               std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(milliseconds(50));
            if (const int now = statsLines(); now != lines) {
                lines = now;
                since = std::chrono::steady_clock::now();
            }
        }
        return lines;
    }
    std::unique_ptr<Openbox> openbox_;
    unsigned long id_ = 0;
};

// The start covers the screen; F11 gives a decorated window of the picture's size in the
// screen's middle, and covers the screen again, twice over; Alt+Enter does the same.
TEST_F(DesktopWithOpenbox, F11GoesBetweenTheCoveringStartAndADecoratedWindow) {
    EXPECT_FALSE(decorated());
    WindowPlace place;
    for (const char* toggle : {"key F11", "key F11", "key alt+Return"}) {
        SCOPED_TRACE(toggle);
        xdotool(toggle);
        place = awaitNormal();
        ASSERT_EQ(place.width, 640) << (fullscreen() ? "fullscreen" : "");
        ASSERT_EQ(place.height, 480);
        EXPECT_NEAR(place.x, (1024 - 640) / 2, 8);
        EXPECT_NEAR(place.y, (768 - 480) / 2, 24);
        EXPECT_TRUE(decorated());
        EXPECT_FALSE(fullscreen());
        xdotool(toggle);
        place = awaitSize(1024, 768, true);
        EXPECT_EQ(place.width, 1024);
        EXPECT_EQ(place.x, 0);
        EXPECT_TRUE(fullscreen());
        EXPECT_FALSE(decorated());
    }
}

// In the normal window the pointer is free and the window manager's Alt+drag moves the
// window and Alt+right-drag resizes it, no smaller than 320x240; in the covering start the
// program holds the pointer.
TEST_F(DesktopWithOpenbox, TheWindowManagerMovesAndResizesTheNormalWindow) {
    EXPECT_FALSE(pointerFree(server_.display()));
    xdotool("key F11");
    // The drag is measured from where the window stays: just after the switch its place may
    // still change by a pixel as the window manager frames it.
    WindowPlace normal = awaitNormal();
    for (auto still = std::chrono::steady_clock::now(), deadline = still + seconds(10);
         std::chrono::steady_clock::now() - still < milliseconds(500) &&
         std::chrono::steady_clock::now() < deadline;) {
        std::this_thread::sleep_for(milliseconds(50));
        const WindowPlace now = windowPlace(server_.display(), id_);
        if (now.x != normal.x || now.y != normal.y || now.width != normal.width) {
            normal = now;
            still = std::chrono::steady_clock::now();
        }
    }
    ASSERT_EQ(normal.width, 640);
    ASSERT_NEAR(normal.x, (1024 - 640) / 2, 8);
    std::this_thread::sleep_for(milliseconds(300));
    EXPECT_TRUE(pointerFree(server_.display()));
    xdotool("mousemove --window " + window_ +
            " 100 100 keydown alt mousedown 1 mousemove_relative 40 30 sleep 0.2 "
            "mousemove_relative 40 30 sleep 0.2 mouseup 1 keyup alt");
    WindowPlace moved;
    waitUntil(
        [&] {
            moved = windowPlace(server_.display(), id_);
            return moved.x == normal.x + 80;
        },
        seconds(10), milliseconds(50));
    EXPECT_EQ(moved.x, normal.x + 80);
    EXPECT_EQ(moved.y, normal.y + 60);
    EXPECT_EQ(moved.width, 640);
    // Near the bottom right corner, Alt+right-drag pulls that corner.
    xdotool("mousemove --window " + window_ +
            " 600 440 keydown alt mousedown 3 mousemove_relative 30 20 sleep 0.2 "
            "mousemove_relative 30 20 sleep 0.2 mouseup 3 keyup alt");
    const WindowPlace resized = awaitSize(700, 520);
    EXPECT_EQ(resized.width, 700);
    EXPECT_EQ(resized.height, 520);
    EXPECT_EQ(resized.x, moved.x);
    xdotool("windowsize " + window_ + " 100 100");
    const WindowPlace smallest = awaitSize(320, 240);
    EXPECT_EQ(smallest.width, 320);
    EXPECT_EQ(smallest.height, 240);
}

TEST_F(DesktopWithOpenbox, TheWindowHasTheProgramsIcon) {
    const std::vector<std::string> expected = {"48x48", "128x128", "256x256"};
    EXPECT_EQ(windowIconSizes(server_.display(), id_), expected);
}

// Minimised, the program draws nothing (--stats says a line a second only while frames are
// shown), and it draws again once it is back.
TEST_F(DesktopWithOpenbox, AMinimisedWindowDrawsNothingUntilItIsBack) {
    restart({"--stats"});
    auto awaitState = [&](bool hidden) {
        bool is = false;
        waitUntil(
            [&] {
                is = false;
                for (const std::string& state : windowStates(server_.display(), id_))
                    is |= state == "_NET_WM_STATE_HIDDEN";
                return is == hidden;
            },
            seconds(30), milliseconds(50));
        return is;
    };
    ASSERT_GE(awaitLinesAfter(0), 1) << readFile(errPath_);
    xdotool("windowminimize " + window_);
    ASSERT_TRUE(awaitState(true));
    // The frames drawn before the program saw the change are not the ones looked for.
    const int minimised = awaitQuiet();
    std::this_thread::sleep_for(milliseconds(3000));
    EXPECT_LE(statsLines() - minimised, 1) << readFile(errPath_);
    xdotool("windowactivate " + window_);
    ASSERT_FALSE(awaitState(false));
    const int back = statsLines();
    EXPECT_GT(awaitLinesAfter(back), back) << readFile(errPath_);
}

// A normal window that another window covers entirely draws nothing, and draws again once
// the cover is gone; one covered in part goes on drawing (what shows of it is watched).
TEST_F(DesktopWithOpenbox, AWindowCoveredEntirelyDrawsNothingUntilItShowsAgain) {
    restart({"--stats"});
    xdotool("key F11");
    const WindowPlace normal = awaitNormal();
    ASSERT_EQ(normal.width, 640);
    ASSERT_GE(awaitLinesAfter(0), 1) << readFile(errPath_);
    {
        // The left half of the picture, and the frame beside it.
        CoverWindow half(server_.display(), 0, 0, normal.x + normal.width / 2, 768);
        ASSERT_TRUE(half.shown());
        std::this_thread::sleep_for(milliseconds(1000));
        const int covered = statsLines();
        EXPECT_GT(awaitLinesAfter(covered + 1), covered + 1) << readFile(errPath_);
    }
    {
        // Larger than the window and its frame: the whole screen.
        CoverWindow whole(server_.display(), 0, 0, 1024, 768);
        ASSERT_TRUE(whole.shown());
        const int covered = awaitQuiet();
        std::this_thread::sleep_for(milliseconds(3000));
        EXPECT_LE(statsLines() - covered, 1) << readFile(errPath_);
    }
    const int back = statsLines();
    EXPECT_GT(awaitLinesAfter(back), back) << readFile(errPath_);
}

// The covering start holds the pointer, and a line at the top of the screen says how to
// free it for a few seconds; a normal window takes the line away at once.
TEST_F(DesktopWithOpenbox, TheCoveringStartSaysHowToFreeThePointer) {
    auto awaitHint = [&](bool shown, std::chrono::milliseconds limit) {
        bool is = false;
        waitUntil([&] { return (is = !server_.windowNamed("Orvan: pointer").empty()) == shown; },
                  limit, milliseconds(50));
        return is;
    };
    EXPECT_TRUE(awaitHint(true, seconds(2)));
    EXPECT_FALSE(awaitHint(false, seconds(6)));  // gone by itself after 3 s
    restart({});
    EXPECT_TRUE(awaitHint(true, seconds(2)));
    xdotool("key F11");
    EXPECT_FALSE(awaitHint(false, milliseconds(1500)));
}

}  // namespace
