// output_e2e_test.cpp: the files the program writes, as a user meets them. Captures that
// cannot be written (a read-only folder, a full disk, a name that leads to a device) and
// signals in the middle of a run of captures: never a partial file under a capture's
// name, and a failure said once on standard error, in error.txt and on the screen. Shots:
// the tour's are compressed PNG files, and shots that cannot be written end the run with
// status 3 and a closing line that tells the truth.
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
#include "platform/headless/tests/png_file.h"
#include "test_support/wait_until.h"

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

// A run's outcome: status, standard error, the folder's names, its error.txt and its
// shots/ as they were when the program ended (a mount of the run's own is gone afterwards).
struct OutputRun {
    int status = -1;
    std::string err;
    std::vector<std::string> names;
    std::string errorFile;
    std::string shots;    // a copy of the folder's shots/
    std::string console;  // the words on the screen at the capture script's shot
};

// How a run makes its folder read-only or full: a mount in a mount namespace of its own,
// which needs root or user namespaces. Empty when neither is there.
const std::string& namespaceCommand() {
    static const std::string command = [] {
        // A namespace alone is not enough: some containers refuse the mount inside it.
        const std::string probe =
            " sh -c 'd=$(mktemp -d) && mount -t tmpfs -o size=64k tmpfs \"$d\" && umount \"$d\";"
            " s=$?; rmdir \"$d\"; exit $s' >/dev/null 2>&1";
        for (const char* candidate : {"unshare -m", "unshare -rm"}) {
            if (std::system((candidate + probe).c_str()) == 0) return std::string(candidate);
        }
        return std::string();
    }();
    return command;
}

#define SKIP_WITHOUT_MOUNTS()                                                   \
    if (namespaceCommand().empty()) {                                           \
        GTEST_SKIP() << "a small full file system needs a mount (root or user " \
                        "namespaces); neither is available here";               \
    }

// Shell text for a run's `prepare`: an empty file system of `size` bytes (tmpfs sizes,
// such as 64k) mounted on the folder, with data/ linked into it again. The run exits with
// 98 when the mount fails.
std::string smallDisk(const RunFolder& folder, const std::string& size) {
    const std::string dir = "'" + folder.path() + "'";
    return "mount -t tmpfs -o size=" + size + " tmpfs " + dir + " || exit 98\nln -s '" +
           buildFolder() + "/data' " + dir + "/data";
}

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Runs the program in the folder with `args` (shell words); `prepare` is shell text run
// first, inside the namespace when `isolated`.
OutputRun runIn(const RunFolder& folder, const std::string& prepare, bool isolated,
                const std::string& args) {
    const std::string dir = "'" + folder.path() + "'";
    const std::string shell = folder.outside("run.sh");
    std::ofstream(shell) << prepare << "\ncd " << dir << " || exit 99\n"
                         << "timeout 600 " << ORVAN_BINARY << " " << args << " >/dev/null 2>'"
                         << folder.outside("stderr.txt") << "'\n"
                         << "status=$?\nls -A > '" << folder.outside("names.txt") << "'\n"
                         << "cp error.txt '" << folder.outside("error.txt") << "' 2>/dev/null\n"
                         << "cp -R shots '" << folder.outside("folder-shots") << "' 2>/dev/null\n"
                         << "exit $status\n";
    const std::string command = (isolated ? namespaceCommand() + " " : "") + "sh '" + shell + "'";
    const int raw = std::system(command.c_str());
    OutputRun run;
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.err = readFile(folder.outside("stderr.txt"));
    run.names = namesIn(readFile(folder.outside("names.txt")));
    run.errorFile = readFile(folder.outside("error.txt"));
    run.shots = folder.outside("folder-shots");
    return run;
}

// Three captures armed in the demonstration, with the console's words saved as a shot
// outside the folder while a failure is on it.
OutputRun runCaptures(const RunFolder& folder, const std::string& prepare, bool isolated) {
    const std::string script = folder.outside("captures.script");
    std::ofstream(script) << kCaptureScript;
    OutputRun run = runIn(folder, prepare, isolated,
                          "-screencapture 3 --headless --shots '" + folder.outside("shots") +
                              "' --script '" + script + "'");
    run.console = readFile(folder.outside("shots/console.txt"));
    return run;
}

std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The failure is said once on standard error, in error.txt (when it can be written) and on
// the screen; the run still ends with 0, and no capture file or temporary file is left.
void expectOneReport(const OutputRun& run, const std::string& reason, bool errorFileWritable) {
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
    const OutputRun run = runCaptures(folder, "", false);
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
        const OutputRun run =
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
    const OutputRun run = runCaptures(folder, "", false);
    expectOneReport(run, "Permission denied", false);
    EXPECT_TRUE(run.names.empty());
}

