// headless_test.cpp: platform options, the headless script, frames, shots and the virtual
// clock.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "base/clock.h"
#include "platform/headless/headless_script.h"
#include "platform/headless/tests/png_file.h"
#include "platform/platform.h"
#include "platform/window.h"
#include "tessra/tessra.h"

namespace {

// platformStart over a list of arguments; the remaining arguments come back in `left`.
int start(std::vector<std::string> args, std::vector<std::string>* left = nullptr) {
    // The program name takes slot 0, as in a real command line, so tests list just the arguments
    // after it and find "orvan" back as the first entry of `left`.
    args.insert(args.begin(), "orvan");
    std::vector<char*> argv;
    // The entries of argv point into the strings of args, so args must not grow or change after
    // this loop. It is a by-value copy that dies when start returns, which is why `left` is filled
    // with copies of the text.
    for (std::string& a : args) argv.push_back(a.data());
    // Ends the list with a null as main's argv has it; argc is taken from args and so does not
    // count it.
    argv.push_back(nullptr);
    int argc = static_cast<int>(args.size());
    const int ok = platformStart(&argc, argv.data());
    if (left) {
        left->clear();
        // argc is read again after the call, because platformStart gets its address and lowers it
        // by what it takes out: in the options test below ten entries go in and five come back.
        for (int i = 0; i < argc; ++i) left->push_back(argv[i]);
        // The terminating null has to move down with the shortened list, or code that walks argv
        // up to the null would run into stale entries.
        EXPECT_EQ(argv[argc], nullptr);
    }
    return ok;
}

// Temporary files are named after the process too: ctest runs tests side by side.
std::string tempPath(const std::string& name) {
    // The process id keeps parallel processes apart, but not two tests within one process: those
    // need different names.
    return testing::TempDir() + "orvan_" + std::to_string(getpid()) + "_" + name;
}

std::string writeTemp(const std::string& name, const std::string& text) {
    const std::string path = tempPath(name);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before a caller can hand the path to platformStart.
    std::ofstream(path) << text;
    return path;
}

// Empties the message queue and returns what was in it, in order. Calling it between presents ties
// each message to the frame that brought it.
std::vector<Message> drain() {
    std::vector<Message> messages;
    Message m;
    while (peekMessage(&m)) messages.push_back(m);
    return messages;
}

// Runs one headless session per test. Each test calls start itself, since the options differ;
// TearDown also runs after a failed ASSERT, so the next test in the process does not inherit a
// running platform.
class HeadlessTest : public ::testing::Test {
  protected:
    void TearDown() override {
        // Takes things down in the reverse order of their opening: surface, rasterizer, platform.
        // Tests that opened no surface, or whose start was refused, come through here too, so the
        // two calls below must also work with nothing to shut down.
        if (surface) rasCloseSurface(surface);
        rasShutdown();
        platformStop();
    }
    // A window and a 640 x 480 surface whose presents go to the headless back end.
    WindowHandle openWindowAndSurface() {
        WindowHandle window = createAppWindow("Orvan", 0, 0, 100, 100, WIN_MAXIMIZED);
        // EXPECT and not ASSERT: gtest's fatal checks return without a value and do not compile in
        // a function that returns one.
        EXPECT_NE(window, nullptr);
        EXPECT_EQ(rasInit(), 1);
        // Opened after rasInit, and kept in the member so that TearDown can close it.
        surface = rasOpenSurface(window, RAS_RES_640x480, RAS_REFRESH_NONE, RAS_COLORFMT_ABGR,
                                 RAS_ORIGIN_UPPER_LEFT, 2, 1);
        EXPECT_NE(surface, 0u);
        return window;
    }
    // 0 means that no surface is open.
    RasSurface surface = 0;
};

// Eleven lines give nine events, as the comment and the blank line yield none. The lines are out
// of frame order on purpose: the last one, at frame 0, must come out first.
TEST(ScriptTest, ParsesEventsCommentsAndBlankLinesInFrameOrder) {
    std::vector<ScriptEvent> events;
    std::string error;
    const char* text =
        "# a comment\n"
        "\n"
        "12 keydown 32\r\n"
        "  40 keyup 13\n"
        "5 mousemove 320 -20\n"
        "5 lbuttondown 1 2\n"
        "60 shot intro-1\n"
        "61 shot\n"
        "70 close\n"
        "70 clock 4294967295\n"
        "0 clock 0\n";
    ASSERT_EQ(parseScript(text, "s.txt", events, error), 1) << error;
    ASSERT_EQ(events.size(), 9u);
    EXPECT_EQ(events[0].kind, SCRIPT_CLOCK);
    EXPECT_EQ(events[0].millis, 0u);
    // Close and clock share frame 70 and must keep their file order, at indexes 7 and 8; an
    // unstable sort could swap them. 4294967295 is the largest clock value accepted.
    EXPECT_EQ(events[8].kind, SCRIPT_CLOCK);
    EXPECT_EQ(events[8].millis, 4294967295u);
    // Dropping the frame 0 clock moves the rest down by one, so the close is found at index 6
    // below.
    events.erase(events.begin());
    EXPECT_EQ(events[0].frame, 5u);  // frame order, same-frame lines in file order
    EXPECT_EQ(events[0].message, static_cast<unsigned>(MSG_MOUSEMOVE));
    EXPECT_EQ(events[0].b, -20);
    EXPECT_EQ(events[1].message, static_cast<unsigned>(MSG_LBUTTONDOWN));
    EXPECT_EQ(events[2].frame, 12u);
    EXPECT_EQ(events[2].a, 32);
    // Skipped lines still count: the comment and the blank line are 1 and 2. This line also ends
    // in CR LF; were the CR left on, it would be refused as a control character.
    EXPECT_EQ(events[2].line, 3);
    EXPECT_EQ(events[3].message, static_cast<unsigned>(MSG_KEYUP));
    EXPECT_EQ(events[4].kind, SCRIPT_SHOT);
    EXPECT_EQ(events[4].name, "intro-1");
    EXPECT_EQ(events[5].name, "");
    EXPECT_EQ(events[6].kind, SCRIPT_CLOSE);
}

TEST(ScriptTest, MalformedLineIsAnErrorNamingTheLine) {
    // Numbers must fill their whole token: "12KEYDOWN" and "3x" start with digits but leave
    // letters over. Of the clock values, 4294967296 is one past the 32-bit range, while the twenty
    // nines overflow strtoll itself and are caught through errno. The reasons are only the
    // beginnings of the messages.
    const struct {
        const char* line;
        const char* reason;
    } cases[] = {
        {"x keydown 32", "bad frame number"},
        {"-1 keydown 32", "bad frame number"},
        {"12", "missing event"},
        {"12 jump 3", "unknown event 'jump'"},
        {"12 keydown", "keydown takes one key code"},
        {"12 keydown 32 33", "keydown takes one key code"},
        {"12 keydown 256", "bad key code"},
        {"12 keydown 3x", "bad key code"},
        {"12 mousemove 10", "mousemove takes x and y"},
        {"12 mousemove -1 10", "bad position"},
        {"12 lbuttondown 10 40000", "bad position"},
        {"12 close now", "close takes no arguments"},
        {"12 shot ../escape", "bad shot name"},
        {"12 shot a b", "shot takes at most a name"},
        {"12KEYDOWN 3", "bad frame number"},
        {"12 clock", "clock takes one value in milliseconds"},
        {"12 clock 1 2", "clock takes one value in milliseconds"},
        {"12 clock 4294967296", "bad clock value"},
        {"12 clock -1", "bad clock value"},
        {"12 clock 1.5", "bad clock value"},
        {"12 clock 99999999999999999999", "bad clock value"},
    };
    for (const auto& c : cases) {
        std::vector<ScriptEvent> events;
        std::string error;
        // The bad line is the third, behind a valid event and a comment, so the test covers both
        // the line count and the discarding of events already parsed.
        const std::string text = std::string("1 keydown 32\n# fine\n") + c.line + "\n2 keyup 32\n";
        EXPECT_EQ(parseScript(text.c_str(), "run.script", events, error), 0) << c.line;
        // rfind with position 0 looks only at the start of the string, which makes this a prefix
        // test.
        EXPECT_EQ(error.rfind(std::string("run.script:3: ") + c.reason, 0), 0u)
            << c.line << " gave: " << error;
        // These lines are printable and shorter than 80 characters, so the quote shows them
        // unchanged.
        EXPECT_NE(error.find(c.line), std::string::npos) << error;
        EXPECT_TRUE(events.empty());
    }
}

TEST(ScriptTest, ControlBytesAreErrorsNamingTheLineAndTheLineIsQuotedEscaped) {
    using namespace std::string_literals;
    // The s suffix keeps the NUL bytes: built from a plain literal, the string would end at the
    // first one. Columns count bytes from 1, so the NUL after the twelve characters of "5 keydown
    // 32" is at 13. Byte 0xFF is no control character; it passes that check and fails as a key
    // code, and is escaped only in the quote.
    const struct {
        std::string line;  // line 2 of the script
        const char* error;
    } cases[] = {
        {"\0"s, "s:2: NUL byte at column 1: \\x00"},
        {"5 keydown 32\0"s, "s:2: NUL byte at column 13: 5 keydown 32\\x00"},
        {"# a comment\0 too"s, "s:2: NUL byte at column 12: # a comment\\x00 too"},
        {"5 \x1b[31mkeydown 32", "s:2: control character \\x1b at column 3: 5 \\x1b[31mkeydown 32"},
        {"5 keydown\r32", "s:2: control character \\x0d at column 10: 5 keydown\\x0d32"},
        {"5 keyup 32\x7f", "s:2: control character \\x7f at column 11: 5 keyup 32\\x7f"},
        {"5\tkeydown\t\xff", "s:2: bad key code (0 to 255): 5\\tkeydown\\t\\xff"},
    };
    for (const auto& c : cases) {
        std::vector<ScriptEvent> events;
        std::string error;
        const std::string text = "1 keydown 32\n" + c.line + "\n2 keyup 32\n";
        // The string is passed whole, with its length; going through c_str() would cut the script
        // at the first NUL.
        EXPECT_EQ(parseScript(text, "s", events, error), 0);
        EXPECT_EQ(error, c.error);
        EXPECT_TRUE(events.empty());
    }
    // A tab is blank space, a CR before the line feed is the line's end.
    std::vector<ScriptEvent> events;
    std::string error;
    EXPECT_EQ(parseScript("\t1\tkeydown\t32\t\r\n", "s", events, error), 1) << error;
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].a, 32);
}

