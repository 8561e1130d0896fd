// window_e2e_test.cpp: the window as a desktop user handles it, in an X server of the test's
// own: resizing it refits the picture with its aspect kept; F11 and Alt+Enter make it
// cover the screen and give it back, by itself or through a window manager. Geometry is read
// through the X server (xdotool); the shown pixels through a small X client (XGetImage).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/tests/test_files.h"
#include "app/tests/x_pixels.h"
#include "app/tests/x_server.h"
#include "app/tests/x_window_manager.h"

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
        window_ = output(server_.client("xdotool search --onlyvisible --name '^Orvan$'"));
        window_.erase(window_.find_last_not_of("\n") + 1);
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
        const auto deadline = std::chrono::steady_clock::now() + seconds(10);
        while ((seen = geometry(withPlace)) != wanted &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(milliseconds(50));
        return seen;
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
            std::this_thread::sleep_for(milliseconds(700));  // frames presented at the new size
            const WindowImage pixels = readWindow(server_.display(), std::stoul(window_));
            ASSERT_EQ(pixels.width, c.width);
            ASSERT_EQ(pixels.height, c.height);
            // The bars are black; the picture between them is lit throughout its middle.
            EXPECT_EQ(pixels.lit(0, 0, c.left, c.height), 0) << c.width << "x" << c.height;
            EXPECT_EQ(pixels.lit(c.right, 0, c.width, c.height), 0);
            EXPECT_EQ(pixels.lit(0, 0, c.width, c.top), 0);
            EXPECT_EQ(pixels.lit(0, c.bottom, c.width, c.height), 0);
            const int midX = (c.left + c.right) / 2, midY = (c.top + c.bottom) / 2;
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
        std::this_thread::sleep_for(milliseconds(700));  // frames presented at the new size
        // The 640x480 picture fills the 4:3 screen: each half of its middle lines is lit.
        const WindowImage pixels = readWindow(server_.display(), std::stoul(window_));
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
    const auto deadline = std::chrono::steady_clock::now() + seconds(10);
    while (captures() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(milliseconds(50));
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

}  // namespace
