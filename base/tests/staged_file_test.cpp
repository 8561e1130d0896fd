// staged_file_test.cpp: a staged file appears under its name only when complete.
#include "base/staged_file.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

class Staged : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/staged_testXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        for (const std::string& name : names()) unlink((dir_ + "/" + name).c_str());
        rmdir(dir_.c_str());
    }
    // What the folder holds, hidden names included.
    std::vector<std::string> names() const {
        std::vector<std::string> found;
        DIR* folder = opendir(dir_.c_str());
        if (!folder) return found;
        while (const dirent* entry = readdir(folder)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") found.push_back(name);
        }
        closedir(folder);
        return found;
    }
    std::string read(const std::string& name) const {
        std::ifstream in(dir_ + "/" + name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }

    std::string dir_;
    std::unique_ptr<StagedFile> file_ = std::make_unique<StagedFile>();
};

TEST_F(Staged, TheNameAppearsOnlyOnCommitWithEveryByte) {
    ASSERT_EQ(stagedOpen(*file_, path("shot.png").c_str()), 1);
    // Small pieces through the buffer, then a block larger than it.
    const std::string small = "header", large(200000, 'x');
    stagedWrite(*file_, small.data(), small.size());
    stagedWrite(*file_, large.data(), large.size());
    const std::vector<std::string> during = names();
    ASSERT_EQ(during.size(), 1u);
    EXPECT_EQ(during[0], ".shot.png." + std::to_string(getpid()) + ".tmp");
    ASSERT_EQ(stagedCommit(*file_), 1);
    EXPECT_EQ(names(), std::vector<std::string>{"shot.png"});
    EXPECT_EQ(read("shot.png"), small + large);
}

TEST_F(Staged, AbandoningKeepsTheEarlierFile) {
    std::ofstream(path("scrn0000.tga")) << "complete";
    ASSERT_EQ(stagedOpen(*file_, path("scrn0000.tga").c_str()), 1);
    stagedWrite(*file_, "part", 4);
    stagedAbandon(*file_);
    EXPECT_EQ(names(), std::vector<std::string>{"scrn0000.tga"});
    EXPECT_EQ(read("scrn0000.tga"), "complete");
    // A commit replaces it.
    ASSERT_EQ(stagedOpen(*file_, path("scrn0000.tga").c_str()), 1);
    stagedWrite(*file_, "new", 3);
    ASSERT_EQ(stagedCommit(*file_), 1);
    EXPECT_EQ(read("scrn0000.tga"), "new");
}

TEST_F(Staged, AWriteThatFailsLeavesNoFileAndTheReason) {
    // A file-size limit makes the writes fail part of the way, as a full disk does.
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const struct rlimit small = {100000, saved.rlim_max};
    void (*oldHandler)(int) = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    ASSERT_EQ(stagedOpen(*file_, path("scrn0001.tga").c_str()), 1);
    const std::string large(300000, 'x');
    stagedWrite(*file_, large.data(), large.size());
    stagedWrite(*file_, "more", 4);
    const int committed = stagedCommit(*file_);
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(committed, 0);
    EXPECT_EQ(file_->error, EFBIG);
    EXPECT_TRUE(names().empty());
}

TEST_F(Staged, AFailureTheWriterFoundLeavesNoFile) {
    ASSERT_EQ(stagedOpen(*file_, path("scrn0002.tga").c_str()), 1);
    stagedWrite(*file_, "part", 4);
    stagedFail(*file_, EIO);
    EXPECT_EQ(stagedCommit(*file_), 0);
    EXPECT_EQ(file_->error, EIO);
    EXPECT_TRUE(names().empty());
}

TEST_F(Staged, AFolderThatCannotBeWrittenFailsAtOnce) {
    ASSERT_EQ(chmod(dir_.c_str(), 0555), 0);
    if (access(dir_.c_str(), W_OK) == 0) {
        chmod(dir_.c_str(), 0755);
        GTEST_SKIP() << "this user may write into a read-only folder (root)";
    }
    EXPECT_EQ(stagedOpen(*file_, path("scrn0003.tga").c_str()), 0);
    EXPECT_EQ(file_->error, EACCES);
    chmod(dir_.c_str(), 0755);
    EXPECT_TRUE(names().empty());
}

