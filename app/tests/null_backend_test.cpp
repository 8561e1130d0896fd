// null_backend_test.cpp: a third back end, made here from the back-end contract alone
// (platform/backend.h), added to the table of back ends and started by name, runs the
// real program: it counts the frames it is shown, answers the program's box later (as a
// web page must), gives the display size that --native takes, keeps its own clock, and
// posts the keys that take the program through the intro and end it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/app_main.h"
#include "base/clock.h"
#include "platform/backend.h"
#include "platform/platform.h"
#include "platform/window.h"

namespace {

// The display the null back end says it has, and how far its clock goes at each frame.
constexpr int kDisplayWidth = 1280, kDisplayHeight = 720;
constexpr uint32_t kMillisPerPresent = 10;
// Presents after which it posts a key (down, then up at the next pump) or a close.
struct Press {
    int afterPresents;
    unsigned vk;
};
constexpr Press kPresses[] = {{2, VK_SPACE}, {8, VK_ESCAPE}};
constexpr int kCloseAfterPresents = 60;  // in case the keys do not end the program

struct NullRecord {
    int starts, stops;
    int presents;  // with pixels
    int lastWidth, lastHeight;
    int surfaceClosed;    // presents with null pixels (the surface let go)
    int clockMismatches;  // presents at which clockMillis() was not this back end's clock
    std::vector<std::string> boxes;
    int boxPolls;  // pollMessageBox calls while a box waited
    int boxWaiting;
    size_t nextPress;
    unsigned keyHeld;  // a key posted down, to be posted up at the next pump
    int windowsOpened, windowsClosed;
} gNull;

uint32_t nullClock() {
    return static_cast<uint32_t>(gNull.presents) * kMillisPerPresent;
}

int start(const PlatformOptions&, const char**) {
    gNull = NullRecord{};
    ++gNull.starts;
    return 1;
}
void stop() {
    ++gNull.stops;
}
int openWindow(AppWindow*, int, int, int, int) {
    ++gNull.windowsOpened;
    return 1;
}
void closeWindow(AppWindow*) {
    ++gNull.windowsClosed;
}
void showWindow(AppWindow*, int maximized, int* x, int* y, int* width, int* height) {
    if (!maximized) return;
    *x = *y = 0;
    *width = kDisplayWidth;
    *height = kDisplayHeight;
}
int displaySize(int* width, int* height) {
    *width = kDisplayWidth;
    *height = kDisplayHeight;
    return 1;
}

void pumpEvents() {
    if (gNull.keyHeld) {
        windowPostKey(gNull.keyHeld, 0, 0, 0);
        gNull.keyHeld = 0;
        return;
    }
    if (gNull.nextPress < std::size(kPresses) &&
        gNull.presents >= kPresses[gNull.nextPress].afterPresents) {
        gNull.keyHeld = kPresses[gNull.nextPress++].vk;
        windowPostKey(gNull.keyHeld, 1, 0, 0);
    }
}

void present(const uint16_t* pixels, int width, int height, int) {
    if (!pixels) {
        ++gNull.surfaceClosed;
        return;
    }
    if (clockMillis() != nullClock()) ++gNull.clockMismatches;
    ++gNull.presents;
    gNull.lastWidth = width;
    gNull.lastHeight = height;
    if (gNull.presents == kCloseAfterPresents) windowPostClose();
}

// Every box waits: its answer (OK) comes at the second poll.
int messageBox(AppWindow*, const char* text, const char*, unsigned) {
    gNull.boxes.push_back(text);
    gNull.boxWaiting = 1;
    return kBoxPending;
}
int pollMessageBox() {
    if (!gNull.boxWaiting) return 0;
    if (++gNull.boxPolls < 2) return 0;
    gNull.boxWaiting = 0;
    return ID_OK;
}

// Nothing but what the program needs of it; the layer does the rest.
const PlatformBackend kNullBackend = {
    .name = "null",
    .start = start,
    .stop = stop,
    .window = {.open = openWindow,
               .close = closeWindow,
               .show = showWindow,
               .displaySize = displaySize},
    .pumpEvents = pumpEvents,
    .present = present,
    .boxes = {.show = messageBox, .poll = pollMessageBox},
    .clockMillis = nullClock,
};

TEST(NullBackend, RunsTheProgramThroughTheContractAlone) {
    unsetenv("ORVAN_MSGBOX_ANSWER");
    platformAddBackend(&kNullBackend);  // once a process; a second call is refused
    ASSERT_EQ(platformBackendNamed("null"), &kNullBackend);
    PlatformOptions options{};
    options.backend = "null";
    options.native = 1;
    ASSERT_EQ(platformStart(options), 1);
    EXPECT_FALSE(platformIsHeadless());
    int width = 0, height = 0;
    ASSERT_EQ(platformSurfaceSize(&width, &height), 1) << "--native through the table";
    EXPECT_EQ(width, kDisplayWidth);
    EXPECT_EQ(height, kDisplayHeight);

    // "-tex" without its file asks whether to go on; the box is answered later, OK.
    std::string program = "orvan", tex = "-tex";
    char* argv[] = {program.data(), tex.data(), nullptr};
    appStart(2, argv);
    AppStep step;
    int waitingSteps = 0;
    do {
        step = appStep();
        waitingSteps += step.waiting;
    } while (!step.finished);
    appEnd();
    EXPECT_EQ(step.status, 0);
    EXPECT_GE(waitingSteps, 1) << "the steps said that the box waited";
    platformStop();

    ASSERT_EQ(gNull.boxes.size(), 1u);
    EXPECT_EQ(gNull.boxes[0], "texture not specified");
    EXPECT_GE(gNull.boxPolls, 2) << "the answer was taken when it came";
    EXPECT_EQ(gNull.nextPress, std::size(kPresses)) << "the keys reached the program";
    EXPECT_GE(gNull.presents, kPresses[1].afterPresents);
    EXPECT_LT(gNull.presents, kCloseAfterPresents) << "Escape ended the program";
    EXPECT_EQ(gNull.lastWidth, kDisplayWidth);
    EXPECT_EQ(gNull.lastHeight, kDisplayHeight);
    EXPECT_EQ(gNull.clockMismatches, 0) << "the program read the back end's clock";
    EXPECT_GE(gNull.surfaceClosed, 1);
    EXPECT_EQ(gNull.windowsOpened, 1);
    EXPECT_EQ(gNull.windowsClosed, 1);
    EXPECT_EQ(gNull.starts, 1);
    EXPECT_EQ(gNull.stops, 1);
}

}  // namespace
