// window_test.cpp: the window layer under the headless back end: creation, the class
// procedure's message table, the queue, the pointer and message boxes.
#include "platform/window.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/platform.h"

namespace {

// One message that baseWindowProc passed on to the application's procedure, as recordingProc
// received it.
struct Forwarded {
    unsigned message;
    WPARAM wParam;
    LPARAM lParam;
};
std::vector<Forwarded> gForwarded;

// Plays the application's procedure. It answers 42 because the messages baseWindowProc handles
// itself answer 0 or 1 in these tests, so the result alone tells whether a message was passed on.
LRESULT recordingProc(WindowHandle, unsigned message, WPARAM wParam, LPARAM lParam) {
    gForwarded.push_back({message, wParam, lParam});
    return 42;
}

// Takes messages until peekMessage finds none, which leaves the queue empty. Tests use it both to
// read what was posted and to throw away what they do not care about.
std::vector<Message> drainQueue() {
    std::vector<Message> messages;
    Message m;
    while (peekMessage(&m)) messages.push_back(m);
    return messages;
}

// Packs a size as MSG_SIZE carries it: width in the low 16 bits, height in the next 16. For 640 by
// 480 that is 0x01E00280.
LPARAM sizeParam(int width, int height) {
    return static_cast<LPARAM>((static_cast<uint32_t>(height) << 16) |
                               static_cast<uint32_t>(width));
}

// Starts the platform headless before each test and stops it afterwards, so that a test begins
// without a window and with nothing recorded.
class WindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Writable arrays, since argv holds plain char pointers and a string literal may not be
        // changed. The list ends in a null pointer, as main's does.
        char arg0[] = "orvan", arg1[] = "--headless";
        char* argv[] = {arg0, arg1, nullptr};
        int argc = 2;
        ASSERT_EQ(platformStart(&argc, argv), 1);
        // The record is a global and outlives the fixture object, so what an earlier test
        // forwarded has to be dropped here.
        gForwarded.clear();
    }
    void TearDown() override {
        // The hook and the environment belong to the process, not to the fixture. They are reset
        // here rather than at the end of a test because TearDown also runs when an ASSERT has left
        // the test early.
        setMessageBoxHook(nullptr);
        unsetenv("ORVAN_FAULT");
        unsetenv("ORVAN_MSGBOX_ANSWER");
        platformStop();
    }
    // Makes the window most tests work on. The messages of its creation are drained and
    // recordingProc is set only after that, so the queue and gForwarded hold nothing but what the
    // test itself causes. Tests of creation call createAppWindow directly.
    WindowHandle makeWindow(unsigned options = WIN_CLIP_CURSOR | WIN_MAXIMIZED) {
        WindowHandle window = createAppWindow("Orvan", 0, 0, 100, 100, options);
        EXPECT_NE(window, nullptr);
        drainQueue();
        setAppWindowProc(recordingProc);
        return window;
    }
};

// WIN_MAXIMIZED overrides the rectangle asked for: 100 by 100 becomes the whole display, and the
// pointer is confined to that same area.
TEST_F(WindowTest, CreatedWindowIsMaximisedFocusedAndConfined) {
    WindowHandle window = createAppWindow("Orvan", 0, 0, 100, 100, WIN_CLIP_CURSOR | WIN_MAXIMIZED);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(isWindow(window));
    EXPECT_EQ(getAppWindow(), window);
    EXPECT_EQ(getFocusWindow(), window);
    int x, y, w, h;
    ASSERT_TRUE(getWindowRect(window, &x, &y, &w, &h));
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(w, 1024);  // the headless display
    EXPECT_EQ(h, 768);
    int l, t, r, b;
    ASSERT_TRUE(getClipCursor(&l, &t, &r, &b));
    EXPECT_EQ(r, 1024);
    EXPECT_EQ(b, 768);
}

