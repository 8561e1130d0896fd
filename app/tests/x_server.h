// x_server.h: a private X server (Xvfb) for tests of what only a real window does, and the
// program started in it as a child process that the test can watch, signal and wait for.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "test_support/wait_until.h"

inline bool haveProgram(const char* name) {
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Starts args[0] with the environment words added; stdout and stderr go where the
// descriptors say (-1: inherited). The descriptors are closed in the parent.
inline pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& env,
                   int stdoutFd, int stderrFd) {
    const pid_t pid = fork();
    if (pid != 0) {
        if (stdoutFd >= 0) close(stdoutFd);
        if (stderrFd >= 0) close(stderrFd);
        return pid;
    }
    if (stdoutFd >= 0) dup2(stdoutFd, 1);
    if (stderrFd >= 0) dup2(stderrFd, 2);
    for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
}

// Waits up to `limit` for the child to end. Its wait status, or -1 when it still runs.
inline int waitFor(pid_t child, std::chrono::milliseconds limit) {
    int status = 0;
    return waitUntil([&] { return waitpid(child, &status, WNOHANG) == child; }, limit) ? status
                                                                                       : -1;
}

// An Xvfb of the given screen size on a free display number; stopped by the destructor.
// It does not reset when its last client leaves (-noreset): a server resetting refuses
// the program's connection, which then falls back to headless, and the tests' xdotool
// calls come and go as clients all the time.
class XServer {
  public:
    explicit XServer(const std::string& screen = "1024x768x24") {
        int displayPipe[2];
        if (pipe(displayPipe) != 0) return;
        pid_ = spawn({"Xvfb", "-displayfd", std::to_string(displayPipe[1]), "-screen", "0", screen,
                      "-nolisten", "tcp", "-noreset"},
                     {}, -1, open("/dev/null", O_WRONLY));
        close(displayPipe[1]);
        pollfd ready{displayPipe[0], POLLIN, 0};
        char buffer[32];
        while (display_.find('\n') == std::string::npos && poll(&ready, 1, 20000) > 0) {
            const ssize_t n = read(displayPipe[0], buffer, sizeof buffer);
            if (n <= 0) break;
            display_.append(buffer, static_cast<size_t>(n));
        }
        close(displayPipe[0]);
        if (display_.find('\n') == std::string::npos) {
            display_.clear();
            return;
        }
        display_.erase(display_.find('\n'));
        display_.insert(display_.begin(), ':');
    }
    ~XServer() { stop(); }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    // ":N", or empty when the server did not start.
    const std::string& display() const { return display_; }
    // An xdotool (or other X client) command line for this display, bounded in time.
    std::string client(const std::string& command) const {
        return "DISPLAY=" + display_ + " timeout 30 " + command;
    }
    // The id of a visible window of that exact name (the first xdotool finds), or empty.
    std::string windowNamed(const std::string& name) const {
        std::string id;
        const std::string search =
            client("xdotool search --onlyvisible --name '^" + name + "$' 2>/dev/null");
        if (std::FILE* pipe = popen(search.c_str(), "r")) {
            char buffer[64] = "";
            if (std::fgets(buffer, sizeof buffer, pipe)) id = buffer;
            pclose(pipe);
        }
        id.erase(id.find_last_not_of('\n') + 1);
        return id;
    }
    // Waits until a visible window of that exact name is mapped; false after 30 s. A search
    // that fails at once (xdotool ends on an X error when a window it examines goes away
    // during the search) is asked again.
    bool waitForWindow(const std::string& name) const {
        return waitUntil([&] { return !windowNamed(name).empty(); }, std::chrono::seconds(30),
                         std::chrono::milliseconds(50));
    }
    void stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

  private:
    pid_t pid_ = -1;
    std::string display_;
};

// The environment a program in the test's X server runs with. Under the sanitizers the
// leak check is off: D-Bus, which SDL starts, keeps memory to the end of the process.
// Orvan's own leaks are checked by the headless runs and the start-up tests, which go
// through the same code above the back end.
inline std::vector<std::string> windowEnvironment(const XServer& server) {
    return {"DISPLAY=" + server.display(), "SDL_VIDEODRIVER=x11", "LSAN_OPTIONS=detect_leaks=0"};
}
