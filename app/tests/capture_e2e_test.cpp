// capture_e2e_test.cpp: captures that cannot be written, as a user meets them (a read-only
// folder, a full disk, a capture name that leads to a device), and signals in the middle
// of a run of captures: never a partial file under a capture's name, and a failure said
// once on standard error, in error.txt and on the screen.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/tests/test_files.h"
#include "app/tests/x_server.h"

namespace {

using std::chrono::milliseconds;

std::string buildFolder() {
    const std::string binary = ORVAN_BINARY;
    return binary.substr(0, binary.rfind('/'));
}

// Leaves the intro, arms the captures with Enter, writes the console's words as a shot
// while the failure is on it, and quits.
constexpr const char* kCaptureScript =
    "2 keydown 32\n3 keyup 32\n6 keydown 13\n7 keyup 13\n12 shot console\n14 keydown 27\n";

// A fresh folder to run the program in, with the build's data/ linked into it.
class RunFolder {
  public:
    RunFolder() {
        char pattern[] = "/tmp/orvan_capture_XXXXXX";
        if (mkdtemp(pattern)) path_ = pattern;
        symlink((buildFolder() + "/data").c_str(), (path_ + "/data").c_str());
    }
    ~RunFolder() {
        chmod(path_.c_str(), 0755);
        std::system(("rm -rf '" + path_ + "' '" + path_ + ".out'").c_str());
    }
    const std::string& path() const { return path_; }
    // Files the run leaves outside the folder it runs in (the script, shots, listings).
    std::string outside(const std::string& name) const {
        mkdir((path_ + ".out").c_str(), 0755);
        return path_ + ".out/" + name;
    }