TEST_F(WindowTest, NormalWindowKeepsItsRectangleAndOnlyOneWindowExists) {
    WindowHandle window = createAppWindow("Orvan", 10, 20, 300, 200, 0);
    ASSERT_NE(window, nullptr);
    int x, y, w, h;
    getWindowRect(window, &x, &y, &w, &h);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 20);
    EXPECT_EQ(w, 300);
    EXPECT_EQ(h, 200);
    EXPECT_FALSE(getClipCursor(nullptr, nullptr, nullptr, nullptr));  // no WIN_CLIP_CURSOR
    // The first window still exists, so a second one is refused with null.
    EXPECT_EQ(createAppWindow("Other", 0, 0, 10, 10, 0), nullptr);
}

TEST_F(WindowTest, InjectedRegistrationFailureGivesNoWindow) {
    // Set after SetUp has already started the platform, so the fault has to take effect when the
    // window is created. TearDown removes it again.
    setenv("ORVAN_FAULT", "window", 1);
    EXPECT_EQ(createAppWindow("Orvan", 0, 0, 100, 100, WIN_MAXIMIZED), nullptr);
    EXPECT_EQ(getAppWindow(), nullptr);
}

// A negative edge moves the window, it does not crop it: -30, -5 with 200 by 150 becomes 0, 0 and
// still 200 by 150, not 170 by 145.
TEST_F(WindowTest, PlaceWindowShiftsNegativeEdgesAndKeepsSize) {
    WindowHandle window = makeWindow(0);
    ASSERT_EQ(placeWindow(window, -30, -5, 200, 150), 1);
    int x, y, w, h;
    getWindowRect(window, &x, &y, &w, &h);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(w, 200);
    EXPECT_EQ(h, 150);
    EXPECT_EQ(placeWindow(nullptr, 0, 0, 10, 10), 0);
}

// MSG_MOVE and MSG_SIZE each update their half of the stored rectangle, and the confinement
// follows: left -8 plus width 640 gives right 632, top -8 plus height 480 gives bottom 472.
TEST_F(WindowTest, MoveAndSizeStoreTheRectangleAndConfineToIt) {
    WindowHandle window = makeWindow();
    EXPECT_EQ(baseWindowProc(window, MSG_MOVE, 0, makePointParam(-8, -8)), 0);
    EXPECT_EQ(baseWindowProc(window, MSG_SIZE, SIZE_RESTORED, sizeParam(640, 480)), 0);
    int x, y, w, h;
    getWindowRect(window, &x, &y, &w, &h);
    EXPECT_EQ(x, -8);  // both halves are signed: a window just off the left edge
    EXPECT_EQ(y, -8);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    int l, t, r, b;
    ASSERT_TRUE(getClipCursor(&l, &t, &r, &b));
    EXPECT_EQ(l, -8);
    EXPECT_EQ(t, -8);
    EXPECT_EQ(r, 632);
    EXPECT_EQ(b, 472);
    // Both messages end in baseWindowProc; the application's procedure does not hear of them.
    EXPECT_TRUE(gForwarded.empty());
}

// Between SIZE_MINIMIZED and the next restore the stored rectangle is frozen. Otherwise the
// position -32000 and the size 0 sent here would replace the real 1024 by 768 one.
TEST_F(WindowTest, MinimisedWindowIgnoresMoveAndSize) {
    WindowHandle window = makeWindow();
    baseWindowProc(window, MSG_SIZE, SIZE_MINIMIZED, 0);
    baseWindowProc(window, MSG_MOVE, 0, makePointParam(-32000, -32000));
    int x, y, w, h;
    getWindowRect(window, &x, &y, &w, &h);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(w, 1024);
    EXPECT_EQ(h, 768);
    // Restoring brings size and move handling back.
    baseWindowProc(window, MSG_SIZE, SIZE_RESTORED, sizeParam(800, 600));
    // This move counts only because the restoring MSG_SIZE came first; the same message sent while
    // minimised was ignored above.
    baseWindowProc(window, MSG_MOVE, 0, makePointParam(5, 6));
    getWindowRect(window, &x, &y, &w, &h);
    EXPECT_EQ(x, 5);
    EXPECT_EQ(w, 800);
}

