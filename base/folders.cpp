// folders.cpp: making the folders that files are written into.
#include "base/folders.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstring>

// Creates a folder path level by level in a local copy, cut at each slash in turn, then checks the
// whole path.
int makeDirectories(const char* path) {
    char partial[PATH_MAX];
    const size_t length = std::strlen(path);
    if (length >= sizeof partial) {
        errno = ENAMETOOLONG;
        return 0;
    }
    std::memcpy(partial, path, length + 1);
    // Starting at 1 skips a leading slash: "/a/b" makes /a, then /a/b at the terminator.
    for (size_t i = 1; i <= length; ++i) {
        if (partial[i] != '/' && partial[i] != '\0') continue;
        const char kept = partial[i];
        partial[i] = '\0';
        const int made = mkdir(partial, 0777) == 0 || errno == EEXIST;
        partial[i] = kept;
        if (!made) return 0;
    }
    // EEXIST also comes for a plain file, so stat decides.
    struct stat info;
    if (stat(path, &info) != 0) return 0;
    if (!S_ISDIR(info.st_mode)) {
        errno = ENOTDIR;
        return 0;
    }
    return 1;
}
