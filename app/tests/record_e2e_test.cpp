// record_e2e_test.cpp: a session recorded in a real window and replayed headless to the
// same pictures, at any thread count; recordings cut by SIGTERM; videos of a script,
// decoded back and held against the PNG shot of the same frame; a video that cannot be
// written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/tests/test_files.h"
#include "app/tests/x_pixels.h"
#include "app/tests/x_server.h"
#include "platform/headless/tests/png_file.h"
#include "test_support/wait_until.h"
#include "video/tests/video_reader.h"

namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::seconds;

// A folder of the test's own, with the build's data/ linked into it; removed at the end.
class Folder {
  public:
    explicit Folder(const std::string& name) : path_(tempPath(name)) {
        fs::remove_all(path_);
        fs::create_directories(path_);
        const std::string binary = ORVAN_BINARY;
        fs::create_directory_symlink(binary.substr(0, binary.rfind('/')) + "/data",
                                     path_ + "/data");
    }
    ~Folder() { fs::remove_all(path_); }
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    // The names in the folder but data/, sorted.
    std::vector<std::string> names() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(path_)) {
            if (entry.path().filename() != "data") names.push_back(entry.path().filename());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

  private:
    std::string path_;
};

void writeFile(const std::string& path, const std::string& text) {
    std::FILE* file = std::fopen(path.c_str(), "w");
    std::fputs(text.c_str(), file);
    std::fclose(file);
}

// Hidden names in the folder: temporary files left behind.
std::vector<std::string> hiddenNames(const std::vector<std::string>& names) {
    std::vector<std::string> hidden;
    for (const std::string& name : names) {
        if (name[0] == '.') hidden.push_back(name);
    }
    return hidden;
}

struct Outcome {
    int status = -1;  // the exit status, or -1 when the program did not end by itself
    std::string err;
};

// The program in the folder with these arguments and environment words, to its end. With a
// file-size limit (KiB; SIGXFSZ ignored, so that a write past it fails as on a full disk).
Outcome runIn(const Folder& folder, const std::vector<std::string>& args,
              const std::vector<std::string>& env = {}, int fileLimitKb = 0) {
    std::vector<std::string> command = {"env", "-C", folder.path()};
    if (fileLimitKb > 0) {
        command.insert(command.end(),
                       {"bash", "-c",
                        "trap '' XFSZ; ulimit -f " + std::to_string(fileLimitKb) + "; exec \"$@\"",
                        "limited"});
    }
    command.push_back(ORVAN_BINARY);
    command.insert(command.end(), args.begin(), args.end());
    const std::string errPath = folder / "stderr.txt.out";
    const pid_t pid = spawn(command, env, open("/dev/null", O_WRONLY),
                            open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
    Outcome run;
    const int status = waitFor(pid, seconds(120));
    if (status == -1) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    } else if (WIFEXITED(status)) {
        run.status = WEXITSTATUS(status);
    }
    run.err = readFile(errPath);
    fs::remove(errPath);
    return run;
}

// Lines of a recording that are no clock events and no comments: what the person did.
std::string actions(const std::string& recording) {
    std::istringstream lines(recording);
    std::string kept;
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == '#' || line.find(" clock ") != std::string::npos) continue;
        kept += line + "\n";
    }
    return kept;
}