// Losing the focus frees the pointer. Regaining it confines the pointer to the rectangle stored
// last, here 640 by 480, not to the one the window was created with. The answer 42 shows that both
// messages also reach the application's procedure.
TEST_F(WindowTest, FocusLossReleasesAndRegainConfinesAgainAndBothAreForwarded) {
    WindowHandle window = makeWindow();
    baseWindowProc(window, MSG_SIZE, SIZE_RESTORED, sizeParam(640, 480));
    EXPECT_EQ(baseWindowProc(window, MSG_KILLFOCUS, 0, 0), 42);
    EXPECT_FALSE(getClipCursor(nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(baseWindowProc(window, MSG_SETFOCUS, 0, 0), 42);
    int l, t, r, b;
    ASSERT_TRUE(getClipCursor(&l, &t, &r, &b));
    EXPECT_EQ(r, 640);
    EXPECT_EQ(b, 480);
    ASSERT_EQ(gForwarded.size(), 2u);
    EXPECT_EQ(gForwarded[0].message, static_cast<unsigned>(MSG_KILLFOCUS));
    EXPECT_EQ(gForwarded[1].message, static_cast<unsigned>(MSG_SETFOCUS));
}

TEST_F(WindowTest, WithoutClipOptionFocusDoesNotConfine) {
    // WIN_CLIP_CURSOR is left out, so gaining the focus must leave the pointer free.
    WindowHandle window = makeWindow(WIN_MAXIMIZED);
    baseWindowProc(window, MSG_SETFOCUS, 0, 0);
    EXPECT_FALSE(getClipCursor(nullptr, nullptr, nullptr, nullptr));
}

// Closing runs the whole chain within one call: the window is destroyed, focus and confinement are
// given up, and MSG_QUIT with exit code 0 is posted.
TEST_F(WindowTest, CloseDestroysTheWindowAndDestroyPostsQuitZero) {
    WindowHandle window = makeWindow();
    EXPECT_EQ(baseWindowProc(window, MSG_CLOSE, 0, 0), 0);
    EXPECT_FALSE(isWindow(window));
    EXPECT_EQ(getAppWindow(), nullptr);
    EXPECT_EQ(getFocusWindow(), nullptr);
    EXPECT_FALSE(getClipCursor(nullptr, nullptr, nullptr, nullptr));  // released
    std::vector<Message> queued = drainQueue();
    // The quit message is still delivered although its window is gone; it is the only one left for
    // the message loop to end on.
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].message, static_cast<unsigned>(MSG_QUIT));
    EXPECT_EQ(queued[0].wParam, 0u);
    EXPECT_TRUE(gForwarded.empty());  // close and destroy are not forwarded
}

TEST_F(WindowTest, SetCursorChoosesTheShapeByHitTestAndReturnsOne) {
    // WIN_SHOW_CURSOR is needed for the HT_CLIENT row: without it the pointer is hidden over the
    // client area, as the next test shows.
    WindowHandle window = makeWindow(WIN_SHOW_CURSOR);
    const struct {
        int hitTest;
        int cursor;
    } cases[] = {
        {HT_CLIENT, CURSOR_CROSS},
        {HT_CAPTION, CURSOR_ARROW},
        {HT_SYSMENU, CURSOR_ARROW},
        {HT_MINBUTTON, CURSOR_ARROW},
        {HT_MAXBUTTON, CURSOR_ARROW},
        {HT_BORDER, CURSOR_ARROW},
        {HT_CLOSE, CURSOR_ARROW},
        {HT_LEFT, CURSOR_SIZE_WE},
        {HT_RIGHT, CURSOR_SIZE_WE},
        {HT_TOP, CURSOR_SIZE_NS},
        {HT_BOTTOM, CURSOR_SIZE_NS},
        {HT_TOPLEFT, CURSOR_SIZE_NWSE},
        {HT_BOTTOMRIGHT, CURSOR_SIZE_NWSE},
        {HT_TOPRIGHT, CURSOR_SIZE_NESW},
        {HT_BOTTOMLEFT, CURSOR_SIZE_NESW},
        {HT_NOWHERE, CURSOR_NONE},
        {-2, CURSOR_NONE},
    };
    for (const auto& c : cases) {
        // The hit test travels in the low 16 bits of lParam. The mask keeps a negative one from
        // filling the upper bits: -2 is sent as 0xFFFE, and the table expects no pointer for it,
        // as for HT_NOWHERE.
        EXPECT_EQ(baseWindowProc(window, MSG_SETCURSOR, 0, c.hitTest & 0xFFFF), 1);
        EXPECT_EQ(getCursorShape(), c.cursor) << "hit-test " << c.hitTest;
    }
    EXPECT_TRUE(gForwarded.empty());
}