// The limit counts characters after escaping, and an escape takes four. Exactly 80 fit uncut; 81
// become 77 and the dots. After 76 characters an escape would end at 80 and leave no room for the
// dots, so it is dropped whole and the result is 79 long; after 73 it ends at 77 and stays.
TEST(ScriptTest, QuotesStopAt80CharactersWithoutSplittingAnEscape) {
    const std::string k76(76, 'k');
    const struct {
        std::string text;
        std::string quoted;
    } cases[] = {
        {k76 + "kkkk", k76 + "kkkk"},
        {k76 + "kkkkk", std::string(77, 'k') + "..."},
        {k76 + "\x01kkkk", k76 + "..."},
        {"kkk" + k76.substr(6) + "\x01kkkk", "kkk" + k76.substr(6) + "\\x01..."},
        {std::string(1000000, '\0'), std::string(76 / 4, '*') + "..."},  // * is "\x00"
    };
    // Taken by value, because the loop below rewrites `quoted`, turning each '*' into the four
    // characters of an escaped NUL.
    for (auto c : cases) {
        for (size_t at; (at = c.quoted.find('*')) != std::string::npos;)
            c.quoted.replace(at, 1, "\\x00");
        // On failure only the size is printed, as one of the texts is a million bytes long.
        EXPECT_EQ(quoteScriptText(c.text, 80), c.quoted) << c.text.size();
    }
    // An unknown event's name is quoted shorter still: the message stays one short line.
    std::vector<ScriptEvent> events;
    std::string error;
    EXPECT_EQ(parseScript("3 " + std::string(100000, 'z') + "\n", "s", events, error), 0);
    // Two limits show here: the name is cut to 32 characters (29 and the dots), the line to 80 ("3
    // ", 75 letters and the dots).
    EXPECT_EQ(error, "s:1: unknown event '" + std::string(29, 'z') + "...': 3 " +
                         std::string(75, 'z') + "...");
}

