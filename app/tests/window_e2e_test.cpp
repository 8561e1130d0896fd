// window_e2e_test.cpp: the window as a desktop user handles it, in an X server of the test's
// own: resizing it refits the picture with its aspect kept. Geometry is read through the
// X server (xdotool); the shown pixels through a small X client (XGetImage).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "app/tests/test_files.h"
#include "app/tests/x_pixels.h"
#include "app/tests/x_server.h"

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

// The program in a window of a 1024x768 X server, at 640x480.
class Desktop : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!haveProgram("Xvfb") || !haveProgram("xdotool")) GTEST_SKIP() << "no Xvfb or xdotool";
        ASSERT_FALSE(server_.display().empty()) << "Xvfb did not start";
        errPath_ = tempPath("window_stderr.txt");
        pid_ = spawn({ORVAN_BINARY, "-res", "640x480"}, windowEnvironment(server_),
                     open("/dev/null", O_WRONLY),
                     open(errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
        ASSERT_TRUE(server_.waitForWindow("Orvan")) << readFile(errPath_);
        window_ = output(server_.client("xdotool search --onlyvisible --name '^Orvan$'"));
        window_.erase(window_.find_last_not_of("\n") + 1);
        ASSERT_FALSE(window_.empty());
    }
    void TearDown() override {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            if (waitFor(pid_, seconds(10)) == -1) {
                kill(pid_, SIGKILL);
                waitpid(pid_, nullptr, 0);
            }
        }
    }

    void xdotool(const std::string& args) {
        std::system(server_.client("xdotool " + args + " >/dev/null 2>&1").c_str());
    }
    std::string geometry() {
        const std::string text = output(server_.client("xdotool getwindowgeometry " + window_));
        const size_t at = text.find("Geometry: ");
        return at == std::string::npos ? "" : text.substr(at + 10, text.find('\n', at) - at - 10);
    }
    // Waits until the window has that geometry ("WxH"); the last one seen.
    std::string awaitGeometry(const std::string& wanted) {
        std::string seen;
        const auto deadline = std::chrono::steady_clock::now() + seconds(10);
        while ((seen = geometry()) != wanted && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(milliseconds(50));
        return seen;
    }

    XServer server_;
    std::string errPath_;
    std::string window_;
    pid_t pid_ = -1;
};

TEST_F(Desktop, AResizedWindowShowsThePictureFittedWithItsAspect) {
    struct Case {
        int width, height;
        int left, top, right, bottom;  // where the 640x480 picture lies, aspect kept
    };
    const Case cases[] = {
        {800, 300, 200, 0, 600, 300},  // 0.625: bars left and right
        {300, 700, 0, 237, 300, 462},  // 0.46875: bars above and below
    };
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

}  // namespace
