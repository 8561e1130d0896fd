// texture_memory_e2e_test.cpp: the real program on boards with little texture memory:
// what it says, how often, and the least memory that draws the intro and the scene whole.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "app/tests/test_files.h"

namespace {

namespace fs = std::filesystem;

// A fresh working folder holding links to the generated data files (without the intro's,
// when asked: the demonstration then starts at the first frame whatever the memory).
class Board {
  public:
    Board(const std::string& name, bool withIntro) {
        dir_ = tempPath("texmem_" + name);
        fs::remove_all(dir_);
        fs::create_directories(dir_ + "/data");
        fs::create_directories(dir_ + "/shots");
        for (const fs::directory_entry& file :
             fs::directory_iterator(fs::current_path() / "data")) {
            const std::string leaf = file.path().filename().string();
            if (withIntro || leaf.rfind("intro", 0) != 0)
                fs::create_symlink(file.path(), dir_ + "/data/" + leaf);
        }
    }
    ~Board() { fs::remove_all(dir_); }

    // Runs the program there with TESSRA_TEXMEM_KB=kilobytes; returns its exit status.
    int run(int kilobytes, const std::string& args) {
        fs::remove(dir_ + "/error.txt");
        const std::string command =
            "cd '" + dir_ + "' && env TESSRA_TEXMEM_KB=" + std::to_string(kilobytes) +
            " timeout 300 " + ORVAN_BINARY + " --headless " + args + " >/dev/null 2>stderr.txt";
        const int raw = std::system(command.c_str());
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }
    std::string file(const std::string& name) const { return readFile(dir_ + "/" + name); }

  private:
    std::string dir_;
};

int count(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// 64 KiB holds none of the scene's large textures: each is reported once in error.txt,
// however many frames bind it, and stderr says once what the intro and the scene need.
TEST(TextureMemory, TooLittleIsSaidOnceAndTheLogStaysShort) {
    Board board("64", true);
    ASSERT_EQ(board.run(64, "--frames 1000"), 0) << board.file("stderr.txt");
    const std::string log = board.file("error.txt");
    std::istringstream lines(log);
    int count = 0;
    for (std::string line; std::getline(lines, line); ++count) {
        EXPECT_NE(line.find("is larger than texture memory (65536 bytes)"), std::string::npos)
            << line;
    }
    EXPECT_GE(count, 1);
    EXPECT_LE(count, 10) << log;  // the program has ten texture records
    const std::string err = board.file("stderr.txt");
    EXPECT_EQ(::count(err,
                      "orvan: texture memory is too small for the scene: it needs 171 KiB a "
                      "unit (TESSRA_TEXMEM_KB=171), the board has 64 KiB\n"),
              1)
        << err;
    EXPECT_EQ(::count(err,
                      "orvan: texture memory is too small for the intro: it needs 649 KiB a "
                      "unit (TESSRA_TEXMEM_KB=649), the board has 64 KiB\n"),
              1)
        << err;
}

// What each amount of memory says: the intro runs from 649 KiB, the scene is whole from
// 171 KiB.
TEST(TextureMemory, TheLeastMemoryForTheIntroAndTheScene) {
    struct Case {
        int kilobytes;
        bool introShort, sceneShort;
    };
    const Case cases[] = {
        {170, true, true}, {171, true, false}, {648, true, false}, {649, false, false}};
    Board board("least", true);
    for (const Case& c : cases) {
        ASSERT_EQ(board.run(c.kilobytes, "--frames 5"), 0);
        const std::string err = board.file("stderr.txt");
        EXPECT_EQ(count(err, "too small for the intro"), c.introShort ? 1 : 0) << c.kilobytes;
        EXPECT_EQ(count(err, "couldn't initialize the intro"), c.introShort ? 1 : 0) << c.kilobytes;
        EXPECT_EQ(count(err, "too small for the scene"), c.sceneShort ? 1 : 0) << c.kilobytes;
        EXPECT_EQ(board.file("error.txt").empty(), !c.sceneShort) << c.kilobytes;
    }
}

// At 171 KiB every texture still fits, one at a time: the pictures of every render mode
// and background are those of the default 4 MiB, though textures are sent again and again.
TEST(TextureMemory, TheLeastMemoryDrawsTheSceneAsTheDefaultDoes) {
    const std::string script =
        "10 shot a\n20 keydown 80\n30 shot b\n40 keydown 80\n50 shot c\n60 keydown 80\n"
        "70 shot d\n80 keydown 66\n90 shot e\n100 keydown 66\n110 shot f\n120 keydown 27\n";
    Board least("171", false), plenty("4096", false);
    const std::string args =
        "--shots shots --shots-every 1000000 --script " + writeScript("texmem.script", script);
    ASSERT_EQ(least.run(171, args), 0) << least.file("stderr.txt");
    ASSERT_EQ(plenty.run(4096, args), 0) << plenty.file("stderr.txt");
    for (const char* shot : {"a", "b", "c", "d", "e", "f"}) {
        const std::string name = std::string("shots/") + shot + ".png";
        const std::string picture = least.file(name);
        EXPECT_FALSE(picture.empty()) << name;
        EXPECT_TRUE(picture == plenty.file(name)) << name << " differs";
    }
}

}  // namespace