TEST_F(HeadlessTest, PlatformOptionsAreStrippedAndTheRestKeptInOrder) {
    std::vector<std::string> left;
    // The platform's options are mixed in among the others, one even between -res and its value.
    // --frames and --shots-every must take their values out with them, while single-dash options
    // pass through unjudged.
    ASSERT_EQ(start({"-res", "--headless", "800x600", "--frames", "3", "-tex", "--shots-every", "2",
                     "a.dat"},
                    &left),
              1);
    EXPECT_EQ(left, (std::vector<std::string>{"orvan", "-res", "800x600", "-tex", "a.dat"}));
    EXPECT_TRUE(platformIsHeadless());
    EXPECT_TRUE(platformHasScriptOrFrames());
}

TEST_F(HeadlessTest, BadPlatformOptionsStopTheStart) {
    const std::string malformed = writeTemp("bad.script", "1 keydown 32\n2 keydwn 32\n");
    // A null message marks the case whose text holds the temporary path, known only at run time;
    // it is put together in the loop.
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"--headless", "--fast"},
         "orvan: unknown option --fast (orvan --help lists the options)\n"},
        {{"--headless", "--frames"}, "orvan: --frames needs a value\n"},
        {{"--headless", "--frames", "0"}, "orvan: --frames needs a count of 1 or more, not '0'\n"},
        {{"--headless", "--frames", "12x"},
         "orvan: --frames needs a count of 1 or more, not '12x'\n"},
        {{"--headless", "--shots-every", "-3"},
         "orvan: --shots-every needs a count of 1 or more, not '-3'\n"},
        {{"--headless", "--script", malformed}, nullptr},  // names the line, checked below
    };
    for (const auto& c : cases) {
        // A capture lasts until GetCapturedStderr, and gtest allows one at a time, so each case
        // opens and closes its own.
        testing::internal::CaptureStderr();
        EXPECT_EQ(start(c.args), 0);
        const std::string err = testing::internal::GetCapturedStderr();
        if (c.message) {
            EXPECT_EQ(err, c.message);
        } else {
            EXPECT_EQ(err, "orvan: " + malformed + ":2: unknown event 'keydwn': 2 keydwn 32\n");
        }
    }
    testing::internal::CaptureStderr();
    EXPECT_EQ(start({"--headless", "--script", "/nonexistent/run.script"}), 0);
    // Only the beginning of the message is checked; what follows the path is left open.
    EXPECT_NE(testing::internal::GetCapturedStderr().find(
                  "orvan: cannot read the script /nonexistent/run.script"),
              std::string::npos);
}

