// command_line_test.cpp: the platform options that main removes first, then the program's
// own options, their prompts and their information boxes.
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/tests/box_recorder.h"
#include "platform/platform.h"
#include "platform/window.h"

namespace {

// Checks two parsers that read the command line one after the other: the platform's, which takes
// out the double-dash options, and the program's own, which reads single-dash options from what is
// left. The fixture serves the second one: it resets the global settings, answers message boxes
// through a recording hook, steps the parse until it stops asking, and lets the tests read the
// globals and the recorded boxes. The platform tests need no fixture, because parsePlatform
// returns the options, the captured error text and the remaining arguments in one struct. Several
// fixture tests parse more than once without a reset, so globals and boxes carry over from one
// parse to the next unless the test clears them.
class CommandLineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        applyProgramStartDefaults();
        // The value -1 matches no code or size expected below, so a resolution that a test finds
        // here was written by the parse.
        gResolutionCode = gScreenWidth = gScreenHeight = -1;
        gBoxes.clear();
        gAnswer = ID_OK;
        setMessageBoxHook(recordBox);
    }
    // The hook is global, so it is taken out again to keep later tests from recording into gBoxes.
    void TearDown() override { setMessageBoxHook(nullptr); }
    // Runs a whole parse and returns 1 when it ends as done, 0 for any other end, such as a
    // cancelled prompt. The arguments come by value because argv needs writable character pointers
    // that stay valid until the last step.
    static int parse(std::vector<std::string> args) {
        args.insert(args.begin(), "orvan");
        // The pointers are taken only after the program name is inserted, since that insertion can
        // move the strings and leave earlier pointers dangling.
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        // Every box answers at once: the parse asks at most once an argument.
        CommandLineParse parse;
        // The count comes from args, so it leaves out the null that closes argv.
        commandLineBegin(parse, static_cast<int>(args.size()), argv.data());
        CommandLineState state;
        // A step that returns COMMAND_LINE_ASKING has a box open; calling again lets the parse
        // pick up the answer and go on.
        while ((state = commandLineStep(parse)) == COMMAND_LINE_ASKING) {
        }
        return state == COMMAND_LINE_DONE ? 1 : 0;
    }
};

// The flags are compared exactly. A prompt offers Cancel, which ends the program, while the
// information box has only OK, so the parse goes on after it.
constexpr unsigned kPrompt = MB_OKCANCEL | MB_ICONQUESTION;
constexpr unsigned kInformation = MB_OK | MB_ICONINFORMATION;

TEST_F(CommandLineTest, NoArgumentsKeepTheDefaults) {
    EXPECT_EQ(parse({}), 1);
    EXPECT_EQ(gExplicitResolution, 0);
    EXPECT_EQ(gRefreshCode, RAS_REFRESH_NONE);
    EXPECT_EQ(gCapturesRequested, 0);
    EXPECT_STREQ(gTexturePath, "data\\tex.dat");
    EXPECT_STREQ(gBackgroundPath, "data\\bg.dat");
    EXPECT_TRUE(gBoxes.empty());
}

TEST_F(CommandLineTest, OptionWithoutValueAsksAndCancelEndsTheProgram) {
    const struct {
        const char* option;
        const char* text;
    } cases[] = {
        {"-res", "resolution not specified"},
        {"-ref", "refresh rate not specified"},
        {"-screencapture", "number of screen captures not specified (won't capture any screens)"},
        {"-tex", "texture not specified"},
        {"-bg", "background not specified"},
    };
    for (const auto& c : cases) {
        for (int answer : {ID_OK, ID_CANCEL}) {
            // The framework calls SetUp once per test, so each pass repeats it to empty gBoxes for
            // the count of one. It also puts gAnswer back to ID_OK, so the answer has to be set
            // after it.
            SetUp();
            gAnswer = answer;
            EXPECT_EQ(parse({c.option}), answer == ID_OK ? 1 : 0) << c.option;
            ASSERT_EQ(gBoxes.size(), 1u) << c.option;
            EXPECT_EQ(gBoxes[0].text, c.text);
            EXPECT_EQ(gBoxes[0].caption, "Orvan");
            EXPECT_EQ(gBoxes[0].flags, kPrompt);
        }
    }
}

