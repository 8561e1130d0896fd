// capture_test.cpp: TGA files written from the frame buffer.
#include "capture/capture.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/log.h"
#include "base/settings.h"
#include "tessra/tessra.h"

namespace {

// Written in the byte order the surface is opened with, red lowest. The TGA file stores blue
// first, so red turns up as the third byte of a pixel there.
constexpr uint32_t kRed = 0x000000FF;  // 0xAABBGGRR
constexpr uint32_t kGreen = 0x0000FF00;
constexpr uint32_t kWhite = 0x00FFFFFF;

// One 640 x 480 surface for the whole test program.
class Surface : public ::testing::Environment {
  public:
    void SetUp() override {
        ASSERT_EQ(rasInit(), 1);
        ASSERT_EQ(rasSelectBoard(0), 1);
        // With the origin at the upper left, y grows downwards, and the tests' "top" and "bottom"
        // rely on that.
        surface_ = rasOpenSurface(nullptr, RAS_RES_640x480, RAS_REFRESH_NONE, RAS_COLORFMT_ABGR,
                                  RAS_ORIGIN_UPPER_LEFT, 2, 1);
        ASSERT_NE(surface_, 0u);
    }
    void TearDown() override {
        // The capture buffers are globals that survive from test to test, so they are freed here
        // once, after the last one.
        captureRelease();
        rasCloseSurface(surface_);
        rasShutdown();
    }