TEST_F(HeadlessTest, WithoutScriptOrFramesTheRunHasNoEndOfItsOwn) {
    ASSERT_EQ(start({"--headless"}), 1);
    EXPECT_FALSE(platformHasScriptOrFrames());
}

TEST_F(HeadlessTest, PresentsAdvanceTheVirtualClockBy16ms) {
    ASSERT_EQ(start({"--headless"}), 1);
    openWindowAndSurface();
    const uint32_t before = clockMillis();
    for (int i = 0; i < 3; ++i) rasPresent(1);
    // Three presents of 16 ms each.
    EXPECT_EQ(clockMillis() - before, 48u);
    clockSet(1000);
    EXPECT_EQ(clockMillis(), 1000u);
}

// A recording's clock values replace the 16 ms steps from their frame on; frames after
// the last one step on from it.
TEST_F(HeadlessTest, ClockEventsSetTheClockAtTheirFrame) {
    const std::string path = writeTemp("clock.script",
                                       "0 clock 5000\n"
                                       "1 clock 5040\n"
                                       "2 clock 5041\n"
                                       "4 clock 100\n"
                                       "9 close\n");
    ASSERT_EQ(start({"--headless", "--script", path}), 1);
    openWindowAndSurface();
    // An event at frame 0 has taken effect before the first present.
    EXPECT_EQ(clockMillis(), 5000u);
    // One value for each present: frames 1 and 2 have their own events, frame 3 has none and steps
    // from 5041 to 5057, frame 4 sets the clock back to 100, and frame 5 steps on to 116. Five
    // presents stop short of the close at frame 9, so the queue must be empty.
    const uint32_t expected[] = {5040, 5041, 5057, 100, 116};
    for (uint32_t millis : expected) {
        rasPresent(0);
        EXPECT_EQ(clockMillis(), millis);
    }
    ASSERT_TRUE(drain().empty());  // clock events are no messages
}

