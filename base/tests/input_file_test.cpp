// input_file_test.cpp: opening input files: regular files only, never waiting.
#include "base/input_file.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

// A folder of its own for each test process: ctest runs tests side by side.
class InputFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = testing::TempDir() + "orvan_input_" + std::to_string(getpid());
        mkdir(dir.c_str(), 0755);
    }
    // The folder may hold subfolders, a FIFO and a socket, hence a recursive removal; the single
    // quotes keep the shell from splitting a path with spaces.
    void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }
    std::string dir;
};

// Runs one table of paths through openInputFile: a null reason means the file must open and read
// back, any other text must be matched exactly, with a null file returned.
TEST_F(InputFileTest, OnlyRegularFilesOpenAndTheRestSayWhatTheyAre) {
    const std::string regular = dir + "/regular.dat";
    std::ofstream(regular) << "abc";
    const std::string fifo = dir + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);  // no writer: a blocking open would wait for ever
    const std::string socketPath = dir + "/socket";
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address starts zeroed and at most size - 1 bytes are copied, so the path stays
    // NUL-terminated.
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    // Binding is what creates the socket's name in the folder; no listen or connection is needed
    // for the open to fail.
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    // A directory, a FIFO and a device are refused with a text naming their kind; for the missing
    // name, the path below a file and the socket the reason is the system's own error text.
    const struct {
        std::string path;
        const char* reason;  // nullptr: opens
    } cases[] = {
        {regular, nullptr},
        {dir, "a directory, not a regular file"},
        {fifo, "a FIFO, not a regular file"},
        {"/dev/null", "a device, not a regular file"},
        {dir + "/missing.dat", "No such file or directory"},
        {regular + "/below", "Not a directory"},
        {socketPath, "No such device or address"},  // the system refuses to open a socket
    };
    for (const auto& c : cases) {
        std::string reason;
        std::FILE* file = openInputFile(c.path.c_str(), reason);
        if (!c.reason) {
            ASSERT_NE(file, nullptr) << c.path << ": " << reason;
            char text[4] = {};
            // Asks for four bytes of a three-byte file, so that 3 also proves the file ends there;
            // the untouched fourth byte terminates the string compared next.
            EXPECT_EQ(std::fread(text, 1, sizeof text, file), 3u);
            EXPECT_STREQ(text, "abc");
            std::fclose(file);
            continue;
        }
        EXPECT_EQ(file, nullptr) << c.path;
        EXPECT_EQ(reason, c.reason) << c.path;
    }
    close(listener);
}

TEST_F(InputFileTest, BackslashesAreFolderSeparators) {
    mkdir((dir + "/data").c_str(), 0755);
    std::ofstream(dir + "/data/tex.dat") << "texels";
    const std::string windowsName = dir + "\\data\\tex.dat";
    // Every backslash is turned into a slash, including the one right after the folder's name.
    EXPECT_EQ(inputFileHostPath(windowsName.c_str()), dir + "/data/tex.dat");
    std::string text, reason;
    ASSERT_EQ(readInputFile(windowsName.c_str(), text, reason), 1) << reason;
    EXPECT_EQ(text, "texels");
}

// Sets the global gDataFolder and changes the working folder, both shared by the whole process, so
// both are put back at the end for the tests that follow.
TEST_F(InputFileTest, TheProgramsDataNamesLieInTheDataFolderWhereverItIs) {
    mkdir((dir + "/data").c_str(), 0755);
    std::ofstream(dir + "/data/bump0.dat") << "bumps";
    gDataFolder = dir;
    EXPECT_EQ(inputFileHostPath("data\\bump0.dat"), dir + "/data/bump0.dat");
    // Paths a user types are taken as given.
    EXPECT_EQ(inputFileHostPath("data/bump0.dat"), "data/bump0.dat");
    EXPECT_EQ(inputFileHostPath("/tmp/data\\x"), "/tmp/data/x");
    std::string text, reason;
    EXPECT_EQ(readInputFile("data\\bump0.dat", text, reason), 1) << reason;
    EXPECT_EQ(text, "bumps");

    // The search starts in the working folder, which here holds no data/.
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    // Taken after the chdir, so that the list and the search below work from the same working
    // folder.
    const std::vector<std::string> candidates = dataFolderCandidates();
    EXPECT_EQ(dataFolderFind(), 1);
    EXPECT_EQ(gDataFolder, candidates[0]);
    ASSERT_EQ(chdir(here), 0);
    gDataFolder.clear();
}

TEST_F(InputFileTest, WholeFileKeepsNulBytes) {
    const std::string path = dir + "/nul.script";
    // The explicit length is needed, as the constructor would otherwise stop at the first NUL. It
    // counts 13 bytes for the first line, the NUL, a line feed, 8 for the last line and the
    // literal's own terminator: 24.
    const std::string content("1 keydown 32\n\0\n5 close\n", 24);
    std::ofstream(path, std::ios::binary) << content;
    std::string text, reason;
    ASSERT_EQ(readInputFile(path.c_str(), text, reason), 1) << reason;
    EXPECT_EQ(text, content);
    EXPECT_EQ(readInputFile(dir.c_str(), text, reason), 0);
    EXPECT_EQ(reason, "a directory, not a regular file");
    EXPECT_EQ(text, content);  // left as it was
}

// A file read whole has a limit: past it the file is refused by its size, before its
// content is read.
TEST_F(InputFileTest, AWholeFileLargerThanTheLimitIsRefused) {
    const std::string path = dir + "/big.script";
    std::ofstream(path) << std::string(2048, 'x');
    std::string text = "earlier", reason;
    // The limit is inclusive: 2048 bytes pass a limit of 2048, and one less refuses them.
    EXPECT_EQ(readInputFile(path.c_str(), text, reason, 2048), 1) << reason;
    EXPECT_EQ(text.size(), 2048u);
    // Put back so that the check after the refusal can tell an untouched string from an emptied
    // one.
    text = "earlier";
    EXPECT_EQ(readInputFile(path.c_str(), text, reason, 2047), 0);
    EXPECT_EQ(reason, "larger than the limit of 2047 bytes");
    EXPECT_EQ(text, "earlier");
    // 1024 is reported as 1 KiB, while 2047 above, not a whole number of KiB, is given in bytes.
    EXPECT_EQ(readInputFile(path.c_str(), text, reason, 1024), 0);
    EXPECT_EQ(reason, "larger than the limit of 1 KiB");
    // The shift is done in off_t because 8 << 30 does not fit a 32-bit int.
    ASSERT_EQ(truncate(path.c_str(), off_t{8} << 30), 0);  // 8 GiB, sparse
    // With no limit passed the default applies, which the reason shows to be 64 MiB.
    EXPECT_EQ(readInputFile(path.c_str(), text, reason), 0);
    EXPECT_EQ(reason, "larger than the limit of 64 MiB");
}

}  // namespace
