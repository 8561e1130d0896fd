// controls_e2e_test.cpp: the demonstration as a user drives it: the real program, headless,
// fed keys and mouse events by a script, checked by what it shows and what it writes.
//
// Each run happens in a fresh folder holding a link to the generated data/, so captures
// land there. What the console says is read from the text written beside each shot.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/tests/test_files.h"

namespace {

// A fresh working folder for one run, beside the build folder's data/.
class OrvanRun {
  public:
    explicit OrvanRun(const std::string& name) {
        dir_ = testing::TempDir() + "orvan_controls_" + std::to_string(getpid()) + "_" + name;
        std::system(("rm -rf '" + dir_ + "' && mkdir -p '" + dir_ + "/shots'").c_str());
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd))
            symlink((std::string(cwd) + "/data").c_str(), (dir_ + "/data").c_str());
    }
    ~OrvanRun() { std::system(("rm -rf '" + dir_ + "'").c_str()); }

    // Runs the program with the script; returns its exit status.
    int play(const std::string& script, const std::string& args = "", const std::string& env = "") {
        std::ofstream(dir_ + "/input.script") << script;
        const std::string command =
            "cd '" + dir_ + "' && env " + env + " timeout 300 " + ORVAN_BINARY +
            " --headless --shots shots --shots-every 1000000 --script input.script " + args +
            " >/dev/null 2>stderr.txt";
        const int raw = std::system(command.c_str());
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }

    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    // The console's text of the frame shot under this name.
    std::string text(const std::string& shot) const {
        return readFile(dir_ + "/shots/" + shot + ".txt");
    }
    std::string err() const { return readFile(dir_ + "/stderr.txt"); }

  private:
    std::string dir_;
};

// "f12", "m3": shot names; "12 keydown 80": script lines (formatted, not concatenated).
std::string format(const char* fmt, int a, int b = 0) {
    char text[64];
    std::snprintf(text, sizeof text, fmt, a, b);
    return text;
}

// Leaves the intro with the space key; the demonstration's first frame follows.
const char* kLeaveIntro = "2 keydown 32\n3 keyup 32\n";

struct Tga {
    int width = 0, height = 0;
    std::string pixels;  // blue, green, red
};

Tga readTga(const std::string& path) {
    Tga tga;
    std::string bytes = readFile(path);
    if (bytes.size() < 18) return tga;
    tga.width = static_cast<unsigned char>(bytes[12]) | static_cast<unsigned char>(bytes[13]) << 8;
    tga.height = static_cast<unsigned char>(bytes[14]) | static_cast<unsigned char>(bytes[15]) << 8;
    tga.pixels = bytes.substr(18);
    return tga;
}

// Share of pixels that are not black, and share that are clearly coloured (not grey).
void pixelShares(const Tga& tga, double* lit, double* coloured) {
    size_t n = tga.pixels.size() / 3, litCount = 0, colourCount = 0;
    for (size_t i = 0; i < n; ++i) {
        int b = static_cast<unsigned char>(tga.pixels[3 * i]);
        int g = static_cast<unsigned char>(tga.pixels[3 * i + 1]);
        int r = static_cast<unsigned char>(tga.pixels[3 * i + 2]);
        if (r + g + b > 24) ++litCount;
        if (std::abs(r - g) > 40 || std::abs(g - b) > 40 || std::abs(r - b) > 40) ++colourCount;
    }
    *lit = n ? static_cast<double>(litCount) / n : 0;
    *coloured = n ? static_cast<double>(colourCount) / n : 0;
}

// --stats says how many threads draw and what chose them: under a two-core affinity mask
// (as taskset -c sets it) and without TESSRA_THREADS, two.
TEST(Controls, StatsSayTheThreadsTheAffinityMaskAllows) {
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    if (CPU_COUNT(&all) < 2) GTEST_SKIP() << "one core allowed";
    cpu_set_t two;
    CPU_ZERO(&two);
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 2; cpu++)
        if (CPU_ISSET(cpu, &all)) {
            CPU_SET(cpu, &two);
            taken++;
        }
    ASSERT_EQ(sched_setaffinity(0, sizeof two, &two), 0);  // the program inherits it
    OrvanRun run("stats_threads");
    const int status = run.play("", "--frames 3 --stats", "-u TESSRA_THREADS");
    sched_setaffinity(0, sizeof all, &all);
    ASSERT_EQ(status, 0) << run.err();
    EXPECT_NE(run.err().find("orvan: tessra draws on 2 threads: the affinity mask allows 2 of the "
                             "machine's "),
              std::string::npos)
        << run.err();
}

