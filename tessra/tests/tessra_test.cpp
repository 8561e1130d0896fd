// tessra_test.cpp: the board's library calls, surfaces, state and texture memory.
#include "tessra/tessra.h"

#include <gtest/gtest.h>

#include <cstdlib>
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
    setenv("TESSRA_TMUS", "1", 1);
    setenv("TESSRA_BOARD_NAME", "Zemblar", 1);
    setenv("TESSRA_TEXMEM_KB", "1024", 1);
    ASSERT_EQ(rasInit(), 1);
    int32_t units = 0;
    rasQuery(RAS_QUERY_NUM_TMUS, 4, &units);
    EXPECT_EQ(units, 1);
    EXPECT_STREQ(rasQueryString(RAS_STRING_HARDWARE), "Zemblar");
    EXPECT_EQ(rasTextureMemoryLimit(0) + rasMipChainSize(0, 0, 0, RAS_TEXFMT_RGB_565),
              1024u * 1024u);
    EXPECT_EQ(rasTextureMemoryLimit(1), 0u);  // no unit 1
    rasShutdown();
    unsetenv("TESSRA_TMUS");
    unsetenv("TESSRA_BOARD_NAME");
    unsetenv("TESSRA_TEXMEM_KB");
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

TEST(Surface, OpenTwiceFailsAndUnknownCodeFails) {
    ASSERT_EQ(rasInit(), 1);
    EXPECT_EQ(rasOpenSurface(nullptr, 99, 0, RAS_COLORFMT_ABGR, 0, 3, 1), 0u);
    RasSurface s = rasOpenSurface(nullptr, RAS_RES_512x384, 0, RAS_COLORFMT_ABGR, 0, 3, 1);
    ASSERT_NE(s, 0u);
    EXPECT_EQ(rasOpenSurface(nullptr, RAS_RES_512x384, 0, RAS_COLORFMT_ABGR, 0, 3, 1), 0u);
    EXPECT_EQ(rasCloseSurface(s), 1);
    EXPECT_EQ(rasCloseSurface(s), 0);
    rasShutdown();
}

}  // namespace