// The same hit test that gave the cross above gives no pointer here; only the missing
// WIN_SHOW_CURSOR differs.
TEST_F(WindowTest, WithoutShowCursorThePointerIsHiddenOverTheClientArea) {
    WindowHandle window = makeWindow(WIN_CLIP_CURSOR | WIN_MAXIMIZED);
    EXPECT_EQ(baseWindowProc(window, MSG_SETCURSOR, 0, HT_CLIENT), 1);
    EXPECT_EQ(getCursorShape(), CURSOR_NONE);
}

TEST_F(WindowTest, PaintValidatesTheUpdateRegion) {
    WindowHandle window = makeWindow();
    // Does two things the test tells apart: it marks the window as needing paint and makes one
    // MSG_PAINT available in the queue.
    invalidateWindow(window);
    EXPECT_TRUE(hasUpdateRegion(window));
    std::vector<Message> queued = drainQueue();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].message, static_cast<unsigned>(MSG_PAINT));
    // Taking the message out does not by itself have to clear the region; the check is that it is
    // clear once the message has been dispatched. The answer 0 and the empty record show that the
    // application's procedure was not asked.
    EXPECT_EQ(dispatchMessage(&queued[0]), 0);
    EXPECT_FALSE(hasUpdateRegion(window));
    EXPECT_TRUE(gForwarded.empty());
}

TEST_F(WindowTest, GenericMessagesAreSwallowedAndTheRestForwarded) {
    WindowHandle window = makeWindow();
    for (unsigned message :
         {MSG_CREATE, MSG_DISPLAYCHANGE, MSG_COMMAND, MSG_ENTERMENULOOP, MSG_EXITMENULOOP}) {
        // An answer of 0 instead of 42 means the message stopped in baseWindowProc. The parameters
        // 1 and 2 are arbitrary.
        EXPECT_EQ(baseWindowProc(window, message, 1, 2), 0);
    }
    EXPECT_TRUE(gForwarded.empty());
    // A key message goes through with wParam and lParam unchanged, and the answer of the
    // application's procedure comes back as the result.
    EXPECT_EQ(baseWindowProc(window, MSG_KEYDOWN, VK_ESCAPE, 7), 42);
    ASSERT_EQ(gForwarded.size(), 1u);
    EXPECT_EQ(gForwarded[0].message, static_cast<unsigned>(MSG_KEYDOWN));
    EXPECT_EQ(gForwarded[0].wParam, static_cast<WPARAM>(VK_ESCAPE));
    EXPECT_EQ(gForwarded[0].lParam, 7);
    // Without an application procedure the default one answers 0.
    setAppWindowProc(nullptr);
    EXPECT_EQ(baseWindowProc(window, MSG_KEYDOWN, VK_ESCAPE, 0), 0);
}

// Calls the default procedure directly, without going through baseWindowProc: it destroys the
// window on MSG_CLOSE too.
TEST_F(WindowTest, DefaultProcedureDestroysOnClose) {
    WindowHandle window = makeWindow();
    EXPECT_EQ(defaultWindowProc(window, MSG_CLOSE, 0, 0), 0);
    EXPECT_FALSE(isWindow(window));
}

