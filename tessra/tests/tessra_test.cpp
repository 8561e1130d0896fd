// tessra_test.cpp: the board's library calls, surfaces, state and texture memory.
#include "tessra/tessra.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "tessra/tests/tessra_fixture.h"

namespace {

TEST(Board, QueriesUnitsAndStateSize) {
    ASSERT_EQ(rasInit(), 1);
    EXPECT_EQ(rasSelectBoard(1), 0);
    EXPECT_EQ(rasSelectBoard(0), 1);
    int32_t units = 0;
    EXPECT_EQ(rasQuery(RAS_QUERY_NUM_TMUS, 4, &units), 4);
    EXPECT_EQ(units, 2);
    int32_t size = 0;
    EXPECT_EQ(rasQuery(RAS_QUERY_STATE_SIZE, 4, &size), 4);
    EXPECT_GT(size, 0);
    EXPECT_EQ(rasQuery(RAS_QUERY_NUM_TMUS, 2, &units), 0);
    EXPECT_EQ(rasQuery(99, 4, &units), 0);
    EXPECT_STRNE(rasQueryString(RAS_STRING_HARDWARE), "");
    rasShutdown();
    rasShutdown();
}

TEST(Board, ConfigurationFromEnvironment) {
    tessra_test::ScopedEnv unitsSetting("TESSRA_TMUS", "1");
    tessra_test::ScopedEnv nameSetting("TESSRA_BOARD_NAME", "Zemblar");
    tessra_test::ScopedEnv memorySetting("TESSRA_TEXMEM_KB", "1024");
    ASSERT_EQ(rasInit(), 1);
    int32_t units = 0;
    rasQuery(RAS_QUERY_NUM_TMUS, 4, &units);
    EXPECT_EQ(units, 1);
    EXPECT_STREQ(rasQueryString(RAS_STRING_HARDWARE), "Zemblar");
    EXPECT_EQ(rasTextureMemoryLimit(0) + rasMipChainSize(0, 0, 0, RAS_TEXFMT_RGB_565),
              1024u * 1024u);
    EXPECT_EQ(rasTextureMemoryLimit(1), 0u);  // no unit 1
    rasShutdown();
}

// A process that ends by exit() while the board runs, without rasShutdown, as when a
// library's fatal-error handler ends it: from the thread that draws, or from another one
// while that thread waits. The workers sleep on the pool's condition variable then; the
// exit must not wait for them. Returns the child's exit status, or -1 when it had not
// ended after ten seconds (it is then killed).
int exitStatusOfRunningBoard(bool fromOtherThread) {
    const pid_t child = fork();
    if (child == 0) {
        setenv("TESSRA_THREADS", "3", 1);
        if (!rasInit() || !rasSelectBoard(0)) _exit(10);
        if (!rasOpenSurface(nullptr, RAS_RES_640x480, RAS_REFRESH_NONE, RAS_COLORFMT_ABGR,
                            RAS_ORIGIN_UPPER_LEFT, 3, 1))
            _exit(11);
        rasSetClipRect(0, 0, 640, 480);
        rasClear(0xFF336699u, 0, 0xFFFF);
        rasPresent(0);
        if (fromOtherThread) {
            std::thread([] { std::exit(7); }).join();
            _exit(12);  // not reached: exit does not return
        }
        std::exit(7);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
}

TEST(Board, ExitWithoutShutdownEndsTheProcess) {
    SKIP_WITHOUT_FORK();
    EXPECT_EQ(exitStatusOfRunningBoard(false), 7);
    EXPECT_EQ(exitStatusOfRunningBoard(true), 7);
}

TEST(Surface, ResolutionCodes) {
    int w = 0, h = 0;
    EXPECT_EQ(rasResolutionSize(RAS_RES_512x384, &w, &h), 1);
    EXPECT_EQ(w, 512);
    EXPECT_EQ(h, 384);
    EXPECT_EQ(rasResolutionSize(RAS_RES_1600x1200, &w, &h), 1);
    EXPECT_EQ(w, 1600);
    EXPECT_EQ(rasResolutionSize(5, &w, &h), 0);
}

// Any other size: its own code, which gives the size back; sides out of 1..4095 have none,
// and a number that merely has the sized bit set with other bits is no code.
TEST(Surface, SizedResolutionCodes) {
    const struct {
        int width, height;
    } sizes[] = {{1, 1}, {321, 241}, {1920, 1080}, {3840, 2160}, {4095, 4095}};
    for (const auto& size : sizes) {
        const int code = rasResolutionOfSize(size.width, size.height);
        int w = 0, h = 0;
        EXPECT_EQ(rasResolutionSize(code, &w, &h), 1) << size.width << "x" << size.height;
        EXPECT_EQ(w, size.width);
        EXPECT_EQ(h, size.height);
    }
    EXPECT_EQ(rasResolutionOfSize(0, 480), 0);
    EXPECT_EQ(rasResolutionOfSize(640, 4096), 0);
    EXPECT_EQ(rasResolutionOfSize(-640, 480), 0);
    int w = 0, h = 0;
    EXPECT_EQ(rasResolutionSize(RAS_RES_SIZED, &w, &h), 0);              // no sides
    EXPECT_EQ(rasResolutionSize(RAS_RES_SIZED | 640 << 12, &w, &h), 0);  // no height
    EXPECT_EQ(rasResolutionSize(rasResolutionOfSize(640, 480) | 1 << 25, &w, &h), 0);
    EXPECT_EQ(rasResolutionSize(-1, &w, &h), 0);
}

TEST(Surface, OpenTwiceFailsAndUnknownCodeFails) {
    ASSERT_EQ(rasInit(), 1);
    EXPECT_EQ(rasOpenSurface(nullptr, 99, 0, RAS_COLORFMT_ABGR, 0, 3, 1), 0u);
    RasSurface s = rasOpenSurface(nullptr, RAS_RES_512x384, 0, RAS_COLORFMT_ABGR, 0, 3, 1);
    ASSERT_NE(s, 0u);
    EXPECT_EQ(rasOpenSurface(nullptr, RAS_RES_512x384, 0, RAS_COLORFMT_ABGR, 0, 3, 1), 0u);
    EXPECT_EQ(rasCloseSurface(s), 1);
    s = rasOpenSurface(nullptr, rasResolutionOfSize(321, 241), 0, RAS_COLORFMT_ABGR, 0, 3, 1);
    ASSERT_NE(s, 0u);
    int size[2] = {};
    EXPECT_EQ(rasReadPixels(RAS_BUFFER_BACK, 320, 240, 1, 1, 2, size), 1);
    EXPECT_EQ(rasReadPixels(RAS_BUFFER_BACK, 320, 240, 2, 1, 4, size), 0);
    EXPECT_EQ(rasCloseSurface(s), 1);
    EXPECT_EQ(rasCloseSurface(s), 0);
    rasShutdown();
}

}  // namespace
