// folders_test.cpp: makeDirectories makes the missing parents and refuses a file.
#include "base/folders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace {

// The process number in the name keeps test processes running at the same time out of each other's
// folders.
std::string tempPath(const std::string& name) {
    return testing::TempDir() + "orvan_folders_" + std::to_string(getpid()) + "_" + name;
}

TEST(Folders, MakeDirectoriesCreatesParentsAndRefusesAFile) {
    const std::string top = tempPath("dirs");
    // Nothing of the path exists yet, so this one call must make three levels, top, a and b, and
    // accept the trailing slash.
    EXPECT_EQ(makeDirectories((top + "/a/b/").c_str()), 1);
    struct stat info;
    ASSERT_EQ(stat((top + "/a/b").c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    std::FILE* file = std::fopen((top + "/a/file").c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    // Cleared first, so that the ENOTDIR checked below can only come from this call.
    errno = 0;
    EXPECT_EQ(makeDirectories((top + "/a/file").c_str()), 0);
    EXPECT_EQ(errno, ENOTDIR);
    EXPECT_EQ(makeDirectories((top + "/a/file/deeper").c_str()), 0);
    // Deepest first: rmdir removes only empty folders.
    std::remove((top + "/a/file").c_str());
    rmdir((top + "/a/b").c_str());
    rmdir((top + "/a").c_str());
    rmdir(top.c_str());
}

}  // namespace