TEST_F(CommandLineTest, CancelStopsAtThePromptAndOkGoesOn) {
    gAnswer = ID_CANCEL;
    EXPECT_EQ(parse({"-screencapture", "3", "-tex"}), 0);
    // Options take effect as they are read: the 3 is stored before -tex prompts, and cancelling
    // does not undo it.
    EXPECT_EQ(gCapturesRequested, 3);
    gAnswer = ID_OK;
    EXPECT_EQ(parse({"-screencapture", "3", "-tex"}), 1);
    // OK at the prompt leaves the setting as it was, here the default path.
    EXPECT_STREQ(gTexturePath, "data\\tex.dat");
}

TEST_F(CommandLineTest, EveryResolutionAndRefreshString) {
    // The codes must be spelled out because they have gaps: 800x600 is 8, but the next size up,
    // 1024x768, is 12.
    const struct {
        const char* text;
        int code, width, height;
    } modes[] = {
        {"1600x1200", 14, 1600, 1200}, {"1280x1024", 13, 1280, 1024}, {"1024x768", 12, 1024, 768},
        {"800x600", 8, 800, 600},      {"640x480", 7, 640, 480},      {"512x384", 3, 512, 384},
    };
    for (const auto& m : modes) {
        EXPECT_EQ(parse({"-res", m.text}), 1);
        EXPECT_EQ(gExplicitResolution, 1);
        EXPECT_EQ(gResolutionCode, m.code);
        EXPECT_EQ(gScreenWidth, m.width);
        EXPECT_EQ(gScreenHeight, m.height);
    }
    // The position in this list is the expected code, so the order matters and is not by rate:
    // "100" is 6, "85" is 7 and "120" is 8.
    const char* rates[] = {"60", "70", "72", "75", "80", "90", "100", "85", "120"};
    for (int code = 0; code < 9; ++code) {
        EXPECT_EQ(parse({"-ref", rates[code]}), 1);
        EXPECT_EQ(gRefreshCode, code) << rates[code];
    }
    EXPECT_TRUE(gBoxes.empty());
}

TEST_F(CommandLineTest, OptionNamesIgnoreCaseValuesDoNot) {
    EXPECT_EQ(parse({"-RES", "800x600", "-Ref", "75", "-TeX", "a.dat", "-BG", "b.dat",
                     "-ScreenCapture", "2"}),
              1);
    EXPECT_EQ(gExplicitResolution, 1);
    EXPECT_EQ(gResolutionCode, 8);
    EXPECT_EQ(gRefreshCode, 3);
    EXPECT_STREQ(gTexturePath, "a.dat");
    EXPECT_STREQ(gBackgroundPath, "b.dat");
    EXPECT_EQ(gCapturesRequested, 2);
    EXPECT_TRUE(gBoxes.empty());

    EXPECT_EQ(parse({"-res", "800X600"}), 1);
    // The parse above left this flag at 1, so the 0 shows that a refused value does not keep an
    // earlier choice alive.
    EXPECT_EQ(gExplicitResolution, 0);
    ASSERT_EQ(gBoxes.size(), 1u);
    EXPECT_EQ(gBoxes[0].text,
              "800X600 is not a cool resolution.  I'll pick the highest resolution!");
    EXPECT_EQ(gBoxes[0].caption, "Orvan");
    EXPECT_EQ(gBoxes[0].flags, kInformation);
}

TEST_F(CommandLineTest, LastResDecides) {
    // A bad value after a good one in the same parse withdraws the good one, so the flag ends at
    // 0.
    EXPECT_EQ(parse({"-res", "800x600", "-res", "801x600"}), 1);
    EXPECT_EQ(gExplicitResolution, 0);
    EXPECT_EQ(gBoxes.size(), 1u);
    gBoxes.clear();
    // In the reverse order the valid size wins, but the box for "bogus" has already been shown,
    // hence one box.
    EXPECT_EQ(parse({"-res", "bogus", "-res", "640x480"}), 1);
    EXPECT_EQ(gExplicitResolution, 1);
    EXPECT_EQ(gResolutionCode, 7);
    EXPECT_EQ(gBoxes.size(), 1u);
}

TEST_F(CommandLineTest, UnknownRefreshRateBecomes60Hz) {
    EXPECT_EQ(parse({"-ref", "61"}), 1);
    // Code 0 is the one that "60" gives, so the fallback equals asking for 60 outright.
    EXPECT_EQ(gRefreshCode, 0);
    ASSERT_EQ(gBoxes.size(), 1u);
    EXPECT_EQ(gBoxes[0].text, "61 is not a cool refresh rate.  I'll make it 60Hz!");
    EXPECT_EQ(gBoxes[0].flags, kInformation);
}