  private:
    std::string path_;
};

// The folder's names after a run, hidden ones included, without data/.
std::vector<std::string> namesIn(const std::string& listing) {
    std::vector<std::string> names;
    std::istringstream lines(listing);
    for (std::string name; std::getline(lines, name);) {
        if (name != "data") names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A run's outcome: status, standard error, the folder's names and its error.txt as they
// were when the program ended (a mount of the run's own is gone afterwards).
struct CaptureRun {
    int status = -1;
    std::string err;
    std::vector<std::string> names;
    std::string errorFile;
    std::string console;  // the words on the screen at the shot
};

// How a run makes its folder read-only or full: a mount in a mount namespace of its own,
// which needs root or user namespaces. Empty when neither is there.
const std::string& namespaceCommand() {
    static const std::string command = [] {
        if (std::system("unshare -m true >/dev/null 2>&1") == 0) return std::string("unshare -m");
        if (std::system("unshare -rm true >/dev/null 2>&1") == 0) return std::string("unshare -rm");
        return std::string();
    }();
    return command;
}

// Runs the program in the folder with the capture script; `prepare` is shell text run
// first, inside the namespace when `isolated`.
CaptureRun runCaptures(const RunFolder& folder, const std::string& prepare, bool isolated) {
    const std::string script = folder.outside("captures.script");
    std::ofstream(script) << kCaptureScript;
    const std::string dir = "'" + folder.path() + "'";
    const std::string shell = folder.outside("run.sh");
    std::ofstream(shell) << prepare << "\ncd " << dir << " || exit 99\n"
                         << "timeout 60 " << ORVAN_BINARY
                         << " -screencapture 3 --headless --shots '" << folder.outside("shots")
                         << "' --script '" << script << "' >/dev/null 2>'"
                         << folder.outside("stderr.txt") << "'\n"
                         << "status=$?\nls -A > '" << folder.outside("names.txt") << "'\n"
                         << "cp error.txt '" << folder.outside("error.txt") << "' 2>/dev/null\n"
                         << "exit $status\n";
    const std::string command = (isolated ? namespaceCommand() + " " : "") + "sh '" + shell + "'";
    const int raw = std::system(command.c_str());
    CaptureRun run;
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.err = readFile(folder.outside("stderr.txt"));
    run.names = namesIn(readFile(folder.outside("names.txt")));
    run.errorFile = readFile(folder.outside("error.txt"));
    run.console = readFile(folder.outside("shots/console.txt"));
    return run;
}

std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The failure is said once on standard error, in error.txt (when it can be written) and on
// the screen; the run still ends with 0, and no capture file or temporary file is left.
void expectOneReport(const CaptureRun& run, const std::string& reason, bool errorFileWritable) {
    const std::string said = "cannot write capture scrn0000.tga: " + reason;
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "orvan: " + said + "\n");
    if (errorFileWritable) {
        EXPECT_EQ(run.errorFile, said + "\n");
    }
    EXPECT_NE(run.console.find(upper(said)), std::string::npos) << run.console;
}

TEST(CaptureEndToEnd, ANameThatLeadsToADeviceIsNotWrittenThrough) {
    RunFolder folder;
    ASSERT_EQ(symlink("/dev/full", (folder.path() + "/scrn0000.tga").c_str()), 0);
    const CaptureRun run = runCaptures(folder, "", false);
    expectOneReport(run, "not a regular file", true);
    EXPECT_EQ(run.names, (std::vector<std::string>{"error.txt", "scrn0000.tga"}));
    char target[64] = {};
    EXPECT_GT(readlink((folder.path() + "/scrn0000.tga").c_str(), target, sizeof target - 1), 0);
    EXPECT_STREQ(target, "/dev/full");
}

TEST(CaptureEndToEnd, AReadOnlyFolderGetsNoFileAndOneReport) {
    RunFolder folder;
    const std::string dir = "'" + folder.path() + "'";
    if (!namespaceCommand().empty()) {
        const CaptureRun run =
            runCaptures(folder,
                        "mount --bind " + dir + " " + dir + " && mount -o remount,bind,ro " + dir +
                            " " + dir + " || exit 98",
                        true);
        ASSERT_NE(run.status, 98) << "the read-only mount failed";
        expectOneReport(run, "Read-only file system", false);
        EXPECT_TRUE(run.names.empty());
        return;
    }
    ASSERT_EQ(chmod(folder.path().c_str(), 0555), 0);
    if (access(folder.path().c_str(), W_OK) == 0) {
        GTEST_SKIP() << "no mount namespace, and this user writes into read-only folders";
    }
    const CaptureRun run = runCaptures(folder, "", false);
    expectOneReport(run, "Permission denied", false);
    EXPECT_TRUE(run.names.empty());
}

TEST(CaptureEndToEnd, AFullDiskGetsNoPartialFileAndOneReport) {
    if (namespaceCommand().empty()) {
        GTEST_SKIP() << "a small full file system needs a mount (root or user namespaces); "
                        "neither is available here";
    }
    RunFolder folder;
    const std::string dir = "'" + folder.path() + "'";
    // 64 KiB: error.txt fits, a 2,359,314-byte capture does not.
    const CaptureRun run =
        runCaptures(folder,
                    "mount -t tmpfs -o size=64k tmpfs " + dir + " || exit 98\nln -s '" +
                        buildFolder() + "/data' " + dir + "/data",
                    true);
    ASSERT_NE(run.status, 98) << "the tmpfs mount failed";
    expectOneReport(run, "No space left on device", true);
    EXPECT_EQ(run.names, std::vector<std::string>{"error.txt"});
}

// Every capture file is whole: the header for the size and every pixel byte.
void expectCompleteCaptures(const std::string& dir, int width, int height, int* count) {
    const size_t size = 18 + static_cast<size_t>(width) * height * 3;
    DIR* folder = opendir(dir.c_str());
    ASSERT_NE(folder, nullptr);
    while (const dirent* entry = readdir(folder)) {
        const std::string name = entry->d_name;
        if (name.rfind("scrn", 0) != 0) continue;
        struct stat info;
        ASSERT_EQ(stat((dir + "/" + name).c_str(), &info), 0);
        EXPECT_EQ(static_cast<size_t>(info.st_size), size) << name;
        ++*count;
    }
    closedir(folder);
}

// The names a run leaves besides captures and data/: an interrupted write's temporary
// file, which only a second signal (an end at once, as without a handler) may leave.
std::vector<std::string> leftovers(const std::string& dir) {
    std::vector<std::string> names;
    DIR* folder = opendir(dir.c_str());
    while (const dirent* entry = folder ? readdir(folder) : nullptr) {
        const std::string name = entry->d_name;
        if (name != "." && name != ".." && name != "data" && name.rfind("scrn", 0) != 0 &&
            name != "error.txt") {
            names.push_back(name);
        }
    }
    if (folder) closedir(folder);
    return names;
}

TEST(CaptureEndToEnd, SignalsInTheMiddleOfCapturesLeaveOnlyCompleteFiles) {
    std::random_device seedSource;
    const unsigned seed = seedSource();
    std::mt19937 random(seed);
    SCOPED_TRACE("seed " + std::to_string(seed));
    int captures = 0;
    for (int round = 0; round < 8; ++round) {
        RunFolder folder;
        const std::string script = folder.outside("captures.script");
        // Captures on every frame from the demonstration's first frames until the signal.
        std::ofstream(script) << "2 keydown 32\n3 keyup 32\n5 keydown 13\n6 keyup 13\n";
        const std::string command = "cd '" + folder.path() + "' && exec " + ORVAN_BINARY +
                                    " -screencapture 400 --headless --frames 100000 "
                                    "--script '" +
                                    script + "'";
        const pid_t child = spawn({"sh", "-c", command}, {}, open("/dev/null", O_WRONLY),
                                  open("/dev/null", O_WRONLY));
        // Once the first capture is there, the signal comes at a random moment of the run;
        // every other round a second one follows at once, which ends the process there.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (leftovers(folder.path()).empty() &&
               !std::ifstream(folder.path() + "/scrn0000.tga") &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(milliseconds(2));
        }
        std::this_thread::sleep_for(
            milliseconds(std::uniform_int_distribution<int>(0, 400)(random)));
        kill(child, SIGTERM);
        const bool twice = round % 2 == 1;
        if (twice) {
            std::this_thread::sleep_for(
                milliseconds(std::uniform_int_distribution<int>(0, 10)(random)));
            kill(child, SIGTERM);
        }
        const int status = waitFor(child, std::chrono::seconds(10));
        ASSERT_NE(status, -1) << "round " << round << ": the program did not end";
        if (!twice) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << round;
        }
        expectCompleteCaptures(folder.path(), 1024, 768, &captures);
        const std::vector<std::string> left = leftovers(folder.path());
        if (twice) {
            // Only a hidden temporary file, never anything under a capture's name.
            for (const std::string& name : left) {
                EXPECT_EQ(name.rfind(".scrn", 0), 0u) << name;
                EXPECT_EQ(name.substr(name.size() - 4), ".tmp") << name;
            }
        } else {
            EXPECT_TRUE(left.empty()) << left.front();
        }
    }
    EXPECT_GT(captures, 0);
}

}  // namespace
