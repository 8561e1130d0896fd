// ending_e2e_test.cpp: the program always ends: when its X server goes away under a running
// window, and on SIGTERM or SIGINT, in a window and headless; and at once, saying so, when
// the display it is pointed at is not there.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/tests/test_files.h"
#include "app/tests/x_pixels.h"
#include "app/tests/x_server.h"
#include "test_support/wait_until.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// A hang, not a speed, is what these limits catch: a process that has not ended by then
// never will.
constexpr milliseconds kEndLimit = seconds(5);

int openForWriting(const std::string& path) {
    return open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
}

// Sends the program `signal` and returns how it ended; one still running after the limit
// is a failure, killed so that the test goes on.
int endBySignal(pid_t orvan, int signal) {
    kill(orvan, signal);
    int status = waitFor(orvan, kEndLimit);
    if (status == -1) {
        kill(orvan, SIGKILL);
        waitpid(orvan, &status, 0);
        ADD_FAILURE() << "still running after signal " << signal;
    }
    return status;
}

// The program in a window of its own X server, started and mapped; the test then ends it
// one way or another and reads how it went.
class RunningWindow {
  public:
    explicit RunningWindow(const std::string& name) : errPath_(tempPath(name + "_stderr.txt")) {
        if (server_.display().empty()) return;
        pid_ = spawn({ORVAN_BINARY, "-res", "640x480"}, windowEnvironment(server_),
                     open("/dev/null", O_WRONLY), openForWriting(errPath_));
        // Frames drawn and presented (the intro shows) before the test acts.
        const std::string window =
            server_.waitForWindow("Orvan") ? server_.windowNamed("Orvan") : std::string();
        mapped_ =
            !window.empty() && waitForPicture(server_.display(), std::stoul(window), seconds(30));
    }
    ~RunningWindow() {
        if (pid_ > 0 && waitFor(pid_, milliseconds(0)) == -1) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    bool ready() const { return mapped_; }
    // Why the window is not ready, for the failure message.
    std::string whyNotReady() const {
        if (server_.display().empty()) return "no X server started";
        return "no window showing a picture on " + server_.display() +
               "; the program said: " + err();
    }
    pid_t pid() const { return pid_; }
    XServer& server() { return server_; }
    std::string err() const { return readFile(errPath_); }

  private:
    XServer server_;
    std::string errPath_;
    pid_t pid_ = -1;
    bool mapped_ = false;
};

#define SKIP_WITHOUT_X_TOOLS()                              \
    if (!haveProgram("Xvfb") || !haveProgram("xdotool")) {  \
        GTEST_SKIP() << "Xvfb or xdotool is not installed"; \
    }

TEST(Ending, LosingTheXServerEndsTheProgramWithOneLineAndAFailureStatus) {
    SKIP_WITHOUT_X_TOOLS();
    RunningWindow window("lost_server");
    ASSERT_TRUE(window.ready()) << window.whyNotReady();
    const std::string display = window.server().display();
    window.server().stop();
    const int status = waitFor(window.pid(), kEndLimit);
    ASSERT_NE(status, -1) << "still running after its X server went away: " << window.err();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << status;
    EXPECT_EQ(window.err(), "orvan: lost the connection to the X server " + display + "; ending\n");
}

TEST(Ending, SigtermAndSigintEndARunningWindowThroughTheShutdownWithZero) {
    SKIP_WITHOUT_X_TOOLS();
    for (const int signal : {SIGTERM, SIGINT}) {
        RunningWindow window("signal_" + std::to_string(signal));
        ASSERT_TRUE(window.ready()) << window.whyNotReady();
        kill(window.pid(), signal);
        const int status = waitFor(window.pid(), kEndLimit);
        ASSERT_NE(status, -1) << "still running after signal " << signal << ": " << window.err();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "signal " << signal << ", status " << status << ": " << window.err();
    }
}

TEST(Ending, SigtermAndSigintEndAHeadlessRunThroughTheShutdownWithZero) {
    for (const int signal : {SIGTERM, SIGINT}) {
        // Endless but for the signal; a shot of every frame says that it runs.
        const std::string shots = tempPath("signal_shots_" + std::to_string(signal));
        std::system(("rm -rf '" + shots + "'").c_str());
        const std::string errPath = tempPath("signal_headless_stderr.txt");
        const pid_t orvan = spawn({ORVAN_BINARY, "--headless", "--frames", "2000000000", "--shots",
                                   shots, "-res", "512x384"},
                                  {}, open("/dev/null", O_WRONLY), openForWriting(errPath));
        waitUntil([&] { return exists(shots + "/frame000001.png"); }, seconds(60));
        const int status = endBySignal(orvan, signal);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "signal " << signal << ", status " << status << ": " << readFile(errPath);
        std::system(("rm -rf '" + shots + "'").c_str());
    }
}

// DISPLAY names a display with no X server: one line says which and why, and the run ends
// with status 1, leaving nothing in its working folder; with --headless it runs headless.
TEST(Ending, ADisplayThatCannotBeReachedIsNamedAndEndsTheRun) {
    int number = 900;
    while (number < 999 && (exists("/tmp/.X11-unix/X" + std::to_string(number)) ||
                            exists("/tmp/.X" + std::to_string(number) + "-lock")))
        ++number;
    std::string display = ":";  // (built in steps: g++ 12 warns wrongly about ":" + string)
    display += std::to_string(number);
    const std::string folder = tempPath("unreachable_display");
    std::system(("rm -rf '" + folder + "' && mkdir -p '" + folder + "'").c_str());
    const std::string errPath = tempPath("unreachable_display_stderr.txt");
    struct Case {
        std::vector<std::string> options;
        int status;
        std::string said;
    } cases[] = {
        {{},
         1,
         "orvan: cannot open the display " + display +
             " (no X server answers there); add --headless to run without a window\n"},
        {{"--headless", "--frames", "3"}, 0, ""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {
            "env", "-u",   "SDL_VIDEODRIVER", "-u", "WAYLAND_DISPLAY", "DISPLAY=" + display, "env",
            "-C",  folder, ORVAN_BINARY};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const pid_t orvan = spawn(args, {}, open("/dev/null", O_WRONLY), openForWriting(errPath));
        int status = waitFor(orvan, seconds(30));
        if (status == -1) {
            kill(orvan, SIGKILL);
            waitpid(orvan, &status, 0);
            ADD_FAILURE() << "still running";
        }
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.status)
            << status << ": " << readFile(errPath);
        EXPECT_EQ(readFile(errPath), c.said);
        if (c.status) {
            EXPECT_FALSE(exists(folder + "/shots"));
            EXPECT_FALSE(exists(folder + "/error.txt"));
        }
    }
    std::system(("rm -rf '" + folder + "'").c_str());
}

// A child of the process, or -1 (the process that shows SDL's box on X).
pid_t childOf(pid_t parent) {
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string stat = readFile(entry.path().string() + "/stat");
        const size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;
        char state = 0;
        int ppid = 0;
        if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == parent)
            return static_cast<pid_t>(std::stoi(name));
    }
    return -1;
}