TEST(Controls, EnterCapturesThreeConsecutiveFramesAndASecondEnterGoesOnNumbering) {
    OrvanRun run("capture");
    std::string script = kLeaveIntro;
    script += "20 keyup 13\n";
    for (int frame = 20; frame < 26; ++frame) script += format("%d shot f%d\n", frame, frame);
    script += "40 keyup 13\n50 keydown 27\n";
    ASSERT_EQ(run.play(script, "-screencapture 3"), 0) << run.err();
    for (int n = 0; n < 6; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "scrn%.4d.tga", n);
        Tga tga = readTga(run.path(name));
        EXPECT_EQ(tga.width, 1024) << name;
        EXPECT_EQ(tga.pixels.size(), 1024u * 768u * 3u) << name;
    }
    EXPECT_FALSE(exists(run.path("scrn0006.tga")));
    // The notices of the first run stand on three frames in a row, counting down.
    int first = -1;
    for (int frame = 20; frame < 26; ++frame) {
        if (run.text(format("f%d", frame)).find("SCREEN CAPTURED...2 MORE TO GO...") !=
            std::string::npos) {
            first = frame;
            break;
        }
    }
    ASSERT_NE(first, -1);
    EXPECT_NE(run.text(format("f%d", first + 1)).find("SCREEN CAPTURED...1 MORE TO GO..."),
              std::string::npos);
    EXPECT_NE(run.text(format("f%d", first + 2)).find("SCREEN CAPTURED...0 MORE TO GO..."),
              std::string::npos);
    EXPECT_EQ(run.text(format("f%d", first + 3)).find("SCREEN CAPTURED"), std::string::npos);
}

// P cycles the render mode 3, 0, 1, 2, 3; the extra statistics line follows with the
// passes of each mode, on two units and on a one-unit board.
TEST(Controls, RenderModeCyclesAndThePassCountsFollow) {
    struct Case {
        const char* tmus;
        const char* lines[5];
    };
    const Case cases[] = {
        {"2",
         {"TMUS: 2, PASSES: 2 (BASE TEXTURE:  ON, ENVIRONMENT MAP:  ON, BUMPMAP:  ON)",
          "TMUS: 2, PASSES: 1 (BASE TEXTURE:  ON, ENVIRONMENT MAP: OFF, BUMPMAP: OFF)",
          "TMUS: 2, PASSES: 1 (BASE TEXTURE: OFF, ENVIRONMENT MAP: OFF, BUMPMAP:  ON)",
          "TMUS: 2, PASSES: 1 (BASE TEXTURE:  ON, ENVIRONMENT MAP:  ON, BUMPMAP: OFF)",
          "TMUS: 2, PASSES: 2 (BASE TEXTURE:  ON, ENVIRONMENT MAP:  ON, BUMPMAP:  ON)"}},
        {"1",
         {"TMUS: 1, PASSES: 4 (BASE TEXTURE:  ON, ENVIRONMENT MAP:  ON, BUMPMAP:  ON)",
          "TMUS: 1, PASSES: 1 (BASE TEXTURE:  ON, ENVIRONMENT MAP: OFF, BUMPMAP: OFF)",
          "TMUS: 1, PASSES: 2 (BASE TEXTURE: OFF, ENVIRONMENT MAP: OFF, BUMPMAP:  ON)",
          "TMUS: 1, PASSES: 2 (BASE TEXTURE:  ON, ENVIRONMENT MAP:  ON, BUMPMAP: OFF)",
          "TMUS: 1, PASSES: 4 (BASE TEXTURE:  ON, ENVIRONMENT MAP:  ON, BUMPMAP:  ON)"}},
    };
    for (const Case& c : cases) {
        OrvanRun run(std::string("modes") + c.tmus);
        std::string script = kLeaveIntro;
        script += "10 keydown 73\n11 shot m0\n";  // I: the second statistics line
        for (int i = 1; i < 5; ++i) {
            int frame = 10 + 10 * i;
            script += format("%d keydown 80\n", frame) + format("%d shot m%d\n", frame + 1, i);
        }
        script += "70 keydown 27\n";
        ASSERT_EQ(run.play(script, "", std::string("TESSRA_TMUS=") + c.tmus), 0) << run.err();
        for (int i = 0; i < 5; ++i) {
            EXPECT_NE(run.text(format("m%d", i)).find(c.lines[i]), std::string::npos)
                << "tmus " << c.tmus << ", step " << i << ":\n"
                << run.text(format("m%d", i));
        }
    }
}