TEST_F(HeadlessTest, FramesOptionPostsCloseAfterNFrames) {
    ASSERT_EQ(start({"--headless", "--frames", "3"}), 1);
    WindowHandle window = openWindowAndSurface();
    rasPresent(0);
    rasPresent(0);
    // Two presents are one short of the count, so a close here would have come too early.
    EXPECT_TRUE(drain().empty());
    rasPresent(0);
    std::vector<Message> queued = drain();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].message, static_cast<unsigned>(MSG_CLOSE));
    EXPECT_EQ(queued[0].window, window);
    rasPresent(0);
    EXPECT_TRUE(drain().empty());  // only once
}

TEST_F(HeadlessTest, ScriptEventsArriveAtTheirFrame) {
    const std::string path = writeTemp("ok.script",
                                       "0 keydown 27\n"
                                       "2 mousemove 700 500\n"
                                       "2 lbuttondown 10 20\n"
                                       "3 close\n");
    ASSERT_EQ(start({"--headless", "--script", path}), 1);
    WindowHandle window = openWindowAndSurface();
    std::vector<Message> queued = drain();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].message, static_cast<unsigned>(MSG_KEYDOWN));
    EXPECT_EQ(queued[0].wParam, static_cast<WPARAM>(VK_ESCAPE));
    EXPECT_EQ(queued[0].window, window);

    // Set before frame 2, so that the move to 700, 500 is held inside. The limits 640 and 480 are
    // themselves outside, which makes 639 and 479 the last positions.
    clipCursor(0, 0, 640, 480);
    rasPresent(0);
    EXPECT_TRUE(drain().empty());
    rasPresent(0);
    queued = drain();
    // Two script lines give three messages, since a cursor message comes ahead of the move. The
    // button press at another place adds no move of its own.
    ASSERT_EQ(queued.size(), 3u);
    EXPECT_EQ(queued[0].message, static_cast<unsigned>(MSG_SETCURSOR));
    EXPECT_EQ(queued[1].message, static_cast<unsigned>(MSG_MOUSEMOVE));
    EXPECT_EQ(pointParamX(queued[1].lParam), 639);  // kept inside the confinement
    EXPECT_EQ(pointParamY(queued[1].lParam), 479);
    EXPECT_EQ(queued[2].message, static_cast<unsigned>(MSG_LBUTTONDOWN));
    // The press already counts its own button as held.
    EXPECT_EQ(queued[2].wParam & MK_LBUTTON, static_cast<WPARAM>(MK_LBUTTON));
    int x, y;
    // The press also carries the cursor to its own position, away from the confined 639, 479.
    getCursorPos(&x, &y);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 20);
    rasPresent(0);
    queued = drain();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].message, static_cast<unsigned>(MSG_CLOSE));
}