// A box is up (an option's value is missing: OK goes on, Cancel ends the run); SIGTERM or
// SIGINT closes it and ends the run through its normal end, with status 0, and leaves
// nothing running.
TEST(Ending, SigtermAndSigintCloseABoxAndEndWithZero) {
    SKIP_WITHOUT_X_TOOLS();
    if (!haveProgram("xwininfo")) GTEST_SKIP() << "xwininfo is not installed";
    for (const int signal : {SIGTERM, SIGINT}) {
        XServer server;
        ASSERT_FALSE(server.display().empty());
        const std::string errPath = tempPath("box_signal_stderr.txt");
        std::vector<std::string> env = windowEnvironment(server);
        const pid_t orvan = spawn({"env", "-u", "ORVAN_MSGBOX_ANSWER", ORVAN_BINARY, "-res"}, env,
                                  open("/dev/null", O_WRONLY), openForWriting(errPath));
        pid_t box = -1;
        waitUntil(
            [&] { return (box = childOf(orvan)) != -1 || waitFor(orvan, milliseconds(0)) != -1; },
            seconds(30), milliseconds(20));
        ASSERT_NE(box, -1) << "no box came up: " << readFile(errPath);
        // The box's window is up (xwininfo, since xdotool does not find a window by a
        // WM_NAME in UTF-8, which SDL's box has).
        const std::string shown =
            server.client("xwininfo -name Orvan 2>/dev/null | grep -q IsViewable");
        ASSERT_TRUE(waitUntil([&] { return std::system(shown.c_str()) == 0; }, seconds(30),
                              milliseconds(50)))
            << "no box shown: " << readFile(errPath);
        const int status = endBySignal(orvan, signal);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "signal " << signal << ", status " << status << ": " << readFile(errPath);
        // The box's process is gone too (reaped by its parent, or by init once orphaned).
        const bool gone = waitUntil([&] { return !exists("/proc/" + std::to_string(box)); },
                                    seconds(10), milliseconds(20));
        EXPECT_TRUE(gone) << "the box's process " << box << " still runs";
        if (!gone) kill(box, SIGKILL);
    }
}

}  // namespace
