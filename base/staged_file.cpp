// staged_file.cpp: writing under a temporary name, renaming when complete.
#include "base/staged_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// write(2) until every byte is out: it may write less than asked, or be interrupted.
void writeAll(StagedFile& file, const uint8_t* data, size_t size) {
    while (size > 0 && file.error == 0) {
        const ssize_t n = ::write(file.fd, data, size);
        if (n <= 0) {
            if (n == 0 || errno != EINTR) file.error = n == 0 ? EIO : errno;
            continue;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
}

void flush(StagedFile& file) {
    writeAll(file, file.buffer, file.buffered);
    file.buffered = 0;
}

}  // namespace

int stagedOpen(StagedFile& file, const char* path) {
    file.fd = -1;
    file.error = 0;
    file.buffered = 0;
    const size_t length = std::strlen(path);
    if (length == 0 || length >= sizeof file.path) {
        file.error = length == 0 ? ENOENT : ENAMETOOLONG;
        return 0;
    }
    std::memcpy(file.path, path, length + 1);
    struct stat existing;
    if (lstat(path, &existing) == 0 && !S_ISREG(existing.st_mode)) {
        file.error = kStagedNotRegular;
        return 0;
    }
    // The temporary name goes in the same folder, so that the rename stays on one file
    // system; the leading dot keeps it out of ordinary listings while it is written.
    const char* slash = std::strrchr(path, '/');
    const int folder = slash ? static_cast<int>(slash - path + 1) : 0;
    const int made = std::snprintf(file.tempPath, sizeof file.tempPath, "%.*s.%s.%ld.tmp", folder,
                                   path, path + folder, static_cast<long>(getpid()));
    if (made < 0 || static_cast<size_t>(made) >= sizeof file.tempPath) {
        file.error = ENAMETOOLONG;
        return 0;
    }
    file.fd = ::open(file.tempPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (file.fd < 0) {
        file.error = errno;
        return 0;
    }
    return 1;
}

void stagedWrite(StagedFile& file, const void* data, size_t size) {
    if (file.fd < 0 || file.error != 0) return;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    if (file.buffered + size > sizeof file.buffer) {
        flush(file);
        if (size >= sizeof file.buffer) {  // large blocks go straight to the file
            writeAll(file, bytes, size);
            return;
        }
    }
    std::memcpy(file.buffer + file.buffered, bytes, size);
    file.buffered += size;
}

void stagedFail(StagedFile& file, int error) {
    if (file.error == 0) file.error = error;
}

int stagedCommit(StagedFile& file) {
    if (file.fd < 0) {
        if (file.error == 0) file.error = EBADF;
        return 0;
    }
    flush(file);
    // A full disk may only show when the file is closed.
    if (::close(file.fd) != 0 && file.error == 0) file.error = errno;
    file.fd = -1;
    if (file.error == 0 && std::rename(file.tempPath, file.path) != 0) file.error = errno;
    if (file.error == 0) return 1;
    ::unlink(file.tempPath);
    return 0;
}

void stagedAbandon(StagedFile& file) {
    if (file.fd < 0) return;
    ::close(file.fd);
    file.fd = -1;
    ::unlink(file.tempPath);
}

const char* stagedErrorText(int error) {
    return error == kStagedNotRegular ? "not a regular file" : std::strerror(error);
}