// Two mouse moves in a row become one that holds the newer point, 3, 4. The key messages on either
// side show that folding does not disturb the order, so four posts leave three messages.
TEST_F(WindowTest, QueueKeepsOrderFoldsMouseMovesAndDropsMessagesOfDeadWindows) {
    WindowHandle window = makeWindow();
    EXPECT_TRUE(postMessage(window, MSG_KEYDOWN, 'A', 0));
    EXPECT_TRUE(postMessage(window, MSG_MOUSEMOVE, 0, makePointParam(1, 2)));
    EXPECT_TRUE(postMessage(window, MSG_MOUSEMOVE, 0, makePointParam(3, 4)));
    EXPECT_TRUE(postMessage(window, MSG_KEYUP, 'A', 0));
    std::vector<Message> queued = drainQueue();
    ASSERT_EQ(queued.size(), 3u);
    EXPECT_EQ(queued[0].message, static_cast<unsigned>(MSG_KEYDOWN));
    EXPECT_EQ(queued[1].message, static_cast<unsigned>(MSG_MOUSEMOVE));
    EXPECT_EQ(pointParamX(queued[1].lParam), 3);
    EXPECT_EQ(pointParamY(queued[1].lParam), 4);
    EXPECT_EQ(queued[2].message, static_cast<unsigned>(MSG_KEYUP));

    postMessage(window, MSG_KEYDOWN, 'B', 0);
    Message stale;
    // The message is taken out while its window lives and dispatched after the window is
    // destroyed. The result 0 rather than 42 shows that recordingProc was not called for it.
    ASSERT_TRUE(peekMessage(&stale));
    destroyWindow(window);
    EXPECT_EQ(dispatchMessage(&stale), 0);
    EXPECT_FALSE(postMessage(window, MSG_KEYDOWN, 'C', 0));
}

