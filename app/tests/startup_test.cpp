// startup_test.cpp: the program's steps in this process under the headless back end: the start-up
// failures, what each releases, the cancelled prompt, and runs that end by the shutdown.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "app/app_main.h"
#include "app/app_state.h"
#include "app/tests/box_recorder.h"
#include "app/tests/test_files.h"
#include "base/clock.h"
#include "capture/capture.h"
#include "console/console.h"
#include "device/device.h"
#include "intro/intro.h"
#include "platform/platform.h"
#include "platform/window.h"
#include "tessra/tessra.h"
#include "texture/texture_cache.h"

namespace {

// Runs appMain from start to return inside the test process, then checks its status, the message
// boxes recorded on the way and the globals left behind. The fixture sends each box to a recorder
// and sets the answer it gives; run() starts the headless platform and hands the arguments on to
// appMain. Boxes, environment variables, the working directory and the program's state all belong
// to the process, so what one run leaves must be cleared before the next. Tests that need other
// data files, or an error.txt to read, hold a RunFolder while they run.
const char* const kDataFiles[] = {"tex.dat",    "bg.dat",     "bump0.dat",  "bump1.dat",
                                  "bump2.dat",  "bump3.dat",  "bump4.dat",  "bump5.dat",
                                  "intro0.dat", "intro1.dat", "intro2.dat", "intro3.dat"};

// A working folder of this test's own (its error.txt is nobody else's), with a copy of
// the generated data/ less the file named `missing`; the test runs in it until destroyed.
class RunFolder {
  public:
    // The process must stand in the folder that holds data/ when this is built: home_ is taken
    // before the move, serves as the source of the copies and is where the destructor returns.
    explicit RunFolder(const std::string& name, const std::string& missing = "") {
        if (!getcwd(home_, sizeof home_)) home_[0] = '\0';
        dir_ = tempPath(name);
        // Process ids come round again, so a folder of the same name may be left over, and
        // copy_file throws when its target already exists.
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_ + "/data");
        for (const char* f : kDataFiles) {
            if (missing == f) continue;
            std::filesystem::copy_file(std::string(home_) + "/data/" + f, dir_ + "/data/" + f);
        }
        ok_ = chdir(dir_.c_str()) == 0;
    }
    ~RunFolder() {
        // Leaves before deleting, because later tests look for data/ relative to the working
        // directory. ADD_FAILURE is used since a fatal assertion cannot return from a destructor.
        if (chdir(home_) != 0) ADD_FAILURE() << "cannot return to " << home_;
        std::filesystem::remove_all(dir_);
    }
    bool ok() const { return ok_; }

  private:
    char home_[PATH_MAX];
    std::string dir_;
    bool ok_ = false;
};

class StartupTest : public ::testing::Test {
  protected:
    void SetUp() override {
        gBoxes.clear();
        gAnswer = ID_OK;
        setMessageBoxHook(recordBox);
    }
    void TearDown() override {
        setMessageBoxHook(nullptr);
        unsetenv("ORVAN_FAULT");
        platformStop();
    }
    // platformStart with the platform arguments, then appStart with the program's own (the
    // arguments live as long as the test).
    void start(std::vector<std::string> platformArgs, std::vector<std::string> programArgs) {
        args_ = {"orvan", "--headless"};
        args_.insert(args_.end(), platformArgs.begin(), platformArgs.end());
        args_.insert(args_.end(), programArgs.begin(), programArgs.end());
        argv_.clear();
        for (std::string& a : args_) argv_.push_back(a.data());
        argv_.push_back(nullptr);
        int argc = static_cast<int>(args_.size());
        EXPECT_EQ(platformStart(&argc, argv_.data()), 1);
        appStart(argc, argv_.data());
    }
    // Both, then the program's steps until the run ends; its exit status.
    int run(std::vector<std::string> platformArgs, std::vector<std::string> programArgs) {
        start(std::move(platformArgs), std::move(programArgs));
        AppStep step;
        do {
            step = appStep();
        } while (!step.finished);
        appEnd();
        return step.status;
    }
    // Nothing of the device layer, the rasteriser or the window is left.
    static void expectAllReleased() {
        EXPECT_EQ(getAppWindow(), nullptr);
        EXPECT_EQ(gStateBuffer, nullptr);
        EXPECT_EQ(gTextureCaches[0], nullptr);
        EXPECT_EQ(gTextureCaches[1], nullptr);
        int32_t units = 0;
        EXPECT_EQ(rasQuery(RAS_QUERY_NUM_TMUS, 4, &units), 0) << "the rasteriser still runs";
    }