// Holding = stops the detail at 100, holding - at 4; the help page shows the value.
TEST(Controls, DetailStopsAtItsLimits) {
    OrvanRun run("detail");
    std::string script = kLeaveIntro;
    script += "10 keydown 72\n";  // H: help page
    for (int i = 0; i < 60; ++i) script += format("%d keydown 187\n", 12 + i);
    script += "80 shot up\n81 keydown 72\n82 shot upstats\n90 keydown 72\n";
    for (int i = 0; i < 110; ++i) script += format("%d keydown 189\n", 92 + i);
    script += "210 shot down\n211 keydown 72\n212 shot downstats\n220 keydown 27\n";
    ASSERT_EQ(run.play(script), 0) << run.err();
    const std::string line = "EQUAL/MINUS: INCREASE/DECREASE DETAIL LEVEL ---------------------- ";
    EXPECT_NE(run.text("up").find(line + "100\n"), std::string::npos) << run.text("up");
    EXPECT_NE(run.text("down").find(line + "4\n"), std::string::npos) << run.text("down");
    // Without the help page the statistics line shows what one torus of that detail
    // submits in the frame's passes (two on two units in mode 3).
    EXPECT_NE(run.text("upstats").find("/40000 "), std::string::npos) << run.text("upstats");
    EXPECT_NE(run.text("downstats").find("/64 "), std::string::npos) << run.text("downstats");
}

// The help page, word for word, with the values the keys stepped each way: = and -, Page Up
// and Page Down, C, D and E alone and with Control, then every value held at its limit.
TEST(Controls, TheHelpPageShowsEveryValueTheKeysStep) {
    OrvanRun run("help_page");
    std::string script = kLeaveIntro;
    int frame = 10;
    auto press = [&](int key, int times) {
        for (int i = 0; i < times; ++i) script += format("%d keydown %d\n", frame++, key);
    };
    press(72, 1);   // H
    press(187, 3);  // =: detail 53
    press(33, 2);   // Page Up: radius 0.23
    press(34, 5);   // Page Down: 0.28
    press(67, 2);   // C: chromatic 129
    press(68, 1);   // D: bump depth 4.1
    press(69, 3);   // E: excess alpha 3
    press(66, 1);   // B: special blending off
    script += format("%d keydown 17\n", frame++);
    press(67, 5);  // Control+C: 124
    press(68, 2);  // Control+D: 3.9
    press(69, 1);  // Control+E: 2
    script += format("%d keyup 17\n", frame++);
    script += format("%d shot stepped\n", frame++);
    press(189, 60);  // -: detail 4
    press(33, 40);   // Page Up: radius 0
    press(67, 140);  // C: 255
    press(68, 70);   // D: 10
    press(69, 140);  // E: 128
    script += format("%d shot limits\n", frame++);
    script += format("%d keydown 27\n", frame++);
    ASSERT_EQ(run.play(script), 0) << run.err();
    auto page = [](const char* detail, const char* radius, const char* blend, const char* chromatic,
                   const char* depth, const char* alpha) {
        return std::string(
                   "\n\n\n"
                   "LEFT MOUSE: ROTATION ABOUT X AND Y AXES\n"
                   "LEFT MOUSE W/SHIFT: ROTATION ABOUT Z-AXIS)\n"
                   "RIGHT MOUSE: SCALING\n"
                   "EQUAL/MINUS: INCREASE/DECREASE DETAIL LEVEL ---------------------- ") +
               detail + "\nPAGE UP/PAGE DOWN: INCREASE/DECREASE INNER RADIUS ---------------- " +
               radius + "\nB: TOGGLE SPECIAL BLENDING (" + blend +
               ")\nC: INCREASE CHROMATIC (W/CONTROL: DECREASE CHROMATIC) ------------ " +
               chromatic + "\nD: INCREASE BUMP DEPTH (W/CONTROL: DECREASE BUMP DEPTH) ---------- " +
               depth + "\nE: INCREASE EXCESS ALPHA (W/CONTROL: DECREASE EXCESS ALPHA) ------ " +
               alpha +
               "\nG: TOGGLE BACKGROUND DISPLAY\n"
               "I: TOGGLE EXTRA INFO DISPLAY\n"
               "H/F1: TOGGLE HELP MENU\n"
               "M: TOGGLE RESOLUTION (640 X 480 / 1024 X 768)\n"
               "N: TOGGLE DISPLAY OF NORMALS\n"
               "O: TOGGLE OBJECT BEING ROTATED (TORUS / LIGHT)\n"
               "P: TOGGLE RENDER MODE\n"
               "R: RESET THE OBJECT ORIENTATION\n"
               "T: TOGGLE TEXTURE USED FOR BUMPMAPPING\n"
               "U: TOGGLE NUM TMUS USED (ENABLED)\n"
               "V: TOGGLE VSYNCH\n"
               "W: TOGGLE WIREFRAME\n";
    };
    EXPECT_EQ(run.text("stepped"), page("53", "0.28", "OFF", "124.00", "3.90", "2.00"));
    EXPECT_EQ(run.text("limits"), page("4", "0.00", "OFF", "255.00", "10.00", "128.00"));
}