// The helpers a back end posts its input through build the parameters and keep the held
// keys and buttons: a key's lParam has bit 30 once it is down (or repeats) and bit 31 on
// release, Alt makes the system-key messages, mouse messages carry the MK_ state.
TEST_F(WindowTest, PostingHelpersBuildTheParametersAndTrackWhatIsHeld) {
    // The rows run in this order and build on each other. The second press of A carries bit 30
    // because the first left the key held, while B gets it on its first press from the repeat
    // argument alone. Both releases carry bits 30 and 31.
    const struct {
        unsigned vk;
        int down, alt, repeat;
        unsigned message;
        LPARAM lParam;
    } keys[] = {
        {'A', 1, 0, 0, MSG_KEYDOWN, 1},
        {'A', 1, 0, 0, MSG_KEYDOWN, 1 | (1L << 30)},  // held: pressed again
        {'A', 0, 0, 0, MSG_KEYUP, 1 | (1L << 30) | (1L << 31)},
        {'B', 1, 0, 1, MSG_KEYDOWN, 1 | (1L << 30)},  // the window system says it repeats
        {VK_RETURN, 1, 1, 0, MSG_SYSKEYDOWN, 1},
        {VK_RETURN, 0, 1, 0, MSG_SYSKEYUP, 1 | (1L << 30) | (1L << 31)},
    };
    // A press without a window must not count as held either: the first row presses A again and
    // expects lParam 1, without bit 30.
    EXPECT_EQ(windowPostKey('A', 1, 0, 0), 0) << "no window: dropped";
    makeWindow();
    for (const auto& k : keys) {
        ASSERT_EQ(windowPostKey(k.vk, k.down, k.alt, k.repeat), 1);
        const std::vector<Message> queued = drainQueue();
        ASSERT_EQ(queued.size(), 1u) << k.vk;
        EXPECT_EQ(queued[0].message, k.message) << k.vk;
        EXPECT_EQ(queued[0].wParam, k.vk);
        EXPECT_EQ(queued[0].lParam, k.lParam) << k.vk << " down " << k.down;
    }
    // The Shift press is remembered and shows up in the mouse message that follows as MK_SHIFT. A
    // button-down message already includes its own button, hence MK_LBUTTON.
    windowPostKey(VK_SHIFT, 1, 0, 0);
    windowPostPointer(MSG_LBUTTONDOWN, 7, 9);
    std::vector<Message> queued = drainQueue();
    ASSERT_EQ(queued.size(), 2u);
    EXPECT_EQ(queued[1].wParam, static_cast<WPARAM>(MK_SHIFT | MK_LBUTTON));
    EXPECT_EQ(pointParamX(queued[1].lParam), 7);
    EXPECT_EQ(pointParamY(queued[1].lParam), 9);

    windowPostSetCursor(MSG_MOUSEMOVE);
    windowPostSize(SIZE_MAXIMIZED, 640, 480);
    windowPostMove(-8, 20);
    windowPostClose();
    queued = drainQueue();
    ASSERT_EQ(queued.size(), 4u);
    EXPECT_EQ(queued[0].message, static_cast<unsigned>(MSG_SETCURSOR));
    // The low half holds the hit test, the high half the mouse message that caused the cursor
    // request.
    EXPECT_EQ(queued[0].lParam, static_cast<LPARAM>(HT_CLIENT | (MSG_MOUSEMOVE << 16)));
    EXPECT_EQ(queued[1].message, static_cast<unsigned>(MSG_SIZE));
    EXPECT_EQ(queued[1].wParam, static_cast<WPARAM>(SIZE_MAXIMIZED));
    EXPECT_EQ(queued[1].lParam, sizeParam(640, 480));
    EXPECT_EQ(queued[2].message, static_cast<unsigned>(MSG_MOVE));
    // pointParamX gives the low half without its sign here: -8 is stored as 0xFFF8, which reads as
    // 65528, and 65528 - 65536 is -8 again.
    EXPECT_EQ(pointParamX(queued[2].lParam) - 0x10000, -8);
    EXPECT_EQ(pointParamY(queued[2].lParam), 20);
    EXPECT_EQ(queued[3].message, static_cast<unsigned>(MSG_CLOSE));
}

// The queue is bounded, and a full one refuses the new message instead of dropping an old one: the
// number drained equals the number accepted. The test fixes no exact capacity, only that it
// exceeds 100.
TEST_F(WindowTest, FullQueueRefusesNewMessages) {
    WindowHandle window = makeWindow();
    int accepted = 0;
    while (postMessage(window, MSG_KEYDOWN, 'A', 0)) ++accepted;
    EXPECT_GT(accepted, 100);
    EXPECT_EQ(static_cast<int>(drainQueue().size()), accepted);
}

// An end signal that comes while the queue is full is not lost: its close is posted once
// there is room, after the messages already waiting.
TEST_F(WindowTest, AStopRequestWaitsForRoomInAFullQueue) {
    WindowHandle window = makeWindow();
    int posted = 0;
    while (postMessage(window, MSG_PAINT, 0, 0)) ++posted;
    ASSERT_GT(posted, 0);
    // raise returns only after the handler has run on this thread, so the request is noted before
    // the queue is drained. Raise just one signal in a test: noteStopRequest ends the process on
    // the second, until the count is reset.
    raise(SIGTERM);
    std::vector<Message> messages = drainQueue();
    // Draining makes the room the close was waiting for, so the one pass returns the messages
    // posted plus the close, which comes last.
    ASSERT_EQ(messages.size(), static_cast<size_t>(posted) + 1);
    EXPECT_EQ(messages.back().message, static_cast<unsigned>(MSG_CLOSE));
    EXPECT_EQ(messages.back().window, window);
    EXPECT_TRUE(drainQueue().empty());  // posted once
}