  private:
    RasSurface surface_ = 0;
};
// The variable exists to make the call run during static initialization, before the tests start.
// The framework takes ownership of the object, so it must not be deleted here.
const auto* const kSurface = ::testing::AddGlobalTestEnvironment(new Surface);

// Gives each test a fresh folder and removes it afterwards. Files are deleted by the names
// recorded through path(), so a test has to pass every file it creates through it, or the final
// rmdir fails.
class Capture : public ::testing::Test {
  protected:
    void SetUp() override {
        // A writable array, because mkdtemp replaces the X characters in place.
        char pattern[] = "/tmp/capture_testXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        // rasClear fills only the clip rectangle, so it is reset to the whole surface in case an
        // earlier test left it smaller.
        rasSetClipRect(0, 0, 640, 480);
        // Failures are reported to the message log: into this folder, not the working one.
        logSetFile(path("error.txt").c_str());
    }
    void TearDown() override {
        // Points the log away from the folder before that folder is deleted.
        logSetFile("error.txt");
        // Names may be listed twice or never have been created; remove just fails for those, and
        // the result is ignored.
        for (const std::string& name : made_) std::remove(name.c_str());
        rmdir(dir_.c_str());
    }
    // Records the name for cleanup as well as returning it, and is sometimes called for the
    // recording alone.
    std::string path(const std::string& name) {
        made_.push_back(dir_ + "/" + name);
        return made_.back();
    }
    // The folder's names, hidden ones included, in order.
    std::vector<std::string> list() const {
        std::vector<std::string> names;
        DIR* folder = opendir(dir_.c_str());
        // A folder that cannot be opened yields an empty list instead of a call to readdir with
        // null.
        while (const dirent* entry = folder ? readdir(folder) : nullptr) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        if (folder) closedir(folder);
        std::sort(names.begin(), names.end());
        return names;
    }
    static std::vector<uint8_t> readFile(const std::string& name) {
        // A missing file reads as an empty vector, so a size check afterwards catches it.
        std::ifstream in(name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Fills one pixel of the back buffer through the clip rectangle.
    static void setPixel(int x, int y, uint32_t color) {
        // A clip rectangle of one pixel turns the clear into a single-pixel write; the full clip
        // is restored so that later clears cover the surface again.
        rasSetClipRect(x, y, x + 1, y + 1);
        rasClear(color, 0, 0xFFFF);
        rasSetClipRect(0, 0, 640, 480);
    }

    std::string dir_;
    std::vector<std::string> made_;
};

TEST_F(Capture, FullScreenFileHasTheHeaderAndEveryPixel) {
    ASSERT_EQ(captureSetup(0, 0, 640, 480), 1);
    rasClear(kWhite, 0, 0xFFFF);
    const std::string name = path("full.tga");
    ASSERT_EQ(captureWrite(name.c_str()), 1);
    const std::vector<uint8_t> file = readFile(name);
    // 640 x 480 x 3 = 921600 bytes after the 18-byte header.
    ASSERT_EQ(file.size(), 18u + 921600u);
    const std::vector<uint8_t> header(file.begin(), file.begin() + 18);
    // Sizes are stored low byte first: 640 is 0x0280, hence 80 02, and 480 is 0x01E0, hence E0 01.
    EXPECT_EQ(header, (std::vector<uint8_t>{0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x02, 0xE0,
                                            0x01, 24, 0}));
    // 0xFFFF keeps the low bits of each byte zero.
    EXPECT_EQ(file[18], 0xF8);
    EXPECT_EQ(file[19], 0xFC);
    EXPECT_EQ(file[20], 0xF8);
    // The last byte is the red of the top-right pixel, which shows that the conversion reached the
    // end of the buffer.
    EXPECT_EQ(file[file.size() - 1], 0xF8);
}

TEST_F(Capture, PureRedAndGreenAndTheTopLeftPixelInTheLastRow) {
    // A 4 x 3 rectangle at (10, 20): odd height, so the middle row stays in place.
    ASSERT_EQ(captureSetup(10, 20, 4, 3), 1);
    rasClear(0, 0, 0xFFFF);
    setPixel(10, 20, kRed);    // top-left of the rectangle
    setPixel(13, 22, kGreen);  // bottom-right
    setPixel(11, 21, kWhite);  // middle row
    const std::string name = path("small.tga");
    ASSERT_EQ(captureWrite(name.c_str()), 1);
    const std::vector<uint8_t> file = readFile(name);
    ASSERT_EQ(file.size(), 18u + 4 * 3 * 3);
    EXPECT_EQ(file[12], 4);
    EXPECT_EQ(file[14], 3);
    const auto pixelAt = [&](int row, int column) {  // rows as stored: 0 is the bottom
        // Three bytes per pixel and four pixels per row: row 2, column 0 starts at 18 + 3 x 8 =
        // 42.
        const size_t k = 18 + 3 * (row * 4 + column);
        return std::vector<uint8_t>{file[k], file[k + 1], file[k + 2]};
    };
    // Screen pixel (10, 20) is the rectangle's top-left corner, and the flip moves its row from
    // first to last.
    EXPECT_EQ(pixelAt(2, 0), (std::vector<uint8_t>{0x00, 0x00, 0xF8}));  // red, last row
    EXPECT_EQ(pixelAt(0, 3), (std::vector<uint8_t>{0x00, 0xFC, 0x00}));  // green, first row
    EXPECT_EQ(pixelAt(1, 1), (std::vector<uint8_t>{0xF8, 0xFC, 0xF8}));  // middle row kept
    // The two remaining corners must stay black: without the flip, red would land here and green
    // in the corner checked next; mirrored columns would swap the two.
    EXPECT_EQ(pixelAt(0, 0), (std::vector<uint8_t>{0, 0, 0}));
    EXPECT_EQ(pixelAt(2, 3), (std::vector<uint8_t>{0, 0, 0}));
}

// Half of one row is zero in integer division, so the swap loop does not run at all.
TEST_F(Capture, OneRowNeedsNoFlip) {
    ASSERT_EQ(captureSetup(0, 5, 2, 1), 1);
    rasClear(0, 0, 0xFFFF);
    setPixel(0, 5, kRed);
    const std::string name = path("row.tga");
    ASSERT_EQ(captureWrite(name.c_str()), 1);
    const std::vector<uint8_t> file = readFile(name);
    ASSERT_EQ(file.size(), 18u + 6);
    // Byte 20 is the red of the first pixel, byte 23 the red of its black neighbour.
    EXPECT_EQ(file[20], 0xF8);
    EXPECT_EQ(file[23], 0x00);
}

TEST_F(Capture, WithoutBuffersNothingIsWritten) {
    // Sets both buffer pointers to null, which captureWrite checks before it opens any file.
    captureRelease();
    const std::string name = path("none.tga");
    EXPECT_EQ(captureWrite(name.c_str()), 0);
    EXPECT_NE(access(name.c_str(), F_OK), 0);  // not even created
}

TEST_F(Capture, RectangleOutsideTheSurfaceFails) {
    // The rectangle would end at x = 664, past the 640-pixel surface. Setup accepts it, as it only
    // stores numbers and allocates; the failure comes from the read.
    ASSERT_EQ(captureSetup(600, 0, 64, 8), 1);
    EXPECT_EQ(captureWrite(path("outside.tga").c_str()), 0);
}

TEST_F(Capture, FramesAreNumberedOnlyWhenWritten) {
    ASSERT_EQ(captureSetup(0, 0, 8, 8), 1);
    rasClear(kRed, 0, 0xFFFF);
    gCaptureNumber = 7;
    gCapturesLeft = 4;
    // captureFrame builds the names itself, so the two files it should create are recorded for
    // cleanup by hand below.
    const std::string format = dir_ + "/scrn%.4d.tga";
    path("scrn0007.tga");
    path("scrn0008.tga");

    EXPECT_EQ(captureFrame(format.c_str()), 1);
    EXPECT_EQ(gCaptureNumber, 8);
    EXPECT_EQ(gCapturesLeft, 3);
    EXPECT_EQ(readFile(dir_ + "/scrn0007.tga").size(), 18u + 8 * 8 * 3);

    // A folder that does not exist: the capture is used up, the number is not.
    EXPECT_EQ(captureFrame((dir_ + "/missing/scrn%.4d.tga").c_str()), 0);
    EXPECT_EQ(gCaptureNumber, 8);
    EXPECT_EQ(gCapturesLeft, 2);

    // A failed read leaves it unchanged too; the next capture reuses the name.
    ASSERT_EQ(captureSetup(636, 0, 8, 8), 1);
    EXPECT_EQ(captureFrame(format.c_str()), 0);
    EXPECT_EQ(gCaptureNumber, 8);
    ASSERT_EQ(captureSetup(0, 0, 8, 8), 1);
    EXPECT_EQ(captureFrame(format.c_str()), 1);
    EXPECT_EQ(gCaptureNumber, 9);
    // Four attempts from 4 leave 0, although only two files were written: failures use up a
    // capture but not a number.
    EXPECT_EQ(gCapturesLeft, 0);
}

// A file-size limit makes the writes fail part of the way, as a full disk does.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        // By default this signal ends the process when a write passes the limit; ignored, the
        // write fails with an error instead. That is why it is set before the limit is lowered.
        oldHandler_ = signal(SIGXFSZ, SIG_IGN);
        // Only the soft limit is lowered. The hard limit stays, so the destructor can raise the
        // soft one again without privileges.
        const struct rlimit limit = {bytes, saved_.rlim_max};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        // Undone in reverse order, so the signal is still ignored as long as the low limit
        // applies.
        setrlimit(RLIMIT_FSIZE, &saved_);
        signal(SIGXFSZ, oldHandler_);
    }