TEST_F(HeadlessTest, FinishedScriptClosesAfter300Frames) {
    const std::string path = writeTemp("short.script", "1 keydown 32\n");
    ASSERT_EQ(start({"--headless", "--script", path}), 1);
    openWindowAndSurface();
    rasPresent(0);
    drain();  // the key arrives: the script is done at frame 1
    testing::internal::CaptureStderr();
    int frames = 1;
    // The bound of 1000 ends the test with a failure, not a hang, should the close not come. The
    // script is done at frame 1 and 300 more frames pass, hence 301.
    while (drain().empty() && frames < 1000) {
        rasPresent(0);
        ++frames;
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "orvan: the script has ended; closing\n");
    EXPECT_EQ(frames, 301);
}

TEST_F(HeadlessTest, ShotsWriteEveryNthFrameAndNamedShots) {
    // Neither folder level exists yet, so writing the first shot has to create both.
    const std::string dir = tempPath("shots/deeper");
    const std::string path = writeTemp("shots.script", "1 shot first\n");
    ASSERT_EQ(start({"--headless", "--shots", dir, "--shots-every", "2", "--script", path}), 1);
    openWindowAndSurface();
    rasSetClipRect(0, 0, 640, 480);
    rasClear(0x000000FF, 0, 0xFFFF);  // red in 0xAABBGGRR
    rasPresent(0);                    // frame 1
    drain();                          // the shot event is delivered after frame 1
    // Cleared again, so the pixels checked below do not depend on what a present leaves in the
    // buffer.
    rasClear(0x000000FF, 0, 0xFFFF);
    rasPresent(0);  // frame 2: named shot and every-2nd frame
    rasPresent(0);  // frame 3: none
    rasPresent(0);  // frame 4
    struct stat info;
    EXPECT_NE(stat((dir + "/frame000001.png").c_str(), &info), 0);
    EXPECT_NE(stat((dir + "/frame000003.png").c_str(), &info), 0);
    EXPECT_EQ(stat((dir + "/frame000004.png").c_str(), &info), 0);
    // Frame 2 is due twice, by number and by name, and must give two files.
    const PngPicture two = readPng(dir + "/frame000002.png");
    EXPECT_EQ(two.width, 640);
    EXPECT_EQ(two.height, 480);
    const PngPicture named = readPng(dir + "/first.png");
    ASSERT_EQ(named.width, 640);
    ASSERT_EQ(named.height, 480);
    EXPECT_EQ(named.rgb8, 1);
    // Full red is 31 in the five-bit channel and widens to 248 | 7 = 255, so the comparison can be
    // exact.
    const std::vector<uint8_t> red = {255, 0, 0};
    for (size_t at = 0; at < named.rgb.size(); at += 3) {
        // ASSERT stops at the first wrong pixel and prints its index; EXPECT could report 307200
        // failures.
        ASSERT_TRUE(std::equal(red.begin(), red.end(), named.rgb.begin() + at)) << at / 3;
    }
    // Compressed: one colour needs a tiny fraction of the 900 KiB of raw pixels.
    EXPECT_EQ(stat((dir + "/first.png").c_str(), &info), 0);
    EXPECT_LT(info.st_size, 8 * 1024);
    // frame000002, first and frame000004.
    EXPECT_EQ(platformShotsWritten(), 3);
    EXPECT_EQ(platformShotFailed(), 0);
}

TEST_F(HeadlessTest, AShotThatCannotBeWrittenIsSaidOnceAndEndsTheShots) {
    const std::string file = writeTemp("not-a-folder", "a file where the shots should go");
    // Without --shots-every, --shots alone asks for a shot from the first frame on.
    ASSERT_EQ(start({"--headless", "--shots", file}), 1);
    openWindowAndSurface();
    testing::internal::CaptureStderr();
    rasPresent(0);
    rasPresent(0);
    // The text is compared whole, so a second complaint from the second present would fail the
    // test.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "orvan: cannot write " + file +
                  "/frame000001.png: Not a directory; no more shots are written\n");
    EXPECT_EQ(platformShotsWritten(), 0);
    EXPECT_EQ(platformShotFailed(), 1);
    // Stopping the platform clears the failure mark, so a later start begins without it. TearDown
    // stops it once more, which must do no harm.
    platformStop();
    EXPECT_EQ(platformShotFailed(), 0);
}

}  // namespace
