// video_encoder_test.cpp: videos written and read back: codec, size, frames, pictures;
// gaps, and the failures that must leave no file.
#include "video/video_encoder.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "video/tests/video_reader.h"

namespace {

namespace fs = std::filesystem;

// Writes small videos through the encoder's public calls, decodes them again and compares the
// frames with the pictures that went in. A picture generated from the frame number serves as both
// input and reference, so nothing is stored between writing and checking. The usual path is open,
// push, finish, then decode, because the container is complete only after finishing. A fixture
// gives the tests separate folders, and counting the entries there shows whether a finished or
// temporary file remains.
constexpr int kWidth = 320, kHeight = 240;

// A picture that moves: colour gradients, a square travelling with the frame, and rows of
// fine grey detail like console text.
std::vector<uint16_t> picture(int frame) {
    std::vector<uint16_t> pixels(static_cast<size_t>(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            unsigned r = static_cast<unsigned>(x * 31 / kWidth);
            unsigned g = static_cast<unsigned>(y * 63 / kHeight);
            // Blue drifts with the frame and stays within its five bits over the longest run here,
            // 120 frames: (239 + 238) * 31 / 480 is 30.
            unsigned b = static_cast<unsigned>((y + frame * 2) * 31 / (kHeight + 240));
            // The remainder applies to frame * 3, so frame 39 puts the square at 20 + 117 = 137.
            // The start is at most 219, which keeps all 60 columns inside the picture.
            const int sx = 20 + frame * 3 % 200;
            if (x >= sx && x < sx + 60 && y >= 80 && y < 140) r = 31, g = 63, b = 31;
            // Six-bit green needs twice the five-bit value to look grey: 4, 8, 4 or 24, 48, 24.
            // The comma keeps the green assignment under the if, after r has its new value.
            if (y < 16) r = b = (x / 2 + y / 2) % 3 == 0 ? 4 : 24, g = r * 2;  // grey text
            pixels[static_cast<size_t>(y) * kWidth + x] =
                static_cast<uint16_t>(r << 11 | g << 5 | b);
        }
    }
    return pixels;
}

class VideoEncoderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and the test's name keep tests running at the same time out of each
        // other's folders. A parameterised test's name contains a slash, so create_directories has
        // two levels to make.
        dir = fs::temp_directory_path() /
              ("orvan_video_" + std::to_string(getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    // The folder's entries: the finished file and any temporary one left behind.
    size_t entries() const {
        return static_cast<size_t>(std::distance(fs::directory_iterator(dir), {}));
    }
    fs::path dir;
    char reason[256] = "";
};

struct Format {
    const char* name;
    const char* codec;
};

class VideoFormats : public VideoEncoderTest, public ::testing::WithParamInterface<Format> {};

TEST_P(VideoFormats, FramesComeBackAtTheirSizeAndClose) {
    const std::string path = (dir / GetParam().name).string();
    VideoEncoder* encoder = videoOpen(
        VideoSettings{path.c_str(), kWidth, kHeight, kVideoDefaultQuality}, reason, sizeof reason);
    ASSERT_NE(encoder, nullptr) << reason;
    constexpr int kFrames = 40;
    for (int i = 0; i < kFrames; ++i)
        ASSERT_TRUE(videoPush(encoder, picture(i).data(), kWidth, kHeight, i));
    ASSERT_TRUE(videoFinish(encoder, reason, sizeof reason)) << reason;
    EXPECT_EQ(entries(), 1u);

    const DecodedVideo video = decodeVideo(path.c_str());
    ASSERT_EQ(video.error, "");
    EXPECT_EQ(video.codec, GetParam().codec);
    EXPECT_EQ(video.width, kWidth);
    EXPECT_EQ(video.height, kHeight);
    EXPECT_DOUBLE_EQ(video.frameRate, 60.0);
    ASSERT_EQ(video.frames.size(), static_cast<size_t>(kFrames));
    // The codecs lose detail, so closeness is tested instead of equality. The square moves 3
    // pixels a frame, and a picture one frame out would differ along both its sides enough to fall
    // well below 35 dB.
    for (int i : {0, 20, kFrames - 1}) {
        EXPECT_GE(psnr565(video.frames[i], picture(i).data(), picture(i).size()), 35.0)
            << "frame " << i;
    }
}

// The upper-case name checks that the extension is matched without regard to case. Tests are named
// after the codec because a test name cannot contain the file name's dot.
INSTANTIATE_TEST_SUITE_P(Containers, VideoFormats,
                         ::testing::Values(Format{"v.mp4", "h264"}, Format{"V.WEBM", "vp9"}),
                         [](const auto& info) { return std::string(info.param.codec); });

TEST_F(VideoEncoderTest, AGapRepeatsTheFrameBeforeIt) {
    const std::string path = (dir / "gap.mp4").string();
    VideoEncoder* encoder =
        videoOpen(VideoSettings{path.c_str(), kWidth, kHeight, 10}, reason, sizeof reason);
    ASSERT_NE(encoder, nullptr) << reason;
    // Frames 2 and 3 are never pushed; the encoder fills them with the picture of frame 1 when
    // frame 4 arrives, so six frames come back from four pushes.
    for (int frame : {0, 1, 4, 5})
        ASSERT_TRUE(videoPush(encoder, picture(frame).data(), kWidth, kHeight, frame));
    ASSERT_TRUE(videoFinish(encoder, reason, sizeof reason)) << reason;
    const DecodedVideo video = decodeVideo(path.c_str());
    ASSERT_EQ(video.frames.size(), 6u);
    for (int i = 0; i < 6; ++i) {
        const int shown = i == 2 || i == 3 ? 1 : i;
        EXPECT_GE(psnr565(video.frames[i], picture(shown).data(), picture(shown).size()), 35.0)
            << "frame " << i;
    }
}

// After a switch of modes the surface is smaller: its frames fill the video's size.
TEST_F(VideoEncoderTest, FramesOfAnotherSizeAreScaledToTheVideos) {
    const std::string path = (dir / "modes.mp4").string();
    VideoEncoder* encoder =
        videoOpen(VideoSettings{path.c_str(), kWidth, kHeight, 10}, reason, sizeof reason);
    ASSERT_NE(encoder, nullptr) << reason;
    // Flat colours stay flat when scaled, so a full-size picture of the same value is an exact
    // reference. 0x8410 is 16, 32, 16 in 5:6:5, a mid grey, and 0xF800 is full red.
    const std::vector<uint16_t> grey(static_cast<size_t>(kWidth / 2) * kHeight / 2, 0x8410);
    const std::vector<uint16_t> big(static_cast<size_t>(kWidth * 2) * kHeight * 2, 0xF800);
    ASSERT_TRUE(videoPush(encoder, picture(0).data(), kWidth, kHeight, 0));
    ASSERT_TRUE(videoPush(encoder, grey.data(), kWidth / 2, kHeight / 2, 1));
    // This frame has four times the pixels the queue's slots were made for, so the push also
    // covers waiting for the queue to empty and enlarging them.
    ASSERT_TRUE(videoPush(encoder, big.data(), kWidth * 2, kHeight * 2, 2));
    ASSERT_TRUE(videoFinish(encoder, reason, sizeof reason)) << reason;
    const DecodedVideo video = decodeVideo(path.c_str());
    ASSERT_EQ(video.frames.size(), 3u);
    const std::vector<uint16_t> greyFull(static_cast<size_t>(kWidth) * kHeight, 0x8410);
    const std::vector<uint16_t> redFull(static_cast<size_t>(kWidth) * kHeight, 0xF800);
    EXPECT_GE(psnr565(video.frames[1], greyFull.data(), greyFull.size()), 35.0);
    EXPECT_GE(psnr565(video.frames[2], redFull.data(), redFull.size()), 35.0);
}

TEST_F(VideoEncoderTest, SettingsItCannotWriteAreRefusedWithTheirReason) {
    // The settings hold plain pointers into these strings, which must outlive the table of cases.
    const std::string missing = (dir / "no" / "such" / "v.mp4").string();
    const std::string mp4 = (dir / "v.mp4").string(), webm = (dir / "v.webm").string();
    const std::string avi = (dir / "v.avi").string();
    struct Case {
        VideoSettings settings;
        const char* reason;
    } cases[] = {
        {{avi.c_str(), kWidth, kHeight, kVideoDefaultQuality}, "ends in .mp4 (H.264) or .webm"},
        {{mp4.c_str(), 321, kHeight, kVideoDefaultQuality}, "even number of pixels"},
        {{mp4.c_str(), kWidth, kHeight, 52}, "quality for mp4 is 0 to 51, not 52"},
        {{webm.c_str(), kWidth, kHeight, 64}, "quality for webm is 0 to 63, not 64"},
        {{missing.c_str(), kWidth, kHeight, kVideoDefaultQuality}, "No such file or directory"},
    };
    for (const Case& c : cases) {
        // Cleared so that a refusal without a message cannot pass on the text of the case before.
        reason[0] = '\0';
        EXPECT_EQ(videoOpen(c.settings, reason, sizeof reason), nullptr) << c.settings.path;
        EXPECT_NE(std::string(reason).find(c.reason), std::string::npos) << reason;
    }
    EXPECT_EQ(entries(), 0u);
}

// A full disk, as a limit on the file's size: the run goes on, finishing says why, and
// neither the video nor its temporary file is left.
TEST_F(VideoEncoderTest, AFullDiskLeavesNoFile) {
    const std::string path = (dir / "full.mp4").string();
    VideoEncoder* encoder =
        videoOpen(VideoSettings{path.c_str(), kWidth, kHeight, 0}, reason, sizeof reason);
    ASSERT_NE(encoder, nullptr) << reason;
    rlimit saved;
    getrlimit(RLIMIT_FSIZE, &saved);
    // By default SIGXFSZ ends the process. Ignored, it lets the write fail with EFBIG, whose text
    // is the one expected below.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered, so it can be raised again afterwards. It is set after
    // opening, so the failure comes while frames are being written.
    small.rlim_cur = 20000;
    setrlimit(RLIMIT_FSIZE, &small);
    bool refused = false;
    // Pushing only queues a frame and the write fails later on the encoding thread, so which push
    // is refused, if any, is not fixed; only the result of finishing is checked.
    for (int i = 0; i < 120 && !refused; ++i)
        refused = !videoPush(encoder, picture(i).data(), kWidth, kHeight, i);
    const int finished = videoFinish(encoder, reason, sizeof reason);
    // The limit and the signal's handler belong to the whole process, so both are restored before
    // any check can report or end the test.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(finished);
    EXPECT_NE(std::string(reason).find("File too large"), std::string::npos) << reason;
    EXPECT_EQ(entries(), 0u);
}

TEST_F(VideoEncoderTest, AbandoningLeavesNoFile) {
    const std::string path = (dir / "cut.webm").string();
    VideoEncoder* encoder =
        videoOpen(VideoSettings{path.c_str(), kWidth, kHeight, 40}, reason, sizeof reason);
    ASSERT_NE(encoder, nullptr) << reason;
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(videoPush(encoder, picture(i).data(), kWidth, kHeight, i));
    // Abandoning joins the encoding thread before it drops the staged file, so the folder can be
    // counted at once, even if frames were still queued.
    videoAbandon(encoder);
    EXPECT_EQ(entries(), 0u);
}

}  // namespace
