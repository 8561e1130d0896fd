// intro_editor_test.cpp: the intro's window procedure: keys, clicks, drags and the listing.
#include <string>
#include <vector>

#include "base/log.h"
#include "intro/tests/intro_fixture.h"

namespace {

// Global because the log sink is a plain function and can carry no state of its own. A test that
// reads it clears it first.
std::vector<std::string> gLogLines;
void recordLog(const char* text) {
    gLogLines.emplace_back(text);
}

// Calls the procedure directly, without a window or a queue, so its effects on the globals can be
// checked as soon as it returns.
LRESULT send(unsigned message, WPARAM wParam = 0, LPARAM lParam = 0) {
    return introWindowProc(nullptr, message, wParam, lParam);
}
// Sends the press without a release; a test of the release sends MSG_KEYUP itself.
void key(unsigned vk) {
    send(MSG_KEYDOWN, vk);
}
// The button flag is set on the press and gone on the release, as the system reports it. Extra
// keys such as MK_SHIFT are held through both.
void click(int x, int y, WPARAM keys = 0) {
    send(MSG_LBUTTONDOWN, keys | MK_LBUTTON, makePointParam(x, y));
    send(MSG_LBUTTONUP, keys, makePointParam(x, y));
}
void setPoint(int i, float x, float y) {
    gPoints[i][X] = x;
    gPoints[i][Y] = y;
}

class Editor : public IntroPicture {
  protected:
    // The base set-up comes first because it makes the surface 512 x 512, which is then replaced.
    // It also provides the picture blocks that entering the editor restores.
    void SetUp() override {
        IntroPicture::SetUp();
        gSurfaceWidth = 800.0f;
        gSurfaceHeight = 600.0f;
        gIntroEditMode = 1;
        gIntroRunning = 1;
        gSelectedPoint = -1;
        // Parks all 1000 entries far from any click, so a leftover point is neither picked nor
        // taken for a joint.
        for (int i = 0; i < 1000; ++i) setPoint(i, -1000.0f, -1000.0f);
    }
    void TearDown() override {
        gIntroEditMode = 0;
        IntroPicture::TearDown();
    }
};

TEST_F(Editor, EscapeAndSpaceEndTheIntro) {
    // The flag is raised again for each key, or the second would pass on the work of the first.
    for (unsigned vk : {VK_ESCAPE, VK_SPACE}) {
        gIntroRunning = 1;
        EXPECT_EQ(send(MSG_KEYDOWN, vk), 0);
        EXPECT_EQ(gIntroRunning, 0) << vk;
    }
}

TEST_F(Editor, ExtendsOnlyAPathOfWholeSegmentsFrom4To996Points) {
    for (int n = 0; n <= 999; ++n) {
        gNumPoints = n;
        // The last handle is (10, 20) and the end (15, 28), so the mirrored handle is 2 * 15 - 10
        // = 20 and 2 * 28 - 20 = 36. With fewer than two points the index is held at 0.
        setPoint(n - 2 >= 0 ? n - 2 : 0, 10.0f, 20.0f);
        if (n >= 1) setPoint(n - 1, 15.0f, 28.0f);
        key('A');
        const bool extends = n % 4 == 0 && n >= 4 && n <= 996;
        // An extension adds two of the four points a segment needs. The count is then no multiple
        // of 4, so the key does nothing more until the segment is completed.
        ASSERT_EQ(gNumPoints, extends ? n + 2 : n) << n;
        if (extends) {
            // The new segment starts at the old end; its first handle mirrors the last one.
            ASSERT_EQ(gPoints[n][X], 15.0f);
            ASSERT_EQ(gPoints[n][Y], 28.0f);
            ASSERT_EQ(gPoints[n + 1][X], 20.0f);
            ASSERT_EQ(gPoints[n + 1][Y], 36.0f);
        }
    }
}

TEST_F(Editor, EditorKeysDoNothingOutsideTheEditor) {
    gIntroEditMode = 0;
    // Eight points would be a valid path to extend, so only the mode can stop the keys here.
    gNumPoints = 8;
    setPoint(7, 5.0f, 5.0f);
    key('A');
    key('D');
    key('R');
    key('P');
    EXPECT_EQ(gNumPoints, 8);
    EXPECT_EQ(gPoints[7][X], 5.0f);
}

TEST_F(Editor, DeleteDropsTheLastPointButNeverGoesBelowZero) {
    gNumPoints = 2;
    // The selected point is the one about to be deleted; the selection must not outlive it.
    gSelectedPoint = 1;
    key('D');
    EXPECT_EQ(gNumPoints, 1);
    EXPECT_EQ(gSelectedPoint, -1);
    key('D');
    key('D');
    EXPECT_EQ(gNumPoints, 0);
}

TEST_F(Editor, AClickAppendsTheMousePositionAlsoWhileThePenRuns) {
    for (int mode : {1, 0}) {
        gIntroEditMode = mode;
        gNumPoints = 4;
        setPoint(3, 100.0f, 100.0f);
        click(103, 104);  // near point 3, but a plain click always appends
        ASSERT_EQ(gNumPoints, 5);
        EXPECT_EQ(gPoints[4][X], 103.0f);
        EXPECT_EQ(gPoints[4][Y], 104.0f);
        EXPECT_EQ(gSelectedPoint, -1);  // the button went up
    }
}

TEST_F(Editor, AShiftClickCopiesThePickedPointExactly) {
    gNumPoints = 4;
    // The fractions tell a copy of the stored point from the whole-numbered mouse position. The
    // click is about 5.7 pixels away, near enough to pick it.
    setPoint(3, 100.25f, 200.75f);
    click(104, 205, MK_SHIFT);
    ASSERT_EQ(gNumPoints, 5);
    EXPECT_EQ(gPoints[4][X], 100.25f);
    EXPECT_EQ(gPoints[4][Y], 200.75f);
    click(300, 300, MK_SHIFT);  // nothing near: the mouse position
    ASSERT_EQ(gNumPoints, 6);
    EXPECT_EQ(gPoints[5][X], 300.0f);
    EXPECT_EQ(gPoints[5][Y], 300.0f);
}

TEST_F(Editor, PicksTheNearestPointCloserThanTenPixelsTheLowerIndexOnATie) {
    gNumPoints = 4;
    setPoint(0, 100.0f, 100.0f);
    setPoint(1, 106.0f, 100.0f);
    setPoint(2, 94.0f, 100.0f);
    setPoint(3, 200.0f, 200.0f);
    struct Case {
        int x, y, picked;
    };
    // At x = 104 point 1 is 2 pixels away and point 0 is 4. At 103 both are 3 away and the lower
    // index wins. (200, 210) is exactly 10 from point 3 and misses; (200, 209) is 9 away and hits.
    for (const Case& c : {Case{104, 100, 1}, Case{103, 100, 0}, Case{97, 100, 0}, Case{96, 100, 2},
                          Case{200, 210, -1}, Case{200, 209, 3}, Case{150, 150, -1}}) {
        send(MSG_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, makePointParam(c.x, c.y));
        EXPECT_EQ(gSelectedPoint, c.picked) << c.x << ", " << c.y;
        send(MSG_LBUTTONUP, 0, makePointParam(c.x, c.y));
        EXPECT_EQ(gSelectedPoint, -1);
        // Put back what the Ctrl-click moved.
        setPoint(0, 100.0f, 100.0f), setPoint(1, 106.0f, 100.0f);
        setPoint(2, 94.0f, 100.0f), setPoint(3, 200.0f, 200.0f);
    }
    EXPECT_EQ(gNumPoints, 4);  // Ctrl-clicks append nothing
}

TEST_F(Editor, CtrlDraggingTheEndOfASegmentTakesTheStartOfTheNextAlong) {
    gNumPoints = 12;
    setPoint(7, 300.0f, 300.0f);
    setPoint(8, 300.0f, 300.0f);  // joint of segments 1 and 2
    setPoint(9, 330.0f, 320.0f);
    // Points 7 and 8 are equally near, so the tie picks 7 and the drag has to bring the following
    // point along.
    send(MSG_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, makePointParam(302, 301));
    EXPECT_EQ(gSelectedPoint, 7);
    for (int step = 1; step <= 3; ++step) {
        send(MSG_MOUSEMOVE, MK_LBUTTON | MK_CONTROL, makePointParam(302 + 10 * step, 290));
        // The point jumps to the mouse itself; the 2 pixels between it and the first click are not
        // kept.
        EXPECT_EQ(gPoints[7][X], 302.0f + 10 * step);
        EXPECT_EQ(gPoints[8][X], gPoints[7][X]);
        EXPECT_EQ(gPoints[8][Y], gPoints[7][Y]);
    }
    EXPECT_EQ(gPoints[9][X], 330.0f);
    send(MSG_LBUTTONUP, MK_CONTROL, makePointParam(332, 290));
    // Without Ctrl, or without the button, moving does not drag.
    send(MSG_MOUSEMOVE, MK_LBUTTON, makePointParam(400, 400));
    // The button is up and only Ctrl is held. The mouse position is still recorded, while the
    // point stays where the last drag left it.
    send(MSG_MOUSEMOVE, MK_CONTROL, makePointParam(400, 400));
    EXPECT_EQ(gPoints[7][X], 332.0f);
    EXPECT_EQ(gIntroMouseX, 400);
}

TEST_F(Editor, CtrlDraggingAPointJoinedOnlyToThePreviousOneMovesBoth) {
    gNumPoints = 8;
    setPoint(4, 50.0f, 50.0f);
    setPoint(5, 50.0f, 50.0f);
    setPoint(6, 80.0f, 80.0f);
    // Selected by hand, since a click on the shared position would pick point 4. Points 4 and 5
    // belong to the same segment, so what joins them here is their equal position.
    gSelectedPoint = 5;
    send(MSG_MOUSEMOVE, MK_LBUTTON | MK_CONTROL, makePointParam(60, 70));
    EXPECT_EQ(gPoints[5][X], 60.0f);
    EXPECT_EQ(gPoints[4][X], 60.0f);
    EXPECT_EQ(gPoints[4][Y], 70.0f);
    EXPECT_EQ(gPoints[6][X], 80.0f);
}

TEST_F(Editor, CtrlDraggingTheStartOfASeparateStrokeMovesOnlyThatPoint) {
    gSurfaceWidth = 800.0f;
    gSurfaceHeight = 600.0f;
    introResetPath();
    // Copied before the drag: the end of the previous stroke and the first handle of this one must
    // both stay put. Point 96 has whole coordinates at this size, so the casts below lose nothing.
    const float before95[2] = {gPoints[95][X], gPoints[95][Y]};
    const float before97[2] = {gPoints[97][X], gPoints[97][Y]};
    const int x = static_cast<int>(gPoints[96][X]), y = static_cast<int>(gPoints[96][Y]);
    send(MSG_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, makePointParam(x, y));
    ASSERT_EQ(gSelectedPoint, 96);
    send(MSG_MOUSEMOVE, MK_LBUTTON | MK_CONTROL, makePointParam(x + 20, y - 20));
    EXPECT_EQ(gPoints[96][X], x + 20.0f);
    EXPECT_EQ(gPoints[95][X], before95[0]);
    EXPECT_EQ(gPoints[95][Y], before95[1]);
    EXPECT_EQ(gPoints[97][X], before97[0]);
    EXPECT_EQ(gPoints[97][Y], before97[1]);
}

TEST_F(Editor, StopsAt999PointsAndKeepsOverwritingEntry999) {
    gNumPoints = 998;
    // The first click fills entry 998 and raises the count to 999. Later ones write entry 999, the
    // last of the array, without counting it, so entry 998 keeps its value.
    click(1, 2);
    EXPECT_EQ(gNumPoints, 999);
    click(3, 4);
    EXPECT_EQ(gNumPoints, 999);
    EXPECT_EQ(gPoints[999][X], 3.0f);
    click(5, 6);
    EXPECT_EQ(gNumPoints, 999);
    EXPECT_EQ(gPoints[999][X], 5.0f);
    EXPECT_EQ(gPoints[998][X], 1.0f);
}

TEST_F(Editor, TheMousePositionIsUnsignedXAndSignedY) {
    // Each coordinate travels in 16 bits. Read as signed, 65000 would come out as -536; read as
    // unsigned, -12 would be 65524.
    send(MSG_MOUSEMOVE, 0, makePointParam(65000, -12));
    EXPECT_EQ(gIntroMouseX, 65000);
    EXPECT_EQ(gIntroMouseY, -12);
}

TEST_F(Editor, PrintsThePathAsSourceLines) {
    gLogLines.clear();
    logSetSink(LOG_SINK_FILE, recordLog);
    gNumPoints = 2;
    setPoint(0, 192.0f, 94.0f);
    // Values are rounded to whole pixels and padded to five characters: 7.4 prints as 7.0 after
    // two spaces of padding, and 1234.6 as 1235.0, which is wider than the field and is not cut.
    setPoint(1, 7.4f, 1234.6f);
    key('P');
    const std::vector<std::string> expected = {
        "gNumPoints = 2;\n",         "gPoints[0][X] = 192.0f;\n",  "gPoints[0][Y] =  94.0f;\n",
        "gPoints[1][X] =   7.0f;\n", "gPoints[1][Y] = 1235.0f;\n",
    };
    EXPECT_EQ(gLogLines, expected);
}

TEST_F(Editor, ResetBringsBackTheBuiltInPath) {
    gNumPoints = 3;
    key('R');
    EXPECT_EQ(gNumPoints, 100);
    // Kept from the key's reset, then compared with a direct call, so both must build the same
    // path.
    const float x0 = gPoints[0][X];
    introResetPath();
    EXPECT_EQ(gPoints[0][X], x0);
}

TEST_F(Editor, EnteringTheEditorParksThePenAndShowsTheCleanImages) {
    gIntroEditMode = 0;
    // A pen part-way through a later pass and one altered texel stand for engraving in progress.
    // Entering must rewind the pen and bring the texel back from the clean copy.
    gPenDistance = 17.0f;
    gPenPass = 3;
    gIntroTexels[5] = 0;
    ras_recorder::clear();
    key('E');
    EXPECT_EQ(gIntroEditMode, 1);
    EXPECT_EQ(gPenDistance, 0.0f);
    EXPECT_EQ(gPenPass, 0);
    EXPECT_EQ(gIntroTexels[5], 0x7F64);
    // One upload per image and unit, starting with image 0 in slot 1; slots count from 1.
    ASSERT_EQ(ras_recorder::calls(RasCall::UPLOAD).size(), 4u * gNumTmus);
    EXPECT_EQ(ras_recorder::calls(RasCall::UPLOAD)[0].desc, &gIntroTextures[0]);
    EXPECT_EQ(ras_recorder::calls(RasCall::UPLOAD)[0].address, introSlotAddress(0, 1));

    gPenDistance = 5.0f;
    ras_recorder::clear();
    key('E');  // leaving changes nothing else
    EXPECT_EQ(gIntroEditMode, 0);
    EXPECT_EQ(gPenDistance, 5.0f);
    EXPECT_TRUE(ras_recorder::calls(RasCall::UPLOAD).empty());
}

TEST_F(Editor, UnitsKeySwitchesBetweenOneAndTwoOnlyOnATwoUnitBoard) {
    gNumTmusUsed = 2;
    // The board's unit count decides whether the key works, whatever number is in use.
    gNumTmus = 1;
    key('U');
    EXPECT_EQ(gNumTmusUsed, 2);
    gNumTmus = 2;
    key('U');
    EXPECT_EQ(gNumTmusUsed, 1);
    key('U');
    EXPECT_EQ(gNumTmusUsed, 2);
}

TEST_F(Editor, ReleasingEnterArmsTheCaptures) {
    gCapturesRequested = 3;
    gCapturesLeft = 0;
    // The press alone must arm nothing; the release copies the requested count.
    send(MSG_KEYDOWN, VK_RETURN);
    EXPECT_EQ(gCapturesLeft, 0);
    EXPECT_EQ(send(MSG_KEYUP, VK_RETURN), 0);
    EXPECT_EQ(gCapturesLeft, 3);
    // The fixture does not restore the capture counters, so they are cleared here for the tests
    // that follow.
    gCapturesRequested = 0;
    gCapturesLeft = 0;
}

}  // namespace