    std::vector<std::string> args_;
    std::vector<char*> argv_;
};

// The surface fault appears twice to show that the text follows the resolution: 800x600 when -res
// asks for it, 640x480 without.
TEST_F(StartupTest, EachStartupFailureShowsItsBoxReleasesAndEndsWithMinusOne) {
    const struct {
        const char* fault;
        std::vector<std::string> args;
        const char* text;
        const char* caption;
    } cases[] = {
        {"window", {}, "couldn't create a window", "Orvan"},
        {"device-init", {}, "couldn't initialize tessra", "Orvan"},
        {"surface", {"-res", "800x600"}, "couldn't open display (800x600)", "Orvan"},
        {"surface", {}, "couldn't open display (640x480)", "Orvan"},
        {"device-setup", {}, "couldn't setup Tessra", "Dangerous"},
        {"texture-cache", {}, "couldn't setup Tessra", "Dangerous"},
        {"capture-setup", {"-screencapture", "3"}, "couldn't setup screen capture rect", "Orvan"},
    };
    for (const auto& c : cases) {
        gBoxes.clear();
        setenv("ORVAN_FAULT", c.fault, 1);
        EXPECT_EQ(run({}, c.args), -1) << c.fault;
        // Fatal, because the lines below index gBoxes[0].
        ASSERT_EQ(gBoxes.size(), 1u) << c.fault;
        EXPECT_EQ(gBoxes[0].text, c.text);
        EXPECT_EQ(gBoxes[0].caption, c.caption);
        EXPECT_EQ(gBoxes[0].flags, static_cast<unsigned>(MB_OK | MB_ICONERROR));
        expectAllReleased();
        EXPECT_EQ(gCapturePixels, nullptr);
        EXPECT_EQ(gCaptureRGB, nullptr);
        // Stopped only after the checks, so that they see what appMain itself released; the next
        // case then starts the platform afresh.
        platformStop();
    }
}

TEST_F(StartupTest, MissingSceneTextureFailsAfterTheIntroAndReleasesEverything) {
    RunFolder folder("missing_texture");
    ASSERT_TRUE(folder.ok());
    const std::string script = writeScript("skip_intro.script", "0 keydown 32\n");
    EXPECT_EQ(run({"--script", script}, {"-tex", "data\\no_such_texture.dat"}), -1);
    ASSERT_EQ(gBoxes.size(), 1u);
    // The program's line, then which file and why, for a person who sees neither standard
    // error nor error.txt.
    const std::string& text = gBoxes[0].text;
    EXPECT_EQ(text.substr(0, text.find('\n')), "failed to load textures");
    EXPECT_NE(text.find("\n/"), std::string::npos) << text;  // an absolute path
    EXPECT_NE(text.find("/data/no_such_texture.dat: No such file or directory"), std::string::npos)
        << text;
    EXPECT_EQ(gBoxes[0].caption, "Orvan");
    expectAllReleased();
    EXPECT_EQ(gConsole.grid, nullptr);
    std::ifstream log("error.txt");
    std::string line;
    std::getline(log, line);
    EXPECT_EQ(line, "failed to load data\\no_such_texture.dat");
}

TEST_F(StartupTest, CancelAtAPromptEndsWithZeroBeforeAnyWindow) {
    // Replaces the ID_OK from SetUp, and has to be set before the run that raises the prompt.
    gAnswer = ID_CANCEL;
    EXPECT_EQ(run({}, {"-tex"}), 0);
    ASSERT_EQ(gBoxes.size(), 1u);
    EXPECT_EQ(gBoxes[0].text, "texture not specified");
    EXPECT_EQ(gWindow, nullptr);
    EXPECT_EQ(getAppWindow(), nullptr);
}

TEST_F(StartupTest, FramesEndTheRunThroughTheShutdownEvenDuringTheIntro) {
    // Three frames do not get past the intro: the close ends it and the main loop shuts down.
    EXPECT_EQ(run({"--frames", "3"}, {}), 0);
    EXPECT_TRUE(gBoxes.empty());
    expectAllReleased();
    EXPECT_EQ(gConsole.grid, nullptr);
}

TEST_F(StartupTest, EscapeInTheDemonstrationEndsWithZero) {
    // Key 32 is pressed and let go first to leave the intro, so that Escape (27) arrives in the
    // demonstration.
    const std::string script =
        writeScript("escape.script", "2 keydown 32\n3 keyup 32\n8 keydown 27\n9 keyup 27\n");
    EXPECT_EQ(run({"--script", script}, {"-screencapture", "2"}), 0);
    EXPECT_TRUE(gBoxes.empty());
    expectAllReleased();
    EXPECT_EQ(gCapturePixels, nullptr);  // released on the quit message
    EXPECT_EQ(gSurfaceWidth, 1024.0f);   // two units: the automatic choice opens 1024 x 768
}