// Only a key press that types something posts MSG_CHAR. Q gives a lower-case q and VK_OEM_PLUS
// gives =, as no Shift is held; the release of Q and the press of F1 give nothing, so two messages
// remain.
TEST_F(WindowTest, TranslatePostsTheTypedCharacter) {
    WindowHandle window = makeWindow();
    Message down{window, MSG_KEYDOWN, 'Q', 0};
    translateMessage(&down);
    Message plus{window, MSG_KEYDOWN, VK_OEM_PLUS, 0};
    translateMessage(&plus);
    Message up{window, MSG_KEYUP, 'Q', 0};
    translateMessage(&up);
    Message f1{window, MSG_KEYDOWN, VK_F1, 0};
    translateMessage(&f1);
    std::vector<Message> queued = drainQueue();
    ASSERT_EQ(queued.size(), 2u);
    EXPECT_EQ(queued[0].message, static_cast<unsigned>(MSG_CHAR));
    EXPECT_EQ(queued[0].wParam, static_cast<WPARAM>('q'));
    EXPECT_EQ(queued[1].wParam, static_cast<WPARAM>('='));
}

TEST_F(WindowTest, MouseCaptureFollowsSetAndRelease) {
    WindowHandle window = makeWindow();
    setMouseCapture(window);
    EXPECT_EQ(getMouseCapture(), window);
    releaseMouseCapture();
    EXPECT_EQ(getMouseCapture(), nullptr);
    setMouseCapture(window);
    // Destroying the window that holds the capture must clear it, or getMouseCapture would hand
    // out a dead window.
    destroyWindow(window);
    EXPECT_EQ(getMouseCapture(), nullptr);
}

TEST_F(WindowTest, ConfinementKeepsThePointerInside) {
    // Made without WIN_CLIP_CURSOR, so the only confinement is the one the test sets below.
    makeWindow(WIN_MAXIMIZED);
    int x, y;
    getCursorPos(&x, &y);
    EXPECT_EQ(x, 512);  // the headless pointer starts at the display's centre
    EXPECT_EQ(y, 384);
    clipCursor(0, 0, 320, 200);
    getCursorPos(&x, &y);
    // Confining moves a pointer that lies outside at once. The right and bottom edges are
    // exclusive, so from 512, 384 it lands on the last pixel inside 320 by 200.
    EXPECT_EQ(x, 319);
    EXPECT_EQ(y, 199);
}

// A window's or a canvas's point in the pixels of the picture shown in it, aspect kept: over
// the picture it scales, over a bar it stops at the picture's edge, and with no picture yet
// it stays as it is.
TEST(PointInPicture, ScalesThePointAndKeepsItInsideThePicture) {
    // One row: the outer area, the picture's own size, a point in the outer area and the picture
    // pixel it should map to.
    struct Case {
        int outerWidth, outerHeight, width, height, x, y;
        PicturePoint expected;
    };
    // Worked for 1920 by 1080 around 640 by 480: the scale is the smaller of 3 and 2.25, so the
    // picture is 1440 by 1080 and starts at (1920 - 1440) / 2 = 240. The point 240, 1079 is then
    // column 0 and row 1079 / 2.25 = 479.5, cut to 479.
    const Case cases[] = {
        {1024, 768, 640, 480, 512, 384, {320, 240}},    // the same shape, scaled by 1.6
        {1024, 768, 640, 480, 1023, 767, {639, 479}},   // its last pixel
        {1920, 1080, 640, 480, 240, 1079, {0, 479}},    // shown at 240..1680, bars left and right
        {1920, 1080, 640, 480, 100, 10, {0, 4}},        // over the left bar: 0, not a huge x
        {1920, 1080, 640, 480, 1800, 540, {639, 240}},  // over the right bar
        {800, 1000, 640, 480, 400, 50, {320, 0}},       // shown at 200..800 down: over the top bar
        {800, 1000, 640, 480, 400, 950, {320, 479}},    // over the bottom bar
        {800, 1000, 640, 480, 400, 500, {320, 240}},
        {640, 480, 640, 480, -5, 600, {0, 479}},  // outside the window (a held button)
        {1024, 768, 0, 0, 17, 23, {17, 23}},      // no picture yet
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pointInPicture(c.outerWidth, c.outerHeight, c.width, c.height, c.x, c.y),
                  c.expected)
            << c.outerWidth << "x" << c.outerHeight << " at " << c.x << "," << c.y;
    }
}

