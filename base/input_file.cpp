// input_file.cpp: opening the files the program reads: never blocking, regular files only.
#include "base/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "base/quoted.h"

namespace {

// Turns the program's file names into host paths and opens or reads what stands there.
// dataFolderFind has to run first: it fills the shared gDataFolder, which inputFileHostPath puts
// in front of the program's own data names. openInputFile opens that path, and readInputFile
// builds on it. Both hand failures back as text in reason.
std::string limitText(size_t limit) {
    // The largest unit that divides evenly keeps the figure exact: 3072 gives "3 KiB", 1536 gives
    // "1536 bytes".
    if (limit % (1u << 20) == 0) return std::to_string(limit >> 20) + " MiB";
    if (limit % (1u << 10) == 0) return std::to_string(limit >> 10) + " KiB";
    return std::to_string(limit) + " bytes";
}

}  // namespace

std::string gDataFolder;

const char* notRegularFileText(unsigned mode) {
    if (S_ISDIR(mode)) return "a directory, not a regular file";
    // Seen only with a mode from lstat, as the log passes; stat and fstat follow the link.
    if (S_ISLNK(mode)) return "a symbolic link, not a regular file";
    if (S_ISFIFO(mode)) return "a FIFO, not a regular file";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device, not a regular file";
    if (S_ISSOCK(mode)) return "a socket, not a regular file";
    return "something else, not a regular file";
}

int isDataName(const char* path) {
    return std::strncmp(path, "data\\", 5) == 0;
}

std::string inputFileHostPath(const char* path) {
    std::string hostPath(path);
    std::replace(hostPath.begin(), hostPath.end(), '\\', '/');
    // Tests the original path, since hostPath has lost its backslashes by now. With the folder
    // /opt/x, "data\tex.dat" becomes /opt/x/data/tex.dat, while "data/tex.dat" stays relative.
    if (isDataName(path) && !gDataFolder.empty()) hostPath = gDataFolder + "/" + hostPath;
    return hostPath;
}

std::vector<std::string> dataFolderCandidates() {
    namespace fs = std::filesystem;
    std::error_code error;
    // A working folder that cannot be read gives an empty path, which the loop below skips.
    std::vector<fs::path> folders{fs::current_path(error)};
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    if (!error) {
        folders.push_back(program.parent_path());
        folders.push_back(program.parent_path() / ORVAN_DATA_DIR_FROM_BIN);
    }
    folders.push_back(ORVAN_DATA_DIR);
    std::vector<std::string> candidates;
    for (const fs::path& folder : folders) {
        if (folder.empty()) continue;
        // weakly_canonical accepts folders that do not exist and resolves links, so two spellings
        // of one folder compare equal below.
        const std::string shown = fs::weakly_canonical(folder, error).string();
        const std::string name = error ? folder.lexically_normal().string() : shown;
        if (std::find(candidates.begin(), candidates.end(), name) == candidates.end())
            candidates.push_back(name);
    }
    return candidates;
}

int dataFolderFind() {
    gDataFolder.clear();
    const std::vector<std::string> candidates = dataFolderCandidates();
    std::string broken;  // why the working folder's data/ is not taken, when it has one
    for (const std::string& folder : candidates) {
        const std::string first = folder + "/data/bump0.dat";
        struct stat info;
        const int found = stat(first.c_str(), &info);
        // Kept now, because the second stat below may overwrite errno.
        const int error = errno;
        if (found == 0 && S_ISREG(info.st_mode)) {
            gDataFolder = folder;
            if (!broken.empty()) {
                std::fprintf(stderr,
                             "orvan: the working folder's data/ is broken (%s); taking %s/data\n",
                             broken.c_str(), quoteFileName(folder).c_str());
            }
            return 1;
        }
        struct stat data;
        // Comparing addresses picks out the first candidate; a broken data/ in a later one is
        // passed over without a note.
        if (&folder == &candidates.front() && stat((folder + "/data").c_str(), &data) == 0 &&
            S_ISDIR(data.st_mode)) {
            broken = std::string("data/bump0.dat: ") +
                     (found == 0 ? notRegularFileText(info.st_mode) : std::strerror(error));
        }
    }
    return 0;
}

std::FILE* openInputFile(const char* path, std::string& reason) {
    const std::string hostPath = inputFileHostPath(path);
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer, and some
    // devices wait for a carrier. O_NOCTTY: a terminal never becomes ours.
    const int fd = open(hostPath.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        reason = std::strerror(errno);
        return nullptr;
    }
    struct stat info;
    if (fstat(fd, &info) != 0) {
        reason = std::strerror(errno);
        close(fd);
        return nullptr;
    }
    // Checked on the open descriptor, not on the name, so the file judged is the file that is
    // read.
    if (!S_ISREG(info.st_mode)) {
        reason = notRegularFileText(info.st_mode);
        close(fd);
        return nullptr;
    }
    // On success the stream owns fd and fclose closes it; on failure fd is still ours to close,
    // after errno has been read.
    std::FILE* file = fdopen(fd, "rb");
    if (!file) {
        reason = std::strerror(errno);
        close(fd);
    }
    return file;
}

int readInputFile(const char* path, std::string& text, std::string& reason, size_t limit) {
    std::FILE* file = openInputFile(path, reason);
    if (!file) return 0;
    const std::string tooLarge = "larger than the limit of " + limitText(limit);
    // The size says it before anything is read; a file that grows while it is read is
    // stopped at the limit all the same.
    struct stat info;
    if (fstat(fileno(file), &info) == 0 && static_cast<uint64_t>(info.st_size) > limit) {
        std::fclose(file);
        reason = tooLarge;
        return 0;
    }
    std::string content;
    char block[4096];
    size_t n;
    while ((n = std::fread(block, 1, sizeof block, file)) > 0) {
        // content never exceeds limit, so the subtraction cannot wrap. With a limit of 10000, two
        // full blocks leave 1808, and a third full block is refused.
        if (n > limit - content.size()) {
            std::fclose(file);
            reason = tooLarge;
            return 0;
        }
        content.append(block, n);
    }
    const bool failed = std::ferror(file);
    // Saved before fclose, which may change errno.
    const int error = errno;
    std::fclose(file);
    if (failed) {
        reason = std::strerror(error);
        return 0;
    }
    // Reached only on success: after a failure the caller's text is as it was.
    text = std::move(content);
    return 1;
}
