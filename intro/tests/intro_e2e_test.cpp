// intro_e2e_test.cpp: the intro inside the real program, run headless from a folder of its own.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <fstream>
#include <iterator>
#include <string>

#include "intro/tests/tga_files.h"

namespace {

namespace fs = std::filesystem;

// The program and its generated data live at the top of the build tree, the tests'
// working directory.
class IntroRun : public ::testing::Test {
  protected:
    void SetUp() override {
        const fs::path top = folder_.previous();
        program_ = top / "orvan";
        if (!fs::exists(program_) || !fs::exists(top / "data" / "intro0.dat")) {
            GTEST_SKIP() << "the program or its data is not built";
        }
        ASSERT_TRUE(folder_.ok());
        for (const auto& entry : fs::directory_iterator(top / "data")) {
            fs::copy_file(entry.path(), fs::path("data") / entry.path().filename());
        }
    }
    // Runs the program headless with a script (and the faults named, ORVAN_FAULT); returns
    // its exit status, standard error in errors_.
    int run(const std::string& script, const std::string& arguments,
            const std::string& faults = "") {
        std::ofstream("script.txt") << script;
        const std::string env = faults.empty() ? "" : "env ORVAN_FAULT=" + faults + " ";
        const std::string command = env + program_.string() + " --headless --script script.txt " +
                                    arguments + " 2>stderr.txt >/dev/null";
        const int status = std::system(command.c_str());
        std::ifstream errors("stderr.txt");
        errors_.assign(std::istreambuf_iterator<char>(errors), {});
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    DataFolder folder_;
    fs::path program_;
    std::string errors_;
};

// Captures armed before the first frame name every intro frame "scrn%d.tga": space after
// five frames leaves exactly five, and the demonstration goes on numbering its own.
TEST_F(IntroRun, SpaceEndsTheIntroBeforeAnotherIntroFrame) {
    EXPECT_EQ(run("0 keyup 13\n5 keydown 32\n", "--frames 7 -screencapture 20"), 0) << errors_;
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(fs::exists("scrn" + std::to_string(i) + ".tga")) << i;
    EXPECT_FALSE(fs::exists("scrn5.tga"));
    EXPECT_TRUE(fs::exists("scrn0005.tga"));
}

TEST_F(IntroRun, AMissingIntroFileSkipsTheIntroAndTheDemonstrationStarts) {
    fs::remove("data/intro2.dat");
    EXPECT_EQ(run("0 keyup 13\n", "--frames 2 -screencapture 5"), 0) << errors_;
    EXPECT_NE(errors_.find("couldn't initialize the intro, skipping..."), std::string::npos)
        << errors_;
    EXPECT_FALSE(fs::exists("scrn0.tga"));
    EXPECT_TRUE(fs::exists("scrn0000.tga"));
    EXPECT_TRUE(fs::exists("scrn0001.tga"));
}

// A display mode that does not open again ends the program with 0xDEADBEEF (239), with no
// box and no further frame.
TEST_F(IntroRun, ADisplayThatDoesNotReopenAfterTheSwitchEndsTheProgramWith239) {
    EXPECT_EQ(run("0 keyup 13\n3 keydown 77\n", "--frames 20 -screencapture 20", "mode-switch"),
              0xDEADBEEF & 0xFF)
        << errors_;
    EXPECT_EQ(errors_.find("couldn't"), std::string::npos) << errors_;
    EXPECT_TRUE(fs::exists("scrn2.tga"));
    EXPECT_FALSE(fs::exists("scrn3.tga"));
}

// Capture buffers that cannot follow the switch are logged, and the intro goes on.
TEST_F(IntroRun, CapturesThatCannotFollowTheSwitchAreLoggedAndTheIntroGoesOn) {
    EXPECT_EQ(run("3 keydown 77\n6 keydown 32\n", "--frames 10 -screencapture 2", "capture-follow"),
              0)
        << errors_;
    std::ifstream log("error.txt");
    const std::string logged{std::istreambuf_iterator<char>(log), {}};
    EXPECT_NE(logged.find("couldn't setup screen capture rect\n"), std::string::npos) << logged;
}

}  // namespace