  private:
    struct rlimit saved_;
    void (*oldHandler_)(int);
};

TEST_F(Capture, AFailedWriteLeavesNoPartialFileAndKeepsTheEarlierOne) {
    ASSERT_EQ(captureSetup(0, 0, 64, 64), 1);
    rasClear(kWhite, 0, 0xFFFF);
    const std::string name = path("scrn0000.tga");
    ASSERT_EQ(captureWrite(name.c_str()), 1);
    const std::vector<uint8_t> complete = readFile(name);
    // A different colour from the first capture, so that any overwriting, even partial, would show
    // in the comparison with the earlier bytes.
    rasClear(kRed, 0, 0xFFFF);
    {
        // The file needs 18 + 64 x 64 x 3 = 12306 bytes, so the limit is hit about a third of the
        // way. The block ends the limit before the checks.
        FileSizeLimit limit(4096);
        EXPECT_EQ(captureWrite(name.c_str()), 0);
    }
    EXPECT_STREQ(captureWriteError(), "File too large");
    EXPECT_EQ(readFile(name), complete);
    {
        FileSizeLimit limit(4096);
        EXPECT_EQ(captureWrite(path("scrn0001.tga").c_str()), 0);
    }
    EXPECT_NE(access(path("scrn0001.tga").c_str(), F_OK), 0);
    // A name that leads to a device is not written through.
    ASSERT_EQ(symlink("/dev/full", path("scrn0002.tga").c_str()), 0);
    EXPECT_EQ(captureWrite(path("scrn0002.tga").c_str()), 0);
    // Writing to this device would fail with a full-disk error; this text instead shows that the
    // name was refused for what it leads to.
    EXPECT_STREQ(captureWriteError(), "not a regular file");
    EXPECT_EQ(captureWrite("/dev/full"), 0);
    // Hidden names are listed too, so a forgotten temporary file would fail this check. The link
    // itself stays, and there is no log, because captureWrite does not report.
    EXPECT_EQ(list(), (std::vector<std::string>{"scrn0000.tga", "scrn0002.tga"}));
}

TEST_F(Capture, AFailureIsReportedOnceAndShownForAWhile) {
    ASSERT_EQ(captureSetup(0, 0, 8, 8), 1);
    gCaptureNumber = 3;
    gCapturesLeft = 3;
    // The clock is set by hand, so the lifetime of the notice can be tested without waiting.
    clockSet(1000);
    // captureFrame formats names into 64 bytes; this one takes 44 characters, so it is not cut
    // short and can be compared in full.
    const std::string missing = dir_ + "/missing/scrn%.4d.tga";
    testing::internal::CaptureStderr();
    // The number does not advance on failure, so all three attempts fail with the same name and
    // reason, and only the first is reported.
    for (int frame = 0; frame < 3; ++frame) {
        EXPECT_EQ(captureFrame(missing.c_str()), 0);
        clockAdvance(16);
    }
    const std::string said =
        "cannot write capture " + dir_ + "/missing/scrn0003.tga: No such file or directory";
    // Compares everything printed since the capture of the stream began, so a second report would
    // fail here.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "orvan: " + said + "\n");
    const std::vector<uint8_t> logged = readFile(dir_ + "/error.txt");
    EXPECT_EQ(std::string(logged.begin(), logged.end()), said + "\n");
    EXPECT_EQ(gCaptureNumber, 3);
    EXPECT_EQ(gCapturesLeft, 0);
    ASSERT_NE(captureNotice(), nullptr);
    EXPECT_EQ(captureNotice(), said);
    // A repeated failure renews the time even when it is not reported. The last was at 1032 and
    // the clock stands at 1048; adding 5000 makes the notice 5016 ms old, past its limit.
    clockAdvance(kCaptureNoticeMillis);
    EXPECT_EQ(captureNotice(), nullptr);

    // A success ends the failure; the same failure after it is reported again.
    gCapturesLeft = 2;
    path("scrn0003.tga");
    testing::internal::CaptureStderr();
    EXPECT_EQ(captureFrame((dir_ + "/scrn%.4d.tga").c_str()), 1);
    EXPECT_EQ(captureNotice(), nullptr);
    // The success moved the number on to 4; setting it back produces exactly the name that failed
    // before.
    gCaptureNumber = 3;
    EXPECT_EQ(captureFrame(missing.c_str()), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "orvan: " + said + "\n");
    EXPECT_NE(captureNotice(), nullptr);
}

// The first free number is past every capture file of either form; other names, numbers
// no run reaches and what is not a file do not count.
TEST_F(Capture, TheFirstFreeNumberIsPastEveryEarlierCapture) {
    EXPECT_EQ(captureFirstFreeNumber(dir_.c_str()), 0);
    for (const char* name : {"scrn0003.tga", "scrn12.tga", "scrnx.tga", "scrn40.tga.txt",
                             "scrn1234567890.tga", "scrn-5.tga", "shot77.tga"}) {
        std::ofstream(path(name)) << "old";
    }
    ASSERT_EQ(symlink("/dev/null", path("scrn99.tga").c_str()), 0);
    ASSERT_EQ(mkdir(path("scrn98.tga").c_str(), 0755), 0);
    EXPECT_EQ(captureFirstFreeNumber(dir_.c_str()), 13);
    EXPECT_EQ(captureFirstFreeNumber(path("missing").c_str()), 0);
    rmdir(path("scrn98.tga").c_str());
}

}  // namespace