TEST_F(CommandLineTest, StrayArgumentsAreSkippedSilently) {
    // "800x600" and "75" count for nothing without their option in front. "-unknown" is skipped
    // alone: had it taken a value, it would have swallowed -ref and no box would appear.
    EXPECT_EQ(parse({"hello", "800x600", "-tex", "a.dat", "75", "-unknown", "-ref"}), 1);
    EXPECT_EQ(gExplicitResolution, 0);
    EXPECT_EQ(gRefreshCode, RAS_REFRESH_NONE);
    EXPECT_STREQ(gTexturePath, "a.dat");
    ASSERT_EQ(gBoxes.size(), 1u);  // only the trailing -ref asks
    EXPECT_EQ(gBoxes[0].text, "refresh rate not specified");
}

TEST_F(CommandLineTest, AnOptionTakesTheNextArgumentAsItsValue) {
    // -res consumes "-ref" as its value, which leaves "60" as a stray argument, so the refresh
    // rate stays unset.
    EXPECT_EQ(parse({"-res", "-ref", "60"}), 1);
    EXPECT_EQ(gExplicitResolution, 0);  // "-ref" is no resolution
    EXPECT_EQ(gRefreshCode, RAS_REFRESH_NONE);
    ASSERT_EQ(gBoxes.size(), 1u);
    EXPECT_EQ(gBoxes[0].text, "-ref is not a cool resolution.  I'll pick the highest resolution!");
}

TEST_F(CommandLineTest, CaptureCountIsItsLeadingDigitsAndNeverNegative) {
    // Reading stops at the first character that is not a digit, so "12abc" gives 12, while a sign
    // or a space in front gives 0. A number too large for an int is held at INT_MAX.
    const struct {
        const char* value;
        int count;
    } cases[] = {
        {"3", 3},  {"12abc", 12}, {"abc", 0}, {"", 0},
        {"-3", 0}, {"+3", 0},     {" 3", 0},  {"99999999999", INT_MAX},
    };
    for (const auto& c : cases) {
        // 77 is none of the expected counts, so a result of 0 must have been stored by the parse
        // and not left over.
        gCapturesRequested = 77;
        EXPECT_EQ(parse({"-screencapture", c.value}), 1);
        EXPECT_EQ(gCapturesRequested, c.count) << "'" << c.value << "'";
    }
    // An empty string is still a value and gives 0 silently; only a missing argument brings up the
    // prompt.
    EXPECT_TRUE(gBoxes.empty());
}

TEST_F(CommandLineTest, PathsOfAtMost63CharactersAreTakenLongerOnesRefused) {
    // 63 and 64 characters are the two sides of the limit.
    const std::string fits(63, 'a');
    const std::string tooLong(64, 'b');
    EXPECT_EQ(parse({"-tex", fits, "-bg", fits}), 1);
    EXPECT_EQ(std::string(gTexturePath), fits);
    EXPECT_EQ(std::string(gBackgroundPath), fits);
    EXPECT_TRUE(gBoxes.empty());

    // The accepted paths are still in the globals, so the defaults must return before a refused
    // path can be seen to leave them in place.
    applyProgramStartDefaults();
    // The second path has 128 characters. A refusal does not stop the parse, so both boxes appear,
    // in argument order.
    EXPECT_EQ(parse({"-tex", tooLong, "-bg", tooLong + tooLong}), 1);
    EXPECT_STREQ(gTexturePath, "data\\tex.dat");
    EXPECT_STREQ(gBackgroundPath, "data\\bg.dat");
    ASSERT_EQ(gBoxes.size(), 2u);
    EXPECT_EQ(gBoxes[0].text, "texture path too long (at most 63 characters); using data\\tex.dat");
    EXPECT_EQ(gBoxes[1].text,
              "background path too long (at most 63 characters); using data\\bg.dat");
    EXPECT_EQ(gBoxes[0].flags, kInformation);
}

// ---- Platform options: what main removes before the program's own parser runs ----------

struct Parsed {
    // 1 when the options were accepted, 0 when one was refused; left stays empty after a refusal.
    int ok;
    std::string err;
    PlatformOptions options;        // its texts are copied into script and shots
    std::string script, shots;      // "(none)" when not given
    std::vector<std::string> left;  // what the program's parser then sees
};

// Building a std::string from a null pointer is undefined, so null becomes a marker. Expected and
// actual values both pass through here, which compares them by content and lets the tables write
// nullptr for "not given".
std::string text(const char* value) {
    return value ? value : "(none)";
}