// Message boxes: the hook sees every box; without it, the headless answer comes from the
// environment.
std::vector<std::string> gBoxes;
// A hook that notes each box as caption|text|flags and cancels it. Cancel differs from the
// headless default of OK, so the answer proves that the hook was asked.
int answerCancel(WindowHandle, const char* text, const char* caption, unsigned flags) {
    gBoxes.push_back(std::string(caption) + "|" + text + "|" + std::to_string(flags));
    return ID_CANCEL;
}

TEST_F(WindowTest, MessageBoxAnswers) {
    EXPECT_EQ(messageBox(nullptr, "text", "Caption", MB_OKCANCEL | MB_ICONQUESTION), ID_OK);
    setenv("ORVAN_MSGBOX_ANSWER", "cancel", 1);
    EXPECT_EQ(messageBox(nullptr, "text", "Caption", MB_OKCANCEL | MB_ICONQUESTION), ID_CANCEL);
    // The environment still says cancel, but a box with only an OK button cannot be cancelled, so
    // the answer stays ID_OK.
    EXPECT_EQ(messageBox(nullptr, "text", "Caption", MB_OK | MB_ICONINFORMATION), ID_OK);
    setenv("ORVAN_MSGBOX_ANSWER", "ok", 1);
    EXPECT_EQ(messageBox(nullptr, "text", "Caption", MB_OKCANCEL), ID_OK);

    gBoxes.clear();
    // The environment says ok at this point; the hook's cancel has to win over it.
    setMessageBoxHook(answerCancel);
    EXPECT_EQ(messageBox(nullptr, "hello", "Orvan", MB_OKCANCEL), ID_CANCEL);
    ASSERT_EQ(gBoxes.size(), 1u);
    EXPECT_EQ(gBoxes[0], "Orvan|hello|1");
}

// A box begun is answered once: the answer is taken, and nothing waits after it.
TEST_F(WindowTest, ABoxBegunIsAnsweredOnce) {
    // With no box begun there is no answer to take, and 0 says so.
    EXPECT_EQ(messageBoxAnswer(), 0);
    gBoxes.clear();
    setMessageBoxHook(answerCancel);
    messageBoxBegin(nullptr, "hello", "Orvan", MB_OKCANCEL);
    // The hook has already run when messageBoxBegin returns; its answer is kept until
    // messageBoxAnswer takes it.
    ASSERT_EQ(gBoxes.size(), 1u);
    EXPECT_EQ(gBoxes[0], "Orvan|hello|1");
    EXPECT_EQ(messageBoxAnswer(), ID_CANCEL);
    EXPECT_EQ(messageBoxAnswer(), 0);
    // Without the hook the box falls back to the headless answer, which is OK since
    // ORVAN_MSGBOX_ANSWER is not set in this test.
    setMessageBoxHook(nullptr);
    testing::internal::CaptureStderr();
    messageBoxBegin(nullptr, "go on?", "Orvan", MB_OKCANCEL);
    // The text has no newline of its own, so one is added.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Orvan: go on?\n");
    EXPECT_EQ(messageBoxAnswer(), ID_OK);
    EXPECT_EQ(messageBoxAnswer(), 0);
}

// The counterpart of the case above: this text already ends in a newline, and no second one is
// written.
TEST_F(WindowTest, HeadlessBoxWritesCaptionAndTextToStandardError) {
    testing::internal::CaptureStderr();
    messageBox(nullptr, "failed to load x\n", "zavuv", MB_OK);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "zavuv: failed to load x\n");
}

}  // namespace