TEST_F(StartupTest, OneUnitBoardStartsAt800x600With60Hz) {
    setenv("TESSRA_TMUS", "1", 1);
    EXPECT_EQ(run({"--frames", "2"}, {}), 0);
    // TearDown clears only ORVAN_FAULT, so this variable is removed here; the EXPECT above does
    // not return early and cannot skip it.
    unsetenv("TESSRA_TMUS");
    EXPECT_EQ(gNumTmusUsed, 1);
    EXPECT_EQ(gRefreshCode, RAS_REFRESH_60);
    EXPECT_EQ(gScreenWidth, 800);
    EXPECT_EQ(gScreenHeight, 600);
}

TEST_F(StartupTest, FailedIntroSetUpIsSkippedWithItsBox) {
    // Eleven of the twelve data files are copied. The missing one costs only the intro: the run
    // still ends with 0, after a single box with the question icon instead of the error icon.
    RunFolder folder("no_intro", "intro2.dat");
    ASSERT_TRUE(folder.ok());
    const int status = run({"--frames", "2"}, {});
    EXPECT_EQ(status, 0);
    ASSERT_EQ(gBoxes.size(), 1u);
    EXPECT_EQ(gBoxes[0].text, "couldn't initialize the intro, skipping...");
    EXPECT_EQ(gBoxes[0].caption, "Orvan");
    EXPECT_EQ(gBoxes[0].flags, static_cast<unsigned>(MB_OK | MB_ICONQUESTION));
}

// Every frame is a step of its own that says it drew one: the steps that say so are the
// frames presented (each advances the headless clock by 16 ms), intro and scene alike.
TEST_F(StartupTest, EachFrameIsOneStepThatSaysSo) {
    const std::string script = writeScript("frames.script", "6 keydown 32\n");
    start({"--script", script, "--frames", "12"}, {});
    const uint32_t before = clockMillis();
    uint32_t framesDrawn = 0;
    AppStep step;
    do {
        step = appStep();
        framesDrawn += step.drewFrame;
        EXPECT_EQ(step.waiting, 0);
    } while (!step.finished);
    appEnd();
    EXPECT_EQ(step.status, 0);
    EXPECT_EQ(framesDrawn, 12u);
    EXPECT_EQ((clockMillis() - before) / 16, framesDrawn);
}

// A run stopped before its end (a page that goes away) gives everything back: in the
// intro, and in the scene with captures asked for.
TEST_F(StartupTest, ARunStoppedBeforeItsEndGivesEverythingBack) {
    const std::string script = writeScript("stop_early.script", "5 keydown 32\n6 keyup 32\n");
    for (const int framesDrawn : {3, 10}) {
        start({"--script", script}, {"-screencapture", "2"});
        uint32_t frames = 0;
        // Each frame advances the headless clock by 16 ms.
        for (uint32_t start = clockMillis(); frames < static_cast<uint32_t>(framesDrawn);
             frames = (clockMillis() - start) / 16) {
            ASSERT_FALSE(appStep().finished);
        }
        appEnd();
        EXPECT_TRUE(appStep().finished);
        expectAllReleased();
        EXPECT_EQ(gConsole.grid, nullptr) << framesDrawn;
        EXPECT_EQ(gCapturePixels, nullptr) << framesDrawn;
        EXPECT_EQ(gIntroTexels, nullptr) << framesDrawn;
        platformStop();
    }
    EXPECT_TRUE(gBoxes.empty());
}

// A display that does not reopen after M in the intro ends the run with 0xDEADBEEF, and the
// end gives back all the intro held (the page that steps the program outlives the run).
TEST_F(StartupTest, ADisplayLostInTheIntroEndsTheRunAndGivesEverythingBack) {
    const std::string script = writeScript("lost.script", "3 keydown 77\n");
    setenv("ORVAN_FAULT", "mode-switch", 1);
    EXPECT_EQ(run({"--script", script, "--frames", "20"}, {"-screencapture", "2"}),
              kModeSwitchFailedStatus);
    expectAllReleased();
    EXPECT_EQ(gConsole.grid, nullptr);
    EXPECT_EQ(gCapturePixels, nullptr);
    EXPECT_EQ(gIntroTexels, nullptr);
    EXPECT_TRUE(gBoxes.empty());
}

}  // namespace
