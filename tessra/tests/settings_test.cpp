// settings_test.cpp: the board's settings: one rule for every TESSRA_* variable.
#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <thread>

#include "tessra/ras_internal.h"
#include "tessra/ras_settings.h"
#include "tessra/tessra.h"
#include "tessra/tests/tessra_fixture.h"

namespace {

using tessra::SettingRule;

// A word's position is its value: "sse2" reads as 0 and "avx2" as 1.
constexpr const char* kWords[] = {"sse2", "avx2", "avx512"};
// The two numbers are the lowest and highest values accepted, both included. A null word list
// makes the setting a plain number.
constexpr SettingRule kThreads = {"TESSRA_THREADS", 1, 64, nullptr, 0};
constexpr SettingRule kTexMem = {"TESSRA_TEXMEM_KB", 64, 262144, nullptr, 0};
constexpr SettingRule kDither = {"TESSRA_DITHER", 0, 1, nullptr, 0};
// The list names three words but the range ends at 1, so "avx512" is a known word out of range and
// is clamped, while "bogus" is no word at all and gives the fallback.
constexpr SettingRule kSimdOn8 = {"TESSRA_SIMD", 0, 1, kWords, 3};  // a processor with AVX2

struct Case {
    const SettingRule* rule;
    const char* text;  // null: unset
    // Taken when the text is unset, empty or unreadable. A number out of range ignores it: "1000"
    // with fallback 2 gives 64.
    int fallback;
    int value;
    const char* message;  // "" when nothing is said
};

// A number too long for any built-in integer still counts as out of range and takes the upper end.
// Trailing characters spoil the whole text: "4x" gives the fallback 2, not 4.
const Case kCases[] = {
    {&kThreads, nullptr, 2, 2, ""},
    {&kThreads, "", 2, 2, ""},
    {&kThreads, "7", 2, 7, ""},
    {&kThreads, "64", 2, 64, ""},
    {&kThreads, "1000", 2, 64,
     "tessra: TESSRA_THREADS=1000 is out of its range 1 to 64; taking 64"},
    {&kThreads, "0", 2, 1, "tessra: TESSRA_THREADS=0 is out of its range 1 to 64; taking 1"},
    {&kThreads, "-3", 2, 1, "tessra: TESSRA_THREADS=-3 is out of its range 1 to 64; taking 1"},
    {&kThreads, "99999999999999999999999", 2, 64,
     "tessra: TESSRA_THREADS=99999999999999999999999 is out of its range 1 to 64; taking 64"},
    {&kThreads, "4x", 2, 2, "tessra: TESSRA_THREADS=4x is not a number; taking 2"},
    {&kThreads, "four", 3, 3, "tessra: TESSRA_THREADS=four is not a number; taking 3"},
    {&kTexMem, "63", 4096, 64,
     "tessra: TESSRA_TEXMEM_KB=63 is out of its range 64 to 262144; taking 64"},
    {&kTexMem, "1e3", 4096, 4096, "tessra: TESSRA_TEXMEM_KB=1e3 is not a number; taking 4096"},
    {&kDither, "7", 1, 1, "tessra: TESSRA_DITHER=7 is out of its range 0 to 1; taking 1"},
    {&kDither, "0", 1, 0, ""},
    {&kSimdOn8, "sse2", 1, 0, ""},
    {&kSimdOn8, "avx2", 1, 1, ""},
    {&kSimdOn8, "avx512", 1, 1,
     "tessra: TESSRA_SIMD=avx512 is out of its range sse2 to avx2; taking avx2"},
    {&kSimdOn8, "bogus", 1, 1,
     "tessra: TESSRA_SIMD=bogus is not sse2, avx2 or avx512; taking avx2"},
    // What is quoted: control and other bytes escaped, at most 40 bytes.
    {&kDither, "1\n\x1b[2J\xC3\xA9", 1, 1,
     "tessra: TESSRA_DITHER=1\\x0A\\x1B[2J\\xC3\\xA9 is not a number; taking 1"},
    {&kDither, "0123456789012345678901234567890123456789-and-more", 1, 1,
     "tessra: TESSRA_DITHER=0123456789012345678901234567890123456789... is not a number; "
     "taking 1"},
};

// The text is passed in as an argument, so these rows need neither the environment nor an open
// board.
TEST(Settings, OneRuleForEveryVariable) {
    for (const Case& c : kCases) {
        // A null text must be replaced here, since appending a null pointer to a std::string is
        // undefined.
        SCOPED_TRACE(std::string(c.rule->name) + "=" + (c.text ? c.text : "(unset)"));
        tessra::SettingRead r = tessra::readSetting(*c.rule, c.text, c.fallback);
        EXPECT_EQ(r.value, c.value);
        // Compares characters, not addresses; a null message would not equal "".
        EXPECT_STREQ(r.message, c.message);
    }
}

TEST(Settings, BoardNameCutAtACharacterBoundary) {
    struct NameCase {
        const char* text;
        const char* kept;
        // The expected return value: true when part of the text was left out.
        bool cut;
    } cases[] = {
        {"Zemblar", "Zemblar", false},
        {"abcdefgh", "abcdefg", true},       // eight bytes: the record holds seven and the end
        {"abcdef\xC3\xA9", "abcdef", true},  // a two-byte letter that does not fit is left out
        {"abcde\xC3\xA9", "abcde\xC3\xA9", false},
    };
    for (const NameCase& c : cases) {
        // Left uninitialised, so the comparison below also depends on copyBoardName writing the
        // terminating zero.
        char name[8];
        EXPECT_EQ(tessra::copyBoardName(name, sizeof name, c.text), c.cut) << c.text;
        EXPECT_STREQ(name, c.kept);
    }
}

// The board takes what the rule gives: out of range is clamped, not replaced by the default.
TEST(Settings, BoardTakesTheNearerEnd) {
    tessra_test::ScopedEnv memorySetting("TESSRA_TEXMEM_KB", "63");
    tessra_test::ScopedEnv unitsSetting("TESSRA_TMUS", "3");
    testing::internal::CaptureStderr();
    ASSERT_EQ(rasInit(), 1);
    const std::string said = testing::internal::GetCapturedStderr();
    int32_t units = 0;
    rasQuery(RAS_QUERY_NUM_TMUS, 4, &units);
    EXPECT_EQ(units, 2);
    EXPECT_EQ(rasTextureMemoryLimit(0) + rasMipChainSize(0, 0, 0, RAS_TEXFMT_RGB_565), 65536u);
    rasShutdown();
    EXPECT_EQ(said,
              "tessra: TESSRA_TMUS=3 is out of its range 1 to 2; taking 2\n"
              "tessra: TESSRA_TEXMEM_KB=63 is out of its range 64 to 262144; taking 64\n");
}

// Cores reserved by the caller leave fewer drawing threads, at least one; TESSRA_THREADS
// still says exactly how many.
TEST(Settings, ReservedCoresLeaveTheDefaultOnly) {
    SKIP_WITHOUT_THREADS();
    const int cores = tessra::usableCores().cores;
    struct Case {
        int reserved;
        const char* threads;  // TESSRA_THREADS, or null
        int expected;
    } const cases[] = {
        {0, nullptr, std::min(cores, 64)},
        {1, nullptr, std::clamp(cores - 1, 1, 64)},
        {cores + 5, nullptr, 1},
        {1, "3", 3},
    };
    tessra_test::ScopedEnv threadsSetting("TESSRA_THREADS");
    for (const Case& c : cases) {
        threadsSetting.set(c.threads);
        rasReserveCores(c.reserved);
        ASSERT_EQ(rasInit(), 1);
        EXPECT_EQ(tessra::gBoard.threads, c.expected) << c.reserved;
        rasShutdown();
    }
    rasReserveCores(0);
}

// A control group's cpu.max: the quota over the period, in whole cores rounded up.
TEST(Settings, CpuQuotaCountsWholeCores) {
    const struct {
        const char* text;
        int cores;
    } cases[] = {
        {"max 100000", 0},   {"200000 100000", 2}, {"150000 100000", 2},
        {"50000 100000", 1}, {"800000 100000", 8}, {"", 0},
        {"100000", 0},       {"-1 100000", 0},     {"100000 0", 0},
        {nullptr, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tessra::cpuQuotaCores(c.text), c.cores) << (c.text ? c.text : "null");
}

// The affinity mask (what taskset -c 0-3 sets) bounds the default thread count, which the
// board's thread query reports; TESSRA_THREADS still says exactly how many, and the line
// for --stats says which of the two chose.
TEST(Settings, TheAffinityMaskChoosesTheThreads) {
#if defined(__EMSCRIPTEN__)
    GTEST_SKIP() << "a page has no affinity mask";
#else
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    if (CPU_COUNT(&all) < 4) GTEST_SKIP() << "fewer than 4 cores allowed";
    const int quota = tessra::usableCores().quota;
    if (quota > 0 && quota < 4) GTEST_SKIP() << "a CPU quota below 4 cores";
    cpu_set_t four;
    CPU_ZERO(&four);
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 4; cpu++)
        if (CPU_ISSET(cpu, &all)) {
            CPU_SET(cpu, &four);
            taken++;
        }
    ASSERT_EQ(sched_setaffinity(0, sizeof four, &four), 0);
    tessra_test::ScopedEnv threadsSetting("TESSRA_THREADS", nullptr);
    ASSERT_EQ(rasInit(), 1);
    int32_t threads = 0;
    EXPECT_EQ(rasQuery(RAS_QUERY_THREADS, 4, &threads), 4);
    EXPECT_EQ(threads, 4);
    const std::string said = rasQueryString(RAS_STRING_THREADS);
    EXPECT_EQ(said.find("tessra draws on 4 threads: the affinity mask allows 4 of the machine's "),
              0u)
        << said;
    rasShutdown();

    threadsSetting.set("6");
    ASSERT_EQ(rasInit(), 1);
    EXPECT_EQ(rasQuery(RAS_QUERY_THREADS, 4, &threads), 4);
    EXPECT_EQ(threads, 6);
    EXPECT_STREQ(rasQueryString(RAS_STRING_THREADS), "tessra draws on 6 threads (TESSRA_THREADS)");
    rasShutdown();
    sched_setaffinity(0, sizeof all, &all);
#endif
}

}  // namespace