TEST_F(Staged, OnlyARegularFileIsReplaced) {
    ASSERT_EQ(symlink("/dev/full", path("scrn0004.tga").c_str()), 0);
    ASSERT_EQ(mkdir(path("scrn0005.tga").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo(path("scrn0006.tga").c_str(), 0644), 0);
    for (const char* name : {"scrn0004.tga", "scrn0005.tga", "scrn0006.tga"}) {
        EXPECT_EQ(stagedOpen(*file_, path(name).c_str()), 0) << name;
        EXPECT_EQ(file_->error, kStagedNotRegular);
        EXPECT_STREQ(stagedErrorText(file_->error), "not a regular file");
    }
    rmdir(path("scrn0005.tga").c_str());
    EXPECT_EQ(names().size(), 2u);  // the link and the FIFO, nothing else
}

TEST_F(Staged, AMissingFolderOrANameTooLongFailsAtOnce) {
    EXPECT_EQ(stagedOpen(*file_, path("missing/scrn.tga").c_str()), 0);
    EXPECT_EQ(file_->error, ENOENT);
    EXPECT_EQ(stagedOpen(*file_, std::string(PATH_MAX, 'n').c_str()), 0);
    EXPECT_EQ(file_->error, ENAMETOOLONG);
}

// A file or a link already at the temporary name is never written through: the staged file
// takes another name, and what was there stays as it was.
TEST_F(Staged, ATakenTemporaryNameIsLeftAloneAndAnotherIsUsed) {
    const std::string pid = std::to_string(getpid());
    std::ofstream(path("victim")) << "precious";
    ASSERT_EQ(link(path("victim").c_str(), path(".scrn0000.tga." + pid + ".tmp").c_str()), 0);
    ASSERT_EQ(symlink("victim", path(".scrn0000.tga." + pid + "-2.tmp").c_str()), 0);
    ASSERT_EQ(stagedOpen(*file_, path("scrn0000.tga").c_str()), 1);
    EXPECT_EQ(std::string(file_->tempPath), path(".scrn0000.tga." + pid + "-3.tmp"));
    stagedWrite(*file_, "capture", 7);
    ASSERT_EQ(stagedCommit(*file_), 1);
    EXPECT_EQ(read("scrn0000.tga"), "capture");
    EXPECT_EQ(read("victim"), "precious");
    EXPECT_EQ(read(".scrn0000.tga." + pid + ".tmp"), "precious");
}

// A process ended by a signal removes what it was writing from its handler.
TEST_F(Staged, ASignalHandlerRemovesTheFilesBeingWritten) {
    auto other = std::make_unique<StagedFile>();
    ASSERT_EQ(stagedOpen(*file_, path("scrn0007.tga").c_str()), 1);
    ASSERT_EQ(stagedOpen(*other, path("frame000001.png").c_str()), 1);
    stagedWrite(*file_, "part", 4);
    stagedRemoveAllFromSignal();
    EXPECT_TRUE(names().empty());
    stagedAbandon(*file_);
    stagedAbandon(*other);
    // Committed and abandoned files are off the list: their names stay.
    ASSERT_EQ(stagedOpen(*file_, path("scrn0008.tga").c_str()), 1);
    ASSERT_EQ(stagedCommit(*file_), 1);
    stagedRemoveAllFromSignal();
    EXPECT_EQ(names(), std::vector<std::string>{"scrn0008.tga"});
}

// A handler that ends the process may run on another thread than the writer's, which goes
// on writing until the process is gone (a preempted handler lets it run for a while): after
// the handler's two calls, it creates no file and leaves none. In a child, since the refusal
// is never undone.
TEST_F(Staged, AfterTheEndingHandlerAWriterOnAnotherThreadLeavesNoFile) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::atomic<int> written{0};
        std::thread writer([&] {
            static StagedFile file;
            for (int i = 0;; ++i) {
                const std::string name = path("scrn" + std::to_string(i % 4) + ".tga");
                if (!stagedOpen(file, name.c_str())) {
                    // Refused: the only failure in this folder, and nothing is left of it.
                    _exit(file.error == EINTR ? 0 : 3);
                }
                stagedWrite(file, "capture", 7);
                stagedCommit(file);
                written.fetch_add(1);
            }
        });
        while (written.load() < 20) std::this_thread::yield();
        stagedRefuseNewFromSignal();
        stagedRemoveAllFromSignal();
        // The writer ends the process; a writer still writing by then fails the test.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        _exit(4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    for (const std::string& name : names()) EXPECT_NE(name[0], '.') << name;
}

// What ended processes left is removed; what live ones write, and names not of this form,
// stay.
TEST_F(Staged, LeftoversOfEndedProcessesAreRemoved) {
    const pid_t child = fork();
    if (child == 0) _exit(0);
    ASSERT_GT(child, 0);
    waitpid(child, nullptr, 0);
    const std::string dead = std::to_string(child), live = std::to_string(getppid());
    const std::vector<std::string> removed = {".scrn0000.tga." + dead + ".tmp",
                                              ".frame000001.png." + dead + "-2.tmp"};
    const std::vector<std::string> kept = {
        ".scrn0001.tga." + live + ".tmp", ".notes." + dead + ".txt",
        "scrn0002.tga." + dead + ".tmp", ".scrn0003.tga.x" + dead + ".tmp"};
    for (const std::string& name : removed) std::ofstream(path(name)) << "part";
    for (const std::string& name : kept) std::ofstream(path(name)) << "other";
    EXPECT_EQ(stagedRemoveLeftovers(dir_.c_str()), 2);
    std::vector<std::string> left = names();
    std::sort(left.begin(), left.end());
    std::vector<std::string> expected = kept;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(left, expected);
    EXPECT_EQ(stagedRemoveLeftovers(path("missing").c_str()), 0);
}

}  // namespace
