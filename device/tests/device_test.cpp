// device_test.cpp: the display-device layer against a recording rasteriser.
#include "device/device.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/settings.h"
#include "device/tests/recording_board.h"
#include "texture/texture_cache.h"

namespace {

using Calls = std::vector<std::string>;

// Drives the device layer through its public functions and checks two things: the text lines the
// recording board keeps of each rasteriser call, and the globals the layer leaves behind. A test
// first sets the fields of gBoard, then calls deviceInit, which must come before opening a surface
// or deviceSetup because it sets the unit count and colour-buffer count they read. Failures come
// either from the board's configured answers or from ORVAN_FAULT. gBoard, the state buffer and the
// cache table are shared by all tests, so the fixture renews the board before each test and shuts
// the device down after it.
class DeviceTest : public ::testing::Test {
  protected:
    void SetUp() override { gBoard = RecordingBoard{}; }
    void TearDown() override {
        // The state buffer and caches are globals that outlive the fixture. If they were left, the
        // test of an unreported state size would find them non-null, since deviceSetup returns
        // there before touching them.
        deviceShutdown();
        // The environment belongs to the whole process, so a fault left set would reach the next
        // test.
        unsetenv("ORVAN_FAULT");
    }
    // Calls recorded after the first one that starts with `from`.
    static Calls callsFrom(const std::string& from) {
        Calls out;
        bool on = false;
        for (const std::string& c : gBoard.calls) {
            // The switch is set before the push, so the matching call itself is part of the
            // result; without a match the list is empty.
            if (!on && c.rfind(from, 0) == 0) on = true;
            if (on) out.push_back(c);
        }
        return out;
    }
    static Calls opens() {
        Calls out;
        for (const std::string& c : gBoard.calls) {
            if (c.rfind("open", 0) == 0) out.push_back(c);
        }
        return out;
    }
};

TEST_F(DeviceTest, InitCountsUnitsAndChoosesColourBuffersByExactName) {
    // "Zemblar" comes first so that the second case also proves deviceInit goes back to 3 buffers
    // instead of keeping the 2 of the run before.
    const struct {
        const char* name;
        int buffers;
    } cases[] = {{"Zemblar", 2}, {"zemblar", 3}, {"Zemblar ", 3}, {"Tessra", 3}};
    for (const auto& c : cases) {
        gBoard = RecordingBoard{};
        gBoard.name = c.name;
        gBoard.units = 1;
        ASSERT_EQ(deviceInit(), 1);
        EXPECT_EQ(getColorBufferCount(), c.buffers) << c.name;
        EXPECT_EQ(getNumTmus(), 1);
        EXPECT_EQ(gBoard.calls, (Calls{"init", "select 0", "query 1 4", "string 1"}));
    }
}

TEST_F(DeviceTest, InitFailsAndShutsDownWhenTheUnitQueryIsNotFourBytes) {
    // With 2 bytes on a little-endian machine the low half of the count still arrives and reads as
    // 2 units, so only the returned length can make deviceInit refuse.
    for (int bytes : {0, 2}) {
        gBoard = RecordingBoard{};
        gBoard.unitQueryBytes = bytes;
        EXPECT_EQ(deviceInit(), 0);
        EXPECT_EQ(gBoard.calls.back(), "shutdown");
    }
    gBoard = RecordingBoard{};
    gBoard.units = 0;  // a board without texture units cannot draw anything
    EXPECT_EQ(deviceInit(), 0);
    EXPECT_EQ(gBoard.calls.back(), "shutdown");
}

TEST_F(DeviceTest, BoardWithMoreThanTwoUnitsIsServedAsTwoUnits) {
    gBoard.units = 4;
    ASSERT_EQ(deviceInit(), 1);
    EXPECT_EQ(getNumTmus(), 2);
    // gTextureCaches has two entries, so a count of 4 passed on unchecked would ask for slots that
    // do not exist.
    ASSERT_EQ(deviceSetup(), 1);
    EXPECT_NE(gTextureCaches[0], nullptr);
    EXPECT_NE(gTextureCaches[1], nullptr);
    EXPECT_EQ(gTextureCaches[1]->unit, 1);
}

TEST_F(DeviceTest, OpenSurfaceTriesConfiguredBuffersThenTwo) {
    gBoard.name = "Zemblar";
    ASSERT_EQ(deviceInit(), 1);
    gBoard.calls.clear();
    // No pair is set to open, so both attempts fail. The configured count is already 2 here, which
    // makes the retry repeat the same request.
    EXPECT_EQ(openSurface(nullptr, RAS_RES_800x600, 3), 0u);
    // ABGR (1), upper-left origin (0), one depth buffer.
    EXPECT_EQ(opens(), (Calls{"open 8 3 1 0 2 1", "open 8 3 1 0 2 1"}));

    gBoard = RecordingBoard{};
    gBoard.opens = {{RAS_RES_800x600, 2}};
    ASSERT_EQ(deviceInit(), 1);
    // Three buffers are refused and two accepted; the handle is the board's 0x1000 plus the
    // resolution code 8, that is 0x1008.
    EXPECT_EQ(openSurface(nullptr, RAS_RES_800x600, 255), 0x1000u + RAS_RES_800x600);
    EXPECT_EQ(opens(), (Calls{"open 8 255 1 0 3 1", "open 8 255 1 0 2 1"}));
}

TEST_F(DeviceTest, AutomaticModeTriesEachCandidateWithThreeThenTwoBuffers) {
    // Only the very last combination opens, which forces the search through all three modes, each
    // with 3 and then 2 buffers.
    gBoard.opens = {{RAS_RES_640x480, 2}};
    ASSERT_EQ(deviceInit(), 1);
    int resolution = -1, width = -1, height = -1;
    EXPECT_NE(openSurfaceAuto(nullptr, 255, RAS_COLORFMT_ABGR, RAS_ORIGIN_UPPER_LEFT, &resolution,
                              &width, &height),
              0u);
    EXPECT_EQ(opens(), (Calls{"open 12 255 1 0 3 1", "open 12 255 1 0 2 1", "open 8 255 1 0 3 1",
                              "open 8 255 1 0 2 1", "open 7 255 1 0 3 1", "open 7 255 1 0 2 1"}));
    EXPECT_EQ(resolution, RAS_RES_640x480);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
}

TEST_F(DeviceTest, OneUnitBoardNeverTries1024x768) {
    gBoard.units = 1;
    // 1024x768 would open if asked for, so its absence from the calls shows that the search starts
    // at the second mode, not that the first one failed.
    gBoard.opens = {{RAS_RES_1024x768, 3}, {RAS_RES_800x600, 3}};
    ASSERT_EQ(deviceInit(), 1);
    int resolution = 0, width = 0, height = 0;
    EXPECT_NE(openSurfaceAuto(nullptr, 0, RAS_COLORFMT_ABGR, RAS_ORIGIN_UPPER_LEFT, &resolution,
                              &width, &height),
              0u);
    EXPECT_EQ(opens(), (Calls{"open 8 0 1 0 3 1"}));
    EXPECT_EQ(width, 800);
}

TEST_F(DeviceTest, AutomaticModeFailingEverywhereLeavesTheOutArgumentsAlone) {
    ASSERT_EQ(deviceInit(), 1);
    // Three different values, so that a write to any one of them shows; the out arguments are set
    // only after a surface has opened.
    int resolution = -7, width = -8, height = -9;
    EXPECT_EQ(openSurfaceAuto(nullptr, 255, RAS_COLORFMT_ABGR, RAS_ORIGIN_UPPER_LEFT, &resolution,
                              &width, &height),
              0u);
    EXPECT_EQ(opens().size(), 6u);
    EXPECT_EQ(resolution, -7);
    EXPECT_EQ(width, -8);
    EXPECT_EQ(height, -9);
}

TEST_F(DeviceTest, InjectedSurfaceFaults) {
    gBoard.opens = {{RAS_RES_800x600, 3}, {RAS_RES_800x600, 2}};
    ASSERT_EQ(deviceInit(), 1);
    // This fault hits only requests for 3 buffers, so the retry with 2 reaches the board;
    // "surface" below stops both attempts before the board is called.
    setenv("ORVAN_FAULT", "surface3", 1);
    EXPECT_NE(openSurface(nullptr, RAS_RES_800x600, 255), 0u);  // two buffers still open
    setenv("ORVAN_FAULT", "surface", 1);
    EXPECT_EQ(openSurface(nullptr, RAS_RES_800x600, 255), 0u);
}

TEST_F(DeviceTest, SetupDeclaresTheLayoutAndMakesOneCachePerUnit) {
    ASSERT_EQ(deviceInit(), 1);
    gBoard.calls.clear();
    ASSERT_EQ(deviceSetup(), 1);
    // The state size is asked for first, so a failure there leaves nothing to undo. Each field
    // line holds the field, its byte offset in ScreenVertex and the enable flag: colour at 32 is
    // declared before the texture coordinates at 16, and moving a member changes these numbers.
    EXPECT_EQ(gBoard.calls, (Calls{"query 2 4", "coords 0", "field 0 0 1", "field 1 12 1",
                                   "field 4 32 1", "field 2 16 1", "cache 0", "cache 1"}));
    ASSERT_NE(gStateBuffer, nullptr);
    EXPECT_EQ(gTextureCaches[0]->unit, 0);
    EXPECT_EQ(gTextureCaches[1]->unit, 1);
    saveRenderState();
    restoreRenderState();
    EXPECT_EQ(gBoard.calls.back(), "restore");

    gBoard.calls.clear();
    deviceShutdown();
    EXPECT_EQ(gStateBuffer, nullptr);
    EXPECT_EQ(gTextureCaches[0], nullptr);
    EXPECT_EQ(gTextureCaches[1], nullptr);
    EXPECT_EQ(gBoard.calls, (Calls{"shutdown"}));
    saveRenderState();  // without a buffer nothing is saved
    EXPECT_EQ(gBoard.calls, (Calls{"shutdown"}));
}

TEST_F(DeviceTest, OneUnitBoardGetsOneCache) {
    gBoard.units = 1;
    ASSERT_EQ(deviceInit(), 1);
    ASSERT_EQ(deviceSetup(), 1);
    EXPECT_NE(gTextureCaches[0], nullptr);
    EXPECT_EQ(gTextureCaches[1], nullptr);
}

TEST_F(DeviceTest, SetupFailsWhenTheStateSizeIsNotReported) {
    // The first case gives no answer although the size is good, the second answers in full with
    // size 0; deviceSetup must refuse both before it allocates.
    const struct { int bytes, size; } cases[] = {{0, 256}, {4, 0}};
    for (const auto& c : cases) {
        gBoard = RecordingBoard{};
        gBoard.stateQueryBytes = c.bytes;
        gBoard.stateSize = c.size;
        ASSERT_EQ(deviceInit(), 1);
        EXPECT_EQ(deviceSetup(), 0);
        EXPECT_EQ(gStateBuffer, nullptr);
        EXPECT_EQ(gTextureCaches[0], nullptr);
    }
    gBoard = RecordingBoard{};
    ASSERT_EQ(deviceInit(), 1);
    setenv("ORVAN_FAULT", "device-setup", 1);
    EXPECT_EQ(deviceSetup(), 0);
}

TEST_F(DeviceTest, CacheCreationFailureReleasesEverythingAndShutsDown) {
    ASSERT_EQ(deviceInit(), 1);
    // The fault strikes at unit 0, when the state buffer already exists, so the failure path has
    // something to release.
    setenv("ORVAN_FAULT", "texture-cache", 1);
    gBoard.calls.clear();
    EXPECT_EQ(deviceSetup(), 0);
    EXPECT_EQ(gStateBuffer, nullptr);
    EXPECT_EQ(gTextureCaches[0], nullptr);
    EXPECT_EQ(gTextureCaches[1], nullptr);
    EXPECT_EQ(gBoard.calls.back(), "shutdown");
    // The caller's shutdown finds nothing left and only shuts the library down again.
    gBoard.calls.clear();
    deviceShutdown();
    EXPECT_EQ(gBoard.calls, (Calls{"shutdown"}));
}

TEST_F(DeviceTest, RenderDefaultsInOrderForBothUnits) {
    ASSERT_EQ(deviceInit(), 1);
    // The fractions show that the size is cut off, not rounded: 800.7 gives 800, where rounding
    // would give 801.
    gSurfaceWidth = 800.7f;
    gSurfaceHeight = 600.2f;
    gBoard.calls.clear();
    applyRenderDefaults();
    // All four settings of unit 0 come before those of unit 1, and the settings without a unit
    // follow once.
    EXPECT_EQ(gBoard.calls, (Calls{"clip 0 0 800 600", "filter 0 1 1", "lodbias 0 0.500000",
                                   "mipmap 0 1", "wrap 0 0 0", "filter 1 1 1", "lodbias 1 0.500000",
                                   "mipmap 1 1", "wrap 1 0 0", "alpharef 255", "cull 1",
                                   "depthmode 1", "depthtest 3", "depthwrite 1", "alphatest 7"}));

    gBoard = RecordingBoard{};
    gBoard.units = 1;
    ASSERT_EQ(deviceInit(), 1);
    gBoard.calls.clear();
    applyRenderDefaults();
    // The prefix covers the unit number, so "filter 0 1 1" does not match, and an empty list means
    // unit 1 was never set up.
    EXPECT_EQ(callsFrom("filter 1"), Calls{});
}

}  // namespace