// Runs the platform parser on a fresh argument list. The parser shrinks argc and argv in place,
// and its error text is caught from standard error, so the tests can check what was taken, what
// was left and what was said.
Parsed parsePlatform(std::vector<std::string> args) {
    args.insert(args.begin(), "orvan");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int argc = static_cast<int>(args.size());
    Parsed parsed{};
    testing::internal::CaptureStderr();
    parsed.ok = platformParseOptions(&argc, argv.data(), &parsed.options);
    parsed.err = testing::internal::GetCapturedStderr();
    if (parsed.ok) {
        // The shortened list must still end in null: for "--headless --frames 7" argc falls from 4
        // to 1 and argv[1] has to be null.
        EXPECT_EQ(argv[argc], nullptr);
        for (int i = 0; i < argc; ++i) parsed.left.push_back(argv[i]);
    }
    // The argument strings end with this function, so the texts are copied now, and the tests
    // compare the copies instead of the pointers in options.
    parsed.script = text(parsed.options.scriptPath);
    parsed.shots = text(parsed.options.shotsDir);
    return parsed;
}

TEST(PlatformOptionsTest, BothSpellingsOfAValueAndTheEndOfTheOptions) {
    using Args = std::vector<std::string>;
    const struct {
        Args args;
        int headless, frames, shotsEvery, help, version;
        const char* script;
        const char* shots;
        // Includes the program name in front. Removing an option closes the gap it leaves: "-tex
        // --frames=2 a.dat" becomes "-tex a.dat", so -tex still finds its value next to it.
        Args left;
    } cases[] = {
        {{}, 0, 0, 0, 0, 0, nullptr, nullptr, {"orvan"}},
        {{"--headless", "--frames", "7"}, 1, 7, 0, 0, 0, nullptr, nullptr, {"orvan"}},
        {{"--frames=7", "--shots-every=3"}, 0, 7, 3, 0, 0, nullptr, nullptr, {"orvan"}},
        {{"--script=a b.txt", "--shots", "out=1"}, 0, 0, 0, 0, 0, "a b.txt", "out=1", {"orvan"}},
        // The value is everything after the first '='.
        {{"--shots==x="}, 0, 0, 0, 0, 0, nullptr, "=x=", {"orvan"}},
        // The program's options pass through in order, with their values.
        {{"-res", "800x600", "--headless", "-tex", "--frames=2", "a.dat"},
         1,
         2,
         0,
         0,
         0,
         nullptr,
         nullptr,
         {"orvan", "-res", "800x600", "-tex", "a.dat"}},
        // "--" ends the platform options and is removed; what follows is the program's.
        {{"--headless", "--", "--frames", "3", "--help", "--"},
         1,
         0,
         0,
         0,
         0,
         nullptr,
         nullptr,
         {"orvan", "--frames", "3", "--help", "--"}},
        {{"--help"}, 0, 0, 0, 1, 0, nullptr, nullptr, {"orvan"}},
        {{"-res", "640x480", "--version", "--help"},
         0,
         0,
         0,
         1,
         1,
         nullptr,
         nullptr,
         {"orvan", "-res", "640x480"}},
        // Single-dash words are the program's own grammar, -h and -help included.
        {{"-h", "-help", "-version", "-"},
         0,
         0,
         0,
         0,
         0,
         nullptr,
         nullptr,
         {"orvan", "-h", "-help", "-version", "-"}},
        // A value is the next argument whatever it looks like.
        {{"--script", "--headless"}, 0, 0, 0, 0, 0, "--headless", nullptr, {"orvan"}},
    };
    for (const auto& c : cases) {
        const Parsed p = parsePlatform(c.args);
        const std::string where = testing::PrintToString(c.args);
        // Stops at a refusal, because the remaining list would be empty and the checks below would
        // only add noise.
        ASSERT_EQ(p.ok, 1) << where << ": " << p.err;
        EXPECT_EQ(p.err, "") << where;
        EXPECT_EQ(p.options.headless, c.headless) << where;
        EXPECT_EQ(p.options.frames, c.frames) << where;
        EXPECT_EQ(p.options.shotsEvery, c.shotsEvery) << where;
        EXPECT_EQ(p.options.help, c.help) << where;
        EXPECT_EQ(p.options.version, c.version) << where;
        EXPECT_EQ(p.script, text(c.script)) << where;
        EXPECT_EQ(p.shots, text(c.shots)) << where;
        EXPECT_EQ(p.left, c.left) << where;
    }
}