// The recorded session: space, a drag, H, a flick, M and Escape, with Enter taking a
// capture three times on the way, in a window of an X server of the test's own; replayed
// headless at 1 and 3 drawing threads and with the narrowest pixel blocks.
TEST(Recording, ASessionInAWindowReplaysHeadlessToTheSameCaptures) {
    if (!haveProgram("Xvfb") || !haveProgram("xdotool")) GTEST_SKIP() << "no Xvfb or xdotool";
    XServer server;
    ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
    Folder live("record_live");
    const std::string errPath = live / "stderr.txt.out";
    const pid_t pid = spawn({"env", "-C", live.path(), ORVAN_BINARY, "-res", "640x480",
                             "-screencapture", "1", "--record", "session.txt"},
                            windowEnvironment(server), open("/dev/null", O_WRONLY),
                            open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
    ASSERT_TRUE(server.waitForWindow("Orvan")) << readFile(errPath);
    // A person's pace: each action comes some frames after the one before, so that the
    // session spreads its input over many frames, as a real one does (a drag's moves in
    // frames of their own, a flick released while the torus still turns).
    auto xdotool = [&](const std::string& args) {
        std::system(server.client("xdotool " + args + " >/dev/null 2>&1").c_str());
        std::this_thread::sleep_for(milliseconds(150));
    };
    const std::string window = server.windowNamed("Orvan");
    ASSERT_FALSE(window.empty());
    auto at = [&](int x, int y) {
        return "mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y);
    };
    // The intro shows before the person acts.
    ASSERT_TRUE(waitForPicture(server.display(), std::stoul(window), seconds(30)))
        << readFile(errPath);
    xdotool("key space");
    xdotool("key Return");  // capture 1: the torus
    xdotool(at(300, 200));
    xdotool("mousedown 1");
    for (int i = 1; i <= 5; ++i) xdotool(at(300 + 20 * i, 200 + 8 * i));
    xdotool("mouseup 1");
    xdotool("key h");
    xdotool("key Return");  // capture 2: the help page over the turned torus
    xdotool(at(200, 300));
    xdotool("mousedown 1");
    xdotool(at(260, 280));
    xdotool(at(340, 250));
    xdotool("mouseup 1");  // a flick: released while moving, the torus spins on
    xdotool("key m");
    // The person looks at the display after the switch a while (more frames to replay).
    std::this_thread::sleep_for(milliseconds(500));
    xdotool("key Return");  // capture 3: after the switch of modes
    // Escape once the capture is written (the run's end would leave it untaken).
    ASSERT_TRUE(waitUntil([&] { return exists(live / "scrn0002.tga"); }, seconds(30)))
        << readFile(errPath);
    xdotool("key Escape");
    const int status = waitFor(pid, seconds(30));
    if (status == -1) kill(pid, SIGKILL);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << readFile(errPath);

    const std::string recording = readFile(live / "session.txt");
    const std::string done = actions(recording);
    for (const char* event : {"keydown 32", "lbuttondown", "mousemove", "lbuttonup", "keydown 72",
                              "keydown 77", "keydown 13", "keydown 27", "close"}) {
        EXPECT_NE(done.find(event), std::string::npos) << event << " in\n" << done;
    }
    const std::vector<std::string> captures = {"scrn0000.tga", "scrn0001.tga", "scrn0002.tga"};
    for (const std::string& name : captures) ASSERT_TRUE(exists(live / name)) << name;

    // At 1 and 3 drawing threads, and with the narrowest pixel blocks.
    const std::vector<std::vector<std::string>> settings = {
        {"TESSRA_THREADS=1"}, {"TESSRA_THREADS=3"}, {"TESSRA_THREADS=3", "TESSRA_SIMD=sse2"}};
    for (size_t i = 0; i < settings.size(); ++i) {
        const std::vector<std::string>& env = settings[i];
        const std::string said = env.back();
        Folder replay("record_replay_" + std::to_string(i));
        fs::copy_file(live / "session.txt", replay / "session.txt");
        const Outcome run = runIn(replay,
                                  {"--headless", "-res", "640x480", "-screencapture", "1",
                                   "--script", "session.txt", "--record", "again.txt"},
                                  env);
        ASSERT_EQ(run.status, 0) << run.err;
        // The same frames, clock values and input: recording the replay gives the same file.
        EXPECT_EQ(readFile(replay / "again.txt"), recording) << said;
        for (const std::string& name : captures) {
            EXPECT_EQ(readFile(replay / name), readFile(live / name)) << name << " with " << said;
        }
    }
}

// SIGTERM at any moment of a recorded run: the recording is complete (whole lines, the
// close at its end), no temporary file is left, and it replays without an error.
TEST(Recording, ACutRecordingIsCompleteAndReplays) {
    Folder folder("record_cut");
    writeFile(folder / "play.txt",
              "20 keydown 32\n21 keyup 32\n40 mousemove 300 200\n41 lbuttondown 300 200\n"
              "60 mousemove 400 260\n61 lbuttonup 400 260\n80 keydown 72\n81 keyup 72\n");
    std::mt19937 random(29);
    for (int round = 0; round < 6; ++round) {
        fs::remove(folder / "cut.txt");
        const int waitMillis = std::uniform_int_distribution<int>(0, 1500)(random);
        const std::string errPath = folder / "stderr.txt.out";
        const pid_t pid = spawn({"env", "-C", folder.path(), ORVAN_BINARY, "--headless", "--script",
                                 "play.txt", "--frames", "100000", "--record", "cut.txt"},
                                {}, open("/dev/null", O_WRONLY),
                                open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
        // From the moment the recording has begun (its temporary file is there): a signal
        // before it ends a process that records nothing yet.
        waitUntil([&] { return !hiddenNames(folder.names()).empty(); }, seconds(20),
                  milliseconds(5));
        std::this_thread::sleep_for(milliseconds(waitMillis));
        kill(pid, SIGTERM);
        const int status = waitFor(pid, seconds(30));
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "round " << round << ": " << readFile(errPath);
        const std::string recording = readFile(folder / "cut.txt");
        ASSERT_FALSE(recording.empty()) << "round " << round << " after " << waitMillis << " ms";
        EXPECT_EQ(recording.back(), '\n');
        const std::string done = actions(recording);
        ASSERT_GE(done.size(), 7u);
        EXPECT_EQ(done.substr(done.size() - 7), " close\n") << done;
        EXPECT_EQ(hiddenNames(folder.names()), std::vector<std::string>{});
        const Outcome replay = runIn(folder, {"--headless", "--script", "cut.txt"});
        EXPECT_EQ(replay.status, 0) << replay.err;
        EXPECT_EQ(replay.err.find("cut.txt:"), std::string::npos) << replay.err;
    }
}

// The other ends of a run leave a complete script as well: a start-up failure after the
// window (headless), and the X server going away under a window.
TEST(Recording, AStartUpFailureAndALostDisplayLeaveACompleteScript) {
    {
        Folder folder("record_fault");
        const Outcome run = runIn(folder, {"--headless", "--frames", "50", "--record", "r.txt"},
                                  {"ORVAN_FAULT=device-init"});
        EXPECT_EQ(run.status, 255) << run.err;
        const std::string recording = readFile(folder / "r.txt");
        ASSERT_FALSE(recording.empty()) << run.err;
        EXPECT_EQ(recording.back(), '\n');
        EXPECT_NE(recording.find("\n0 clock 0\n"), std::string::npos) << recording;
        const Outcome replay =
            runIn(folder, {"--headless", "--script", "r.txt"}, {"ORVAN_FAULT=device-init"});
        EXPECT_EQ(replay.status, 255) << replay.err;
        EXPECT_EQ(replay.err.find("r.txt:"), std::string::npos) << replay.err;
    }
    if (!haveProgram("Xvfb") || !haveProgram("xdotool")) GTEST_SKIP() << "no Xvfb or xdotool";
    Folder folder("record_lost");
    XServer server;
    ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
    const std::string errPath = folder / "stderr.txt.out";
    const pid_t pid = spawn({"env", "-C", folder.path(), ORVAN_BINARY, "-res", "640x480",
                             "-screencapture", "1", "--record", "r.txt"},
                            windowEnvironment(server), open("/dev/null", O_WRONLY),
                            open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
    ASSERT_TRUE(server.waitForWindow("Orvan")) << readFile(errPath);
    // Space ends the intro and Enter then captures a frame of the torus: once that capture
    // is there, the program has taken both keys.
    std::system(server.client("xdotool key space Return >/dev/null 2>&1").c_str());
    ASSERT_TRUE(waitUntil([&] { return exists(folder / "scrn0000.tga"); }, seconds(30)))
        << readFile(errPath);
    server.stop();
    const int status = waitFor(pid, seconds(10));
    ASSERT_TRUE(WIFEXITED(status)) << readFile(errPath);
    EXPECT_EQ(WEXITSTATUS(status), 1) << readFile(errPath);
    const std::string recording = readFile(folder / "r.txt");
    ASSERT_FALSE(recording.empty()) << readFile(errPath);
    EXPECT_EQ(recording.back(), '\n');
    EXPECT_NE(actions(recording).find("keydown 32"), std::string::npos) << recording;
    EXPECT_EQ(hiddenNames(folder.names()), std::vector<std::string>{});
    const Outcome replay = runIn(folder, {"--headless", "-res", "640x480", "--script", "r.txt"});
    EXPECT_EQ(replay.status, 0) << replay.err;
}

// A recording that cannot be made stops the start (status 2); one that cannot be written
// (a full disk, as a limit on the file's size) ends the run with status 3 and leaves no
// file.
TEST(Recording, ARecordingThatCannotBeWrittenSaysWhy) {
    Folder folder("record_fails");
    const Outcome missing = runIn(folder, {"--headless", "--frames", "5", "--record", "no/r.txt"});
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("orvan: cannot record into no/r.txt: No such file or directory\n"),
              std::string::npos)
        << missing.err;
    const Outcome full = runIn(
        folder, {"--headless", "--size", "320x240", "--frames", "600", "--record", "r.txt"}, {}, 4);
    EXPECT_EQ(full.status, 3) << full.err;
    EXPECT_NE(full.err.find("orvan: cannot write the recording r.txt: File too large\n"),
              std::string::npos)
        << full.err;
    EXPECT_EQ(folder.names(), std::vector<std::string>{}) << "the recording or its temporary file";
}

// A 120-frame script into a video of each kind: its codec and size, 120 frames at 60 a
// second, and frame 60 as the PNG shot of frame 60 shows it.
TEST(Video, AScriptsVideoHasItsFramesAndMatchesTheShots) {
    const struct {
        const char* name;
        const char* codec;
    } kinds[] = {{"run.mp4", "h264"}, {"run.webm", "vp9"}};
    for (const auto& kind : kinds) {
        Folder folder("video_script");
        writeFile(folder / "play.txt",
                  "20 keydown 32\n21 keyup 32\n40 mousemove 300 200\n41 lbuttondown 300 200\n"
                  "50 mousemove 380 240\n51 lbuttonup 380 240\n60 shot at60\n");
        const Outcome run =
            runIn(folder, {"--headless", "-res", "800x600", "--script", "play.txt", "--frames",
                           "120", "--shots", "shots", "--video", kind.name});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err.find("video:"), std::string::npos) << "progress on a pipe: " << run.err;
        const DecodedVideo video = decodeVideo((folder / kind.name).c_str());
        ASSERT_EQ(video.error, "") << kind.name;
        EXPECT_EQ(video.codec, kind.codec);
        EXPECT_EQ(video.width, 800);
        EXPECT_EQ(video.height, 600);
        EXPECT_DOUBLE_EQ(video.frameRate, 60.0);
        ASSERT_EQ(video.frames.size(), 120u) << kind.name;
        const PngPicture shot = readPng(folder / "shots/at60.png");
        ASSERT_EQ(shot.width, 800);
        // The frame after 60 presents, as the script's frame numbers count.
        const double db = psnr(video.frames[60], shot.rgb.data(), shot.rgb.size());
        EXPECT_GE(db, 35.0) << kind.name;
        // And not just any frame of the run: the one before differs more.
        EXPECT_LT(psnr(video.frames[10], shot.rgb.data(), shot.rgb.size()), db) << kind.name;
    }
}

// A full disk (a limit on the file's size): the run ends with its reason and status 3, and
// leaves no video and no temporary file.
TEST(Video, AVideoThatCannotBeWrittenEndsWithStatus3AndLeavesNoFile) {
    Folder folder("video_full");
    const Outcome run = runIn(
        folder, {"--headless", "--frames", "600", "--video", "full.mp4", "--video-quality", "0"},
        {}, 64);
    EXPECT_EQ(run.status, 3) << run.err;
    EXPECT_NE(run.err.find("orvan: cannot write the video full.mp4: File too large"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(folder.names(), std::vector<std::string>{}) << "the video or its temporary file";
}

// A recording's clock places the frames: drawn at 30 a second (33 ms apart), each is shown
// for two 60ths, and the video lasts as long as the session did.
TEST(Video, ARecordingsClockPlacesItsFrames) {
    Folder folder("video_clock");
    std::string script = "2 keydown 32\n3 keyup 32\n60 close\n";
    for (int frame = 0; frame <= 60; ++frame) {
        script += std::to_string(frame) + " clock " + std::to_string(5000 + 33 * frame) + "\n";
    }
    writeFile(folder / "slow.txt", script);
    const Outcome run = runIn(
        folder, {"--headless", "--size", "320x240", "--script", "slow.txt", "--video", "v.mp4"});
    ASSERT_EQ(run.status, 0) << run.err;
    const DecodedVideo video = decodeVideo((folder / "v.mp4").c_str());
    ASSERT_EQ(video.error, "");
    // Frames drawn at 0, 33, ..., 33 x 59 ms fall on 60ths 0, 2, ..., 117.
    EXPECT_EQ(video.frames.size(), 118u);
    // The first frame held over the gap: the same picture again, but for the coding, and
    // unlike the next drawn frame, in which the intro's light has moved on.
    const double held = psnr(video.frames[1], video.frames[0].data(), video.frames[0].size());
    EXPECT_GE(held, 45.0);
    EXPECT_LT(psnr(video.frames[2], video.frames[0].data(), video.frames[0].size()), held);
}

// On a terminal, one line that writes over itself (\r) and ends with the run.
TEST(Video, ProgressIsOneLineOnATerminal) {
    if (!haveProgram("script")) GTEST_SKIP() << "no script(1) for a terminal";
    Folder folder("video_terminal");
    const std::string command = std::string("script -qfec '") + ORVAN_BINARY +
                                " --headless --size 320x240 --frames 120 --video v.mp4' /dev/null";
    const pid_t pid =
        spawn({"env", "-C", folder.path(), "bash", "-c", command + " >terminal.txt.out 2>&1"}, {},
              -1, -1);
    const int status = waitFor(pid, seconds(60));
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << readFile(folder / "terminal.txt.out");
    const std::string shown = readFile(folder / "terminal.txt.out");
    EXPECT_EQ(shown.rfind("\rorvan: video: ", 0), 0u) << shown;
    EXPECT_NE(shown.find("\rorvan: video: 120 frames, "), std::string::npos) << shown;
    EXPECT_NE(shown.find(" frames/s"), std::string::npos) << shown;
    // One line: the only line end is the last (a terminal writes it as \r\n).
    const size_t end = shown.find('\n');
    EXPECT_EQ(end, shown.size() - 1) << shown;
    EXPECT_TRUE(exists(folder / "v.mp4"));
}

TEST(Video, ANameOfAnotherKindIsRefusedAtOnce) {
    Folder folder("video_name");
    const Outcome run = runIn(folder, {"--headless", "--frames", "5", "--video", "run.avi"});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("--video's name ends in .mp4 (H.264) or .webm (VP9), not 'run.avi'"),
              std::string::npos)
        << run.err;
}

}  // namespace
