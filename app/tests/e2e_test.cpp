// e2e_test.cpp: the program itself, as a user runs it: headless runs that end by
// themselves, prompts answered from the environment, and a real window under Xvfb that a
// real X client sends Escape to.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/tests/test_files.h"
#include "app/tests/x_server.h"

namespace {

// Runs the built program as a child process and judges it from outside, by its exit status and by
// what it printed. The headless tests build a shell line, send the program's output to files, wait
// for the end and read the files back; a Result carries the status and standard error, a Printed
// also standard output. The last test instead spawns the program directly, because it needs the
// process id while an X client types into the window. Many checks compare the whole of standard
// error, so one extra line from the program fails them.
struct Result {
    int status;  // exit status, or -1 when the program did not exit normally
    std::string err;
};

// Runs the program with `env` (NAME=value words) and arguments, from the build folder.
Result runOrvan(const std::string& env, const std::string& args) {
    // Each run writes to this same name; `2>` empties it first, so a Result holds the text of its
    // own run only.
    const std::string errPath = tempPath("stderr.txt");
    // The shell splits `args` into words, so one string can carry several options. `timeout` ends
    // a hung run after 120 seconds with status 124, which fails the status checks instead of
    // blocking the suite.
    const std::string command =
        "env " + env + " timeout 120 " + ORVAN_BINARY + " " + args + " >/dev/null 2>" + errPath;
    // std::system returns a wait status, not an exit code: a program that exits with 2 gives 512
    // here, and WEXITSTATUS takes the 2 back out.
    const int raw = std::system(command.c_str());
    Result result{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, readFile(errPath)};
    return result;
}

TEST(EndToEnd, HeadlessFramesEndThroughTheShutdownWithZero) {
    const Result r = runOrvan("", "--headless --frames 20");
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST(EndToEnd, ScriptWithEscapeEndsWithZero) {
    // In the script 32 is the key code of Space and 27 that of Escape. The command below gives no
    // --frames, so the test leaves the ending to the script's Escape.
    const std::string script = writeScript("e2e_escape.script",
                                           "# leave the intro, then quit\n"
                                           "5 keydown 32\n"
                                           "6 keyup 32\n"
                                           "12 keydown 27\n");
    const Result r = runOrvan("", "--headless --script " + script);
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST(EndToEnd, MalformedScriptLineIsNamed) {
    const std::string script = writeScript("e2e_bad.script", "5 keydown 32\n\n7 keydwon 27\n");
    const Result r = runOrvan("", "--headless --script " + script);
    EXPECT_EQ(r.status, 2);
    // The blank second line counts, so the bad line is number 3. The message repeats that line in
    // full after naming the unknown word.
    EXPECT_EQ(r.err, "orvan: " + script + ":3: unknown event 'keydwon': 7 keydwon 27\n");
}

// The window's options take their named values only (headless runs accept and ignore them).
TEST(EndToEnd, WindowOptionsTakeTheirNamedValuesOnly) {
    // Both spellings, `--name value` and `--name=value`, are tried. A refused value has to name
    // the choices and quote what was given.
    const struct {
        const char* option;
        const char* err;  // empty: accepted
    } cases[] = {
        {"--scale nearest", ""},
        {"--scale=linear", ""},
        {"--scale blurry", "orvan: --scale is nearest or linear, not 'blurry'\n"},
        {"--present auto", ""},
        {"--present=gl", ""},
        {"--present surface", ""},
        {"--present vulkan", "orvan: --present is auto, gl or surface, not 'vulkan'\n"},
    };
    for (const auto& c : cases) {
        const Result r = runOrvan("", std::string("--headless --frames 3 ") + c.option);
        // `*c.err` is the first character of the expected text: it is zero for an empty string,
        // which means accepted and status 0. For accepted values standard error is not compared.
        EXPECT_EQ(r.status, *c.err ? 2 : 0) << c.option;
        if (*c.err) {
            EXPECT_EQ(r.err, c.err);
        }
    }
}

TEST(EndToEnd, SizeOutOfItsRangeEndsWithTwoAndNativeHeadlessSaysItsSize) {
    // Only the width is out of range here (4096 is over 3840, while 2160 is just allowed), so one
    // wrong side is enough to refuse the size.
    const Result wrong = runOrvan("", "--headless --frames 3 --size 4096x2160");
    EXPECT_EQ(wrong.status, 2);
    EXPECT_EQ(wrong.err,
              "orvan: --size is WIDTHxHEIGHT from 320x240 to 3840x2160, not '4096x2160'\n");
    const Result native = runOrvan("", "--headless --frames 3 --native");
    EXPECT_EQ(native.status, 0);
    EXPECT_EQ(native.err, "orvan: --native without a display: the surface is 1920x1080\n");
}

TEST(EndToEnd, CancelledPromptEndsWithZeroAndTheBoxGoesToStandardError) {
    // -tex stands last, so its file name is missing and the program asks whether to go on. The
    // variable answers in the user's place, and cancelling counts as a normal end, not a failure.
    const Result r =
        runOrvan("ORVAN_MSGBOX_ANSWER=cancel", "--headless --frames 5 -res 640x480 -tex");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "Orvan: texture not specified\n");
}

TEST(EndToEnd, StartupFailureEndsWith255AfterItsBox) {
    const Result r = runOrvan("ORVAN_FAULT=device-setup", "--headless --frames 5");
    // An exit status keeps only the low eight bits, so -1 arrives as 255. It can't be confused
    // with the -1 in Result, which stands for no normal exit.
    EXPECT_EQ(r.status, 255);  // -1
    EXPECT_EQ(r.err, "Dangerous: couldn't setup Tessra\n");
}

TEST(EndToEnd, FromAFolderWithoutDataTheDataBesideTheProgramIsUsed) {
    const std::string empty = tempPath("no_data");
    // Leftovers of an earlier run are removed first. Without a truly empty folder the test would
    // prove nothing, hence the ASSERT.
    ASSERT_EQ(std::system(("rm -rf " + empty + " && mkdir " + empty).c_str()), 0);
    const std::string errPath = tempPath("stderr.txt");
    // The program starts after the `cd`, so the paths of the binary and of the error file have to
    // be absolute; relative ones would be looked up in the empty folder.
    const int raw = std::system(("cd " + empty + " && timeout 120 " + ORVAN_BINARY +
                                 " --headless --frames 10 >/dev/null 2>" + errPath)
                                    .c_str());
    EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 0) << readFile(errPath);
    // The log creates error.txt at its first message, so a missing file shows that nothing was
    // logged, a failed load included.
    EXPECT_FALSE(exists(empty + "/error.txt")) << readFile(empty + "/error.txt");
    EXPECT_EQ(std::system(("rm -rf " + empty).c_str()), 0);
}

// ---- --help and --version -------------------------------------------------------------

struct Printed {
    int status;
    std::string out, err;
};

// Like runOrvan, but standard output is kept too, and the program gets the test's own environment
// with nothing added.
Printed runOrvanPrinting(const std::string& args) {
    const std::string outPath = tempPath("stdout.txt"), errPath = tempPath("stderr.txt");
    const std::string command =
        std::string("timeout 120 ") + ORVAN_BINARY + " " + args + " >" + outPath + " 2>" + errPath;
    const int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, readFile(outPath), readFile(errPath)};
}