// --size takes WxH inside 320x240..3840x2160; --native asks for the display's size; the
// last of the two counts. Anything else is refused with the form and the range.
TEST(PlatformOptionsTest, SizeIsWidthByHeightInItsRangeAndTheLastOfSizeAndNativeCounts) {
    const struct {
        std::vector<std::string> args;
        // Width and height are 0 whenever native is 1: a later --native clears an earlier size,
        // and a later --size clears native.
        int width, height, native;
    } sizes[] = {
        {{"--size", "1920x1080"}, 1920, 1080, 0},
        {{"--size=320x240"}, 320, 240, 0},
        {{"--size", "3840x2160"}, 3840, 2160, 0},
        {{"--size", "1366x768"}, 1366, 768, 0},
        {{"--native"}, 0, 0, 1},
        {{"--native", "--size", "800x600"}, 800, 600, 0},
        {{"--size", "800x600", "--native"}, 0, 0, 1},
    };
    for (const auto& c : sizes) {
        const Parsed p = parsePlatform(c.args);
        const std::string where = testing::PrintToString(c.args);
        ASSERT_EQ(p.ok, 1) << where << ": " << p.err;
        EXPECT_EQ(p.options.width, c.width) << where;
        EXPECT_EQ(p.options.height, c.height) << where;
        EXPECT_EQ(p.options.native, c.native) << where;
    }
    // The first four miss one bound by a single pixel. The others break the form: a missing half,
    // a capital X, trailing text, a leading space or sign, a number too large, or a wrong
    // separator.
    for (const char* bad : {"319x240", "320x239", "3841x2160", "3840x2161", "1920", "1920x",
                            "x1080", "1920X1080", "1920x1080x", " 1920x1080", "+1920x1080",
                            "1920x-1080", "99999999999x1080", "1920,1080", "wide"}) {
        const Parsed p = parsePlatform({"--size", bad});
        EXPECT_EQ(p.ok, 0) << bad;
        // The refused text is quoted unchanged, including a leading space.
        EXPECT_EQ(p.err, std::string("orvan: --size is WIDTHxHEIGHT from 320x240 to 3840x2160, "
                                     "not '") +
                             bad + "'\n");
    }
    EXPECT_EQ(parsePlatform({"--native=1"}).err, "orvan: --native takes no value\n");
}

TEST(PlatformOptionsTest, AWrongOptionIsNamedOnStandardError) {
    // Option names are case-sensitive and are reported without their "=value" part. An empty value
    // counts as missing, and a count too large for the range is refused, whereas the program's own
    // -screencapture accepts both.
    const struct {
        std::vector<std::string> args;
        const char* err;
    } cases[] = {
        {{"--fast"}, "orvan: unknown option --fast (orvan --help lists the options)\n"},
        {{"--fast=1"}, "orvan: unknown option --fast (orvan --help lists the options)\n"},
        {{"--Headless"}, "orvan: unknown option --Headless (orvan --help lists the options)\n"},
        {{"--h"}, "orvan: unknown option --h (orvan --help lists the options)\n"},
        {{"--headless=1"}, "orvan: --headless takes no value\n"},
        {{"--help="}, "orvan: --help takes no value\n"},
        {{"--frames"}, "orvan: --frames needs a value\n"},
        {{"--frames="}, "orvan: --frames needs a value\n"},
        {{"--script", ""}, "orvan: --script needs a value\n"},
        {{"--shots="}, "orvan: --shots needs a value\n"},
        {{"--frames=0"}, "orvan: --frames needs a count of 1 or more, not '0'\n"},
        {{"--frames", "3x"}, "orvan: --frames needs a count of 1 or more, not '3x'\n"},
        {{"--shots-every=-2"}, "orvan: --shots-every needs a count of 1 or more, not '-2'\n"},
        {{"--frames", "99999999999"},
         "orvan: --frames needs a count of 1 or more, not '99999999999'\n"},
        // The first wrong option stops the parse, before a later --help.
        {{"--bogus", "--help"}, "orvan: unknown option --bogus (orvan --help lists the options)\n"},
    };
    for (const auto& c : cases) {
        const Parsed p = parsePlatform(c.args);
        EXPECT_EQ(p.ok, 0) << testing::PrintToString(c.args);
        // Comparing the whole captured text also proves that nothing else is printed, so "--bogus
        // --help" yields a single message.
        EXPECT_EQ(p.err, c.err) << testing::PrintToString(c.args);
    }
}

}  // namespace
