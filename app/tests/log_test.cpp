// log_test.cpp: the message log: the error file's life in a run, the sinks, long messages.
#include "base/log.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/log_sinks.h"
#include "app/tests/test_files.h"
#include "platform/window.h"

namespace {

// Drives the message log through its public calls and checks what reaches the error file, the
// other sinks and standard error. A test names a file with logSetFile, which also begins a new run
// for the log, and then prints; the file is touched only by the first message. Sinks and the
// message box hook are plain functions, so what they receive is gathered in the globals gReceived
// and gBoxes. The log's settings last for the whole process, so the fixture puts them back after
// each test.
std::vector<std::string> gReceived;
void recordStdout(const char* text) {
    gReceived.push_back(std::string("stdout:") + text);
}
// The prefix tells the two recorders apart, so one vector shows the order of the calls as well as
// their text.
void recordNothing(const char* text) {
    gReceived.push_back(std::string("nothing:") + text);
}

class LogTest : public ::testing::Test {
  protected:
    // The folder's name holds the process id and the test's name, so tests running side by side
    // don't share files. error.txt itself is not created, because some tests check that it stays
    // absent.
    void SetUp() override {
        dir = testing::TempDir() + "orvan_" + std::to_string(getpid()) + "_log_" +
              testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::remove_all(dir);  // a previous run's files
        mkdir(dir.c_str(), 0777);
        path = dir + "/error.txt";
        gReceived.clear();
    }
    // The loop starts at 1 and leaves sink 0 alone; the file sink is then switched on again, since
    // a test may have disabled it. Without this, recorders and the box hook would stay active in
    // the next test.
    void TearDown() override {
        for (unsigned n = 1; n < LOG_SINK_COUNT; ++n) logDisableSink(n);
        logEnableSink(LOG_SINK_FILE);
        logSetSink(LOG_SINK_STDOUT, nullptr);
        logSetSink(LOG_SINK_NOTHING, nullptr);
        setMessageBoxHook(nullptr);
    }
    std::string dir, path;
};

TEST_F(LogTest, FirstMessageReplacesTheFileAndLaterOnesAppend) {
    std::ofstream(path) << "the previous run's message\n";
    logSetFile(path.c_str());
    logPrintf("failed to load %s\n", "data\\bump2.dat");
    logPrintf("DEFRAGMENTING texture cache....\n");
    EXPECT_EQ(readFile(path), "failed to load data\\bump2.dat\nDEFRAGMENTING texture cache....\n");
}

TEST_F(LogTest, ARunThatLogsNothingLeavesTheFileAloneAndCreatesNone) {
    // Naming the file must neither create it nor, further down, empty an existing one: only a
    // message does that.
    logSetFile(path.c_str());
    EXPECT_FALSE(exists(path));
    std::ofstream(path) << "kept\n";
    logSetFile(path.c_str());
    EXPECT_EQ(readFile(path), "kept\n");
}

TEST_F(LogTest, PercentSignsInArgumentsAreWrittenUnchanged) {
    logSetFile(path.c_str());
    // The text that comes out of formatting must not serve as a format again. If it did, the %s
    // and %d in this name would ask for arguments that were never passed.
    logPrintf("failed to load %s\n", "data\\100%s%d.dat");
    EXPECT_EQ(readFile(path), "failed to load data\\100%s%d.dat\n");
}

TEST_F(LogTest, UnopenableFileDropsMessagesSilentlyAndTheNextOpenStartsAfresh) {
    const std::string missingDir = dir + "/later";
    const std::string later = missingDir + "/error.txt";
    logSetFile(later.c_str());
    logPrintf("lost\n");  // the folder does not exist yet
    EXPECT_FALSE(exists(later));
    mkdir(missingDir.c_str(), 0777);
    std::ofstream(later) << "stale\n";
    // The failed open did not use up the fresh start: this message still replaces "stale", and the
    // one after it is appended.
    logPrintf("first that lands\n");
    logPrintf("second\n");
    EXPECT_EQ(readFile(later), "first that lands\nsecond\n");

    logSetFile(dir.c_str());  // a folder cannot be opened as a file, even by root
    logPrintf("dropped\n");
}

// What stands at the error file's name and is no file of its own is neither written
// through nor waited for: the program says so once and goes on.
TEST_F(LogTest, NamesThatAreNoFileOfTheirOwnAreNeverWrittenThrough) {
    const std::string victim = dir + "/victim.txt";
    struct Case {
        const char* what;
        std::function<void()> make;
        const char* said;
    };
    const Case cases[] = {
        {"symbolic link", [&] { ASSERT_EQ(symlink(victim.c_str(), path.c_str()), 0); },
         "a symbolic link, not a regular file"},
        {"hard link", [&] { ASSERT_EQ(link(victim.c_str(), path.c_str()), 0); },
         "a file with other names (a hard link)"},
        {"FIFO", [&] { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }, "a FIFO, not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // This removes the link or FIFO itself, never the file a link points to. The victim is
        // then written anew, as a hard link needs an existing file.
        std::filesystem::remove(path);
        std::ofstream(victim) << "precious\n";
        c.make();
        testing::internal::CaptureStderr();
        logSetFile(path.c_str());
        logPrintf("failed to load %s\n", "data\\tex.dat");
        logPrintf("DEFRAGMENTING texture cache....\n");
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(readFile(victim), "precious\n");
        // Two messages were printed but one notice is expected. Each logSetFile starts over, so
        // the next case gets its own notice.
        EXPECT_EQ(err, "orvan: cannot write the message log " + path + ": " + c.said +
                           "; its messages are not kept\n");
    }
    // A FIFO with a reader is refused all the same (its open would not wait).
    const int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK);
    // The FIFO of the last case still stands at `path`. With O_NONBLOCK, opening it for reading
    // succeeds without a writer.
    ASSERT_GE(reader, 0);
    testing::internal::CaptureStderr();
    logSetFile(path.c_str());
    logPrintf("lost\n");
    EXPECT_NE(testing::internal::GetCapturedStderr().find("a FIFO"), std::string::npos);
    char byte;
    // 0 (no writer) or -1 (nothing to read) are both fine; 1 would mean that the log had written
    // into the FIFO.
    EXPECT_LE(read(reader, &byte, 1), 0);
    close(reader);
}

TEST_F(LogTest, LongMessageIsCutToTheBufferKeepingItsLineEnd) {
    logSetFile(path.c_str());
    const std::string longName(300, 'x');
    logPrintf("failed to load %s\n", longName.c_str());
    logPrintf("next\n");
    const std::string text = readFile(path);
    const std::string first = text.substr(0, text.find('\n') + 1);
    // Uncut, the line would have 15 + 300 + 1 = 316 characters. Cut to 255 it keeps the 15 of the
    // opening words, 239 of the x's and the line end.
    EXPECT_EQ(first.size(), 255u);
    EXPECT_EQ(first.substr(0, 15), "failed to load ");
    EXPECT_EQ(text.substr(255), "next\n");
    logPrintf("%s", longName.c_str());  // no line end asked for: none added
    EXPECT_EQ(readFile(path).size(), 255u + 5u + 255u);
}

TEST_F(LogTest, SinksReceiveTheFormattedTextInNumberOrder) {
    logSetFile(path.c_str());
    logSetSink(LOG_SINK_STDOUT, recordStdout);
    logSetSink(LOG_SINK_NOTHING, recordNothing);
    // Enabled in the reverse of the expected order, so the check below shows that the sink's
    // number decides, not the order of enabling.
    logEnableSink(LOG_SINK_NOTHING);
    logEnableSink(LOG_SINK_STDOUT);
    logPrintf("gNumPoints = %d;\n", 100);
    EXPECT_EQ(gReceived, (std::vector<std::string>{"stdout:gNumPoints = 100;\n",
                                                   "nothing:gNumPoints = 100;\n"}));
    EXPECT_EQ(readFile(path), "gNumPoints = 100;\n");
}

TEST_F(LogTest, NoSinkEnabledFormatsNothing) {
    logSetFile(path.c_str());
    // The other sinks are off already, so this leaves none.
    logDisableSink(LOG_SINK_FILE);
    // Formatting this would read through a wild pointer and crash the test.
    logPrintf("%s\n", reinterpret_cast<const char*>(16));
    EXPECT_FALSE(exists(path));
}

// The texts are kept as copies, so the checks don't depend on the caller's pointers after the
// call.
struct Box {
    WindowHandle owner;
    std::string text, caption;
    unsigned flags;
};
std::vector<Box> gBoxes;
// Stands in for a real box and answers OK at once, so the test needs neither a display nor a user.
int recordBox(WindowHandle owner, const char* text, const char* caption, unsigned flags) {
    gBoxes.push_back({owner, text, caption, flags});
    return ID_OK;
}

TEST_F(LogTest, MessageBoxSinkShowsZavuvTopmostWithoutIconOrOwner) {
    gBoxes.clear();
    setMessageBoxHook(recordBox);
    logSetFile(path.c_str());
    installLogSinks();
    logEnableSink(LOG_SINK_MESSAGE_BOX);
    logPrintf("failed to spherize envmap\n");
    // An ASSERT, because the lines below read the first element.
    ASSERT_EQ(gBoxes.size(), 1u);
    EXPECT_EQ(gBoxes[0].owner, nullptr);
    EXPECT_EQ(gBoxes[0].text, "failed to spherize envmap\n");
    EXPECT_EQ(gBoxes[0].caption, "zavuv");
    // The flags are compared as a whole, so an added icon bit would fail.
    EXPECT_EQ(gBoxes[0].flags, static_cast<unsigned>(MB_OK | MB_TOPMOST));
}

}  // namespace