TEST(EndToEnd, HelpListsEveryOptionKeyVariableAndStatus) {
    const Printed help = runOrvanPrinting("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    // The leading line break and two spaces tie a name to the start of its entry, so a mention
    // inside a sentence doesn't count. The space at the end matters as well: without it "2" would
    // be found in the entry for 239.
    const char* listed[] = {
        // both kinds of option
        "\n  -res WxH", "\n  -ref HZ", "\n  -screencapture N", "\n  -tex FILE", "\n  -bg FILE",
        "\n  --headless", "\n  --frames N", "\n  --script FILE", "\n  --shots DIR",
        "\n  --shots-every N", "\n  --record FILE", "\n  --video FILE", "\n  --video-quality CRF",
        "\n  --size WxH", "\n  --native", "\n  --help", "\n  --version", "--name=VALUE",
        "a lone -- ends",
        // keys of the intro and of the torus, the unprinted ones included
        "\n  Space, Escape ", "\n  Escape ", "\n  Enter (release) ", "\n  H, F1 ", "\n  = and - ",
        "\n  Page Up, Page Down ", "\n  Left mouse ", "\n  Right mouse ",
        // every variable the program reads
        "\n  TESSRA_TMUS ", "\n  TESSRA_TEXMEM_KB ", "\n  TESSRA_THREADS ", "\n  TESSRA_DITHER ",
        "\n  TESSRA_BOARD_NAME ", "\n  TESSRA_SIMD ", "\n  ZQ_TESSRA_NO_FONT ",
        "\n  ORVAN_MSGBOX_ANSWER ", "\n  ORVAN_FAULT ",
        // files written, and where
        "error.txt", "scrn", "shots/", "working folder",
        // exit statuses
        "\n  0 ", "\n  1 ", "\n  2 ", "\n  3 ", "\n  239 ", "\n  255 "};
    for (const char* text : listed) {
        EXPECT_NE(help.out.find(text), std::string::npos) << "missing: " << text;
    }
    // The single-letter keys; H is missing because it shares its entry with F1 above. Looping over
    // a std::string leaves out the zero that ends a literal.
    for (const char key : std::string("BCDEGIMNOPQRTUVW")) {
        EXPECT_NE(help.out.find(std::string("\n  ") + key + " "), std::string::npos)
            << "key " << key;
    }
    std::istringstream lines(help.out);
    for (std::string line; std::getline(lines, line);) {
        EXPECT_LE(line.size(), 80u) << "too wide for a terminal: " << line;
    }
}

TEST(EndToEnd, HelpAndVersionEndBeforeAnythingRuns) {
    // The options that print and quit win wherever they stand: after a request for 100000 frames,
    // before further options, and after a -tex that would otherwise lack its file and raise a
    // prompt.
    const struct {
        const char* args;
        const char* out;  // null: the usage
    } cases[] = {
        {"--version", "orvan " ORVAN_VERSION "\n"},
        {"--headless --frames=100000 --version -res 640x480", "orvan " ORVAN_VERSION "\n"},
        {"-tex --help", nullptr},
    };
    const Printed usage = runOrvanPrinting("--help");
    for (const auto& c : cases) {
        const Printed p = runOrvanPrinting(c.args);
        EXPECT_EQ(p.status, 0) << c.args;
        EXPECT_EQ(p.out, c.out ? c.out : usage.out) << c.args;
        EXPECT_EQ(p.err, "") << c.args;  // no prompt, no notice: nothing started
    }
}

TEST(EndToEnd, AfterALoneDashDashAndForSingleDashWordsThereIsNoUsage) {
    // Words with a single dash don't ask for the usage, and after a lone `--` even --help and
    // --version are no longer options. The run goes on and ends by its frame count.
    for (const char* args : {"--headless --frames 2 -h", "--headless --frames 2 -help",
                             "--headless --frames=2 -- --help --version"}) {
        const Printed p = runOrvanPrinting(args);
        EXPECT_EQ(p.status, 0) << args << ": " << p.err;
        EXPECT_EQ(p.out, "") << args;
    }
    const Printed wrong = runOrvanPrinting("--hlep");
    EXPECT_EQ(wrong.status, 2);
    EXPECT_EQ(wrong.out, "");
    EXPECT_EQ(wrong.err, "orvan: unknown option --hlep (orvan --help lists the options)\n");
}

// ---- A real window under Xvfb ----------------------------------------------------------

TEST(EndToEnd, SdlWindowUnderXvfbEndsOnEscapeFromARealXClient) {
    if (!haveProgram("Xvfb") || !haveProgram("xdotool")) {
        GTEST_SKIP() << "Xvfb or xdotool is not installed";
    }
    XServer server;
    ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";

    const std::string errPath = tempPath("xvfb_stderr.txt");
    const pid_t orvan =
        spawn({ORVAN_BINARY}, windowEnvironment(server), open("/dev/null", O_WRONLY),
              open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));

    // Once the window is mapped, Escape is typed until the program has gone (the first
    // Escape may only end the intro).
    const bool mapped = server.waitForWindow("Orvan");
    // -1 is also what waitFor returns while the program still runs, so it can't be mistaken for a
    // real wait status.
    int status = -1;
    bool exited = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (mapped && std::chrono::steady_clock::now() < deadline) {
        // While no client holds the input focus, X sends keys to the window under the pointer, so
        // the pointer is moved first. A failed xdotool call needs no check, since the next round
        // types again.
        std::system(server.client("xdotool mousemove 512 384 key Escape >/dev/null 2>&1").c_str());
        // The end, or else the next Escape after a while.
        if ((status = waitFor(orvan, std::chrono::milliseconds(700))) != -1) {
            exited = true;
            break;
        }
    }
    // Reached with no window or no end within 60 seconds. The program is killed and collected so
    // that it doesn't outlive the test; `status` then says killed, and the status check below
    // fails too.
    if (!exited) {
        kill(orvan, SIGKILL);
        waitpid(orvan, &status, 0);
    }
    // The server stops only after the program is gone; losing its display earlier would make the
    // program end with a failure status.
    server.stop();

    const std::string err = readFile(errPath);
    EXPECT_TRUE(mapped) << "no window appeared: " << err;
    EXPECT_TRUE(exited) << "the program did not end on Escape: " << err;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << err;
    // Status 0 alone would not prove that a window was used, so the text must not say that the
    // program ran headless.
    EXPECT_EQ(err.find("running headless"), std::string::npos) << err;
}

}  // namespace
