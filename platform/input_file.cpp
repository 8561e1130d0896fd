// input_file.cpp: opening the files the program reads: never blocking, regular files only.
#include "platform/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#ifndef ORVAN_DATA_DIR
#error "ORVAN_DATA_DIR comes from the build: the installed data folder"
#endif
#ifndef ORVAN_DATA_DIR_FROM_BIN
#error "ORVAN_DATA_DIR_FROM_BIN comes from the build: the data folder from the program's"
#endif

namespace {

const char* kindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISSOCK(mode)) return "a socket";
    return "something else";
}

bool isFolder(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The program's own files ("data/...") come from the first data/ folder of these: the
// working folder's, the one beside the program, the installed one relative to the program
// (an install under any prefix), then the installed one the build named. One folder for
// all of them, so that files of two different sets are never mixed.
std::string findDataFile(const std::string& path) {
    if (path.rfind("data/", 0) != 0 || isFolder("data")) return path;
    char self[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self);
    std::string folders[3] = {"", "", ORVAN_DATA_DIR};
    if (length > 0 && length < static_cast<ssize_t>(sizeof self)) {
        const std::string program(self, static_cast<size_t>(length));
        folders[0] = program.substr(0, program.rfind('/'));
        folders[1] = folders[0] + "/" ORVAN_DATA_DIR_FROM_BIN;
    }
    for (const std::string& folder : folders) {
        if (!folder.empty() && isFolder(folder + "/data")) return folder + "/" + path;
    }
    return path;
}

}  // namespace

std::string inputFileHostPath(const char* path) {
    std::string hostPath(path);
    std::replace(hostPath.begin(), hostPath.end(), '\\', '/');
    return findDataFile(hostPath);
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
    // Asking the open descriptor, not the path, means the file checked is the one read, even if
    // the name is replaced meanwhile.
    if (fstat(fd, &info) != 0) {
        reason = std::strerror(errno);
        close(fd);
        return nullptr;
    }
    if (!S_ISREG(info.st_mode)) {
        reason = std::string(kindOf(info.st_mode)) + ", not a regular file";
        close(fd);
        return nullptr;
    }
    // On success the stream owns fd, and fclose closes both; on failure fd is still ours to close.
    std::FILE* file = fdopen(fd, "rb");
    if (!file) {
        reason = std::strerror(errno);
        close(fd);
    }
    return file;
}

int readInputFile(const char* path, std::string& text, std::string& reason) {
    std::FILE* file = openInputFile(path, reason);
    if (!file) return 0;
    std::string content;
    char block[4096];
    size_t n;
    while ((n = std::fread(block, 1, sizeof block, file)) > 0) content.append(block, n);
    // fread returns 0 both at the end and on an error, so ferror decides. errno is saved before
    // fclose can change it.
    const bool failed = std::ferror(file);
    const int error = errno;
    std::fclose(file);
    if (failed) {
        reason = std::strerror(error);
        return 0;
    }
    // text is assigned only after a complete read, so a failure leaves the caller's string as it
    // was.
    text = std::move(content);
    return 1;
}