// M switches to 640 x 480 and back to the chosen size: -res's mode, --size's or the
// display's (--native; headless, 1920 x 1080). Captures take the size of the surface, and
// the background picture, the base texture and the environment map draw at both sizes.
TEST(Controls, ResolutionToggleKeepsEveryTextureDrawing) {
    const struct {
        const char* args;
        int width, height;
    } modes[] = {
        {"-screencapture 1", 1024, 768},
        {"-screencapture 1 --size 1920x1080", 1920, 1080},
        {"-screencapture 1 --native", 1920, 1080},
    };
    for (const auto& mode : modes) {
        OrvanRun run("toggle");
        std::string script = kLeaveIntro;
        script +=
            "10 keydown 71\n"  // G: background picture
            "20 keydown 77\n"  // M: 640 x 480
            "30 keyup 13\n"
            "40 keydown 77\n"  // M: back to the main mode
            "50 keyup 13\n"
            "60 keydown 27\n";
        ASSERT_EQ(run.play(script, mode.args), 0) << mode.args << ": " << run.err();
        Tga small = readTga(run.path("scrn0000.tga"));
        Tga large = readTga(run.path("scrn0001.tga"));
        EXPECT_EQ(small.width, 640) << mode.args;
        EXPECT_EQ(small.height, 480) << mode.args;
        EXPECT_EQ(large.width, mode.width) << mode.args;
        EXPECT_EQ(large.height, mode.height) << mode.args;
        EXPECT_EQ(large.pixels.size(), size_t(3) * mode.width * mode.height) << mode.args;
        for (const Tga* tga : {&small, &large}) {
            double lit, coloured;
            pixelShares(*tga, &lit, &coloured);
            EXPECT_GT(lit, 0.9) << mode.args;       // the background picture covers the screen
            EXPECT_GT(coloured, 0.2) << mode.args;  // sky, sea and the stained-glass torus
        }
    }
}

// A display mode that does not open again after M ends the program with 0xDEADBEEF (239)
// and its box, which goes to standard error without a display.
TEST(Controls, ADisplayThatDoesNotReopenAfterTheSwitchEndsWith239AndSaysSo) {
    OrvanRun run("lost_display");
    const std::string script = std::string(kLeaveIntro) + "10 keydown 77\n20 keydown 27\n";
    EXPECT_EQ(run.play(script, "", "ORVAN_FAULT=mode-switch"), 0xDEADBEEF & 0xFF) << run.err();
    EXPECT_EQ(run.err(), "Orvan: couldn't open tessra window\n");
}

// Capture buffers that cannot follow M end the program the same way, with their own box.
TEST(Controls, CapturesThatCannotFollowTheSwitchEndWith239AndSaySo) {
    OrvanRun run("capture_follow");
    const std::string script = std::string(kLeaveIntro) + "10 keydown 77\n20 keydown 27\n";
    EXPECT_EQ(run.play(script, "-screencapture 1", "ORVAN_FAULT=capture-follow"), 0xDEADBEEF & 0xFF)
        << run.err();
    EXPECT_EQ(run.err(), "Orvan: couldn't setup screen capture rect\n");
}

// A click without movement stops the spinning torus; a flick leaves it spinning again.
TEST(Controls, ClickStopsAndFlickSpins) {
    OrvanRun run("throw");
    std::string script = kLeaveIntro;
    script +=
        "10 mousemove 100 100\n"
        "11 lbuttondown 100 100\n"
        "11 lbuttonup 100 100\n"  // stop
        "20 keyup 13\n"
        "30 keyup 13\n"
        "40 lbuttondown 500 400\n"
        "41 mousemove 530 400\n"
        "42 mousemove 560 410\n"
        "42 lbuttonup 560 410\n"  // flick
        "50 keyup 13\n"
        "60 keyup 13\n"
        "70 lbuttondown 560 410\n"
        "70 lbuttonup 560 410\n"  // stop again
        "80 keyup 13\n"
        "90 keyup 13\n"
        "100 keydown 27\n";
    ASSERT_EQ(run.play(script, "-screencapture 1"), 0) << run.err();
    std::vector<std::string> shots;
    for (int n = 0; n < 6; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "scrn%.4d.tga", n);
        shots.push_back(readTga(run.path(name)).pixels);
        ASSERT_FALSE(shots.back().empty()) << name;
    }
    EXPECT_EQ(shots[0], shots[1]);  // at rest after the click
    EXPECT_NE(shots[1], shots[2]);  // the drag turned it
    EXPECT_NE(shots[2], shots[3]);  // and it keeps spinning
    EXPECT_EQ(shots[4], shots[5]);  // the second click stopped it
}

}  // namespace