TEST(CaptureEndToEnd, AFullDiskGetsNoPartialFileAndOneReport) {
    SKIP_WITHOUT_MOUNTS();
    RunFolder folder;
    // 64 KiB: error.txt fits, a 2,359,314-byte capture does not.
    const OutputRun run = runCaptures(folder, smallDisk(folder, "64k"), true);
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
        waitUntil(
            [&] {
                return !leftovers(folder.path()).empty() ||
                       std::ifstream(folder.path() + "/scrn0000.tga");
            },
            std::chrono::seconds(60), milliseconds(2));
        std::this_thread::sleep_for(
            milliseconds(std::uniform_int_distribution<int>(0, 400)(random)));
        kill(child, SIGTERM);
        const bool twice = round % 2 == 1;
        if (twice) {
            std::this_thread::sleep_for(
                milliseconds(std::uniform_int_distribution<int>(0, 10)(random)));
            kill(child, SIGTERM);
        }
        const int status = waitFor(child, std::chrono::seconds(30));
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

// The PNG files of a folder: each decodes to a width x height picture and is smaller than
// `limit` bytes; no other file but their .txt companions.
int expectWholeShots(const std::string& dir, int width, int height, size_t limit) {
    int count = 0;
    DIR* folder = opendir(dir.c_str());
    while (const dirent* entry = folder ? readdir(folder) : nullptr) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        const size_t dot = name.rfind('.');
        const std::string kind = dot == std::string::npos ? "" : name.substr(dot);
        EXPECT_TRUE(kind == ".png" || kind == ".txt") << name;
        if (kind != ".png") continue;
        const PngPicture picture = readPng(dir + "/" + name);
        EXPECT_EQ(picture.width, width) << name;
        EXPECT_EQ(picture.height, height) << name;
        struct stat info;
        EXPECT_EQ(stat((dir + "/" + name).c_str(), &info), 0);
        EXPECT_LT(static_cast<size_t>(info.st_size), limit) << name;
        ++count;
    }
    if (folder) closedir(folder);
    return count;
}

TEST(ShotsEndToEnd, TheToursShotsAreCompressedPicturesAndItsLastLineSaysWhere) {
    RunFolder folder;
    const OutputRun run = runIn(folder, "", false, "--headless");
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string last = "orvan: the tour's shots are in " + folder.path() + "/shots/\n";
    EXPECT_TRUE(endsWith(run.err, last)) << run.err;
    EXPECT_GE(expectWholeShots(run.shots, 1024, 768, 600 * 1000), 10);
}

TEST(ShotsEndToEnd, ShotsThatCannotBeWrittenEndTheRunWithStatus3) {
    RunFolder folder;
    std::ofstream(folder.path() + "/not-a-folder") << "a file where the shots should go";
    const OutputRun run = runIn(folder, "", false, "--headless --frames 3 --shots not-a-folder");
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.err,
              "orvan: cannot write not-a-folder/frame000001.png: Not a directory; no more shots "
              "are written\n");
}

TEST(ShotsEndToEnd, ATourThatWritesNoShotSaysSo) {
    RunFolder folder;
    std::ofstream(folder.path() + "/shots") << "a file where the tour's folder should go";
    const OutputRun run = runIn(folder, "", false, "--headless");
    EXPECT_EQ(run.status, 3);
    EXPECT_NE(run.err.find("orvan: cannot write shots/01-intro.png: Not a directory; no more "
                           "shots are written\n"),
              std::string::npos)
        << run.err;
    const std::string last = "orvan: the tour wrote no shots\n";
    EXPECT_TRUE(endsWith(run.err, last)) << run.err;
}

TEST(ShotsEndToEnd, ATourOnAFullDiskSaysHowManyShotsItWrote) {
    SKIP_WITHOUT_MOUNTS();
    RunFolder folder;
    // Room for the first shot or two of the tour, not for all of them.
    const OutputRun run = runIn(folder, smallDisk(folder, "640k"), true, "--headless");
    ASSERT_NE(run.status, 98) << "the tmpfs mount failed";
    EXPECT_EQ(run.status, 3);
    // The last line: "orvan: the tour wrote N shot(s) into DIR/shots/ before one failed".
    const std::string head = "orvan: the tour wrote ";
    const size_t at = run.err.rfind(head);
    ASSERT_NE(at, std::string::npos) << run.err;
    size_t digits = 0;
    const int written = std::stoi(run.err.substr(at + head.size()), &digits);
    const std::string rest = run.err.substr(at + head.size() + digits);
    const std::string where = " into " + folder.path() + "/shots/ before one failed\n";
    ASSERT_TRUE(rest == " shots" + where || rest == " shot" + where) << run.err;
    EXPECT_NE(run.err.find("No space left on device; no more shots are written\n"),
              std::string::npos);
    // The shots it counts are there and whole; the one that failed left nothing.
    EXPECT_EQ(expectWholeShots(run.shots, 1024, 768, 600 * 1000), written);
}

}  // namespace
