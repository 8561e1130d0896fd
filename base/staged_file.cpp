// staged_file.cpp: writing under a temporary name, renaming when complete.
#include "base/staged_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The files being written, for a signal handler that removes them before the process
// ends: lock-free pointers, so that reading them in a handler is safe.
constexpr int kOpenSlots = 16;
std::atomic<StagedFile*> gOpenFiles[kOpenSlots];
static_assert(std::atomic<StagedFile*>::is_always_lock_free);

// Set by a handler that ends the process: from then on no staged file is created. The
// handler may run on another thread than a writer's, which goes on until the process is
// gone and would otherwise create its next file after the handler's removals.
std::atomic<int> gRefusingNew;
static_assert(std::atomic<int>::is_always_lock_free);

// Noted before the file is created, so that a handler that comes between the creation and
// the note cannot miss it. It may then remove a name that does not exist yet, or one that
// was taken before (open fails with EEXIST): a temporary name with our process number, left
// by an earlier process of that number, which the next run would remove anyway.
void noteOpen(StagedFile& file) {
    for (std::atomic<StagedFile*>& slot : gOpenFiles) {
        StagedFile* empty = nullptr;
        if (slot.compare_exchange_strong(empty, &file)) return;
    }
    // More files at once than slots: this one is not removed by a signal, only by its writer
    // (or the next run's stagedRemoveLeftovers).
}

void noteClosed(StagedFile& file) {
    for (std::atomic<StagedFile*>& slot : gOpenFiles) {
        StagedFile* mine = &file;
        slot.compare_exchange_strong(mine, nullptr);
    }
}

// Tries for a temporary name when the first is taken (by a file left by an earlier process
// of the same number, or one somebody put there).
constexpr int kTemporaryNameTries = 100;

// The process number in a temporary name of ours, ".NAME.PID.tmp" or ".NAME.PID-N.tmp";
// 0 for any other name.
long temporaryNameOwner(const char* name) {
    const size_t length = std::strlen(name);
    if (name[0] != '.' || length < 7 || std::strcmp(name + length - 4, ".tmp") != 0) return 0;
    size_t end = length - 4;  // the "PID" or "PID-N" part ends here
    size_t start = end;
    while (start > 0 &&
           ((name[start - 1] >= '0' && name[start - 1] <= '9') || name[start - 1] == '-'))
        --start;
    if (start < 2 || name[start - 1] != '.' || start == end || name[start] == '-') return 0;
    long pid = 0;
    for (size_t i = start; i < end && name[i] != '-'; ++i) {
        pid = pid * 10 + (name[i] - '0');
        if (pid > 0x3FFFFFFF) return 0;
    }
    return pid;
}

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
    // system; the leading dot keeps it out of ordinary listings while it is written. It is
    // always a new file (O_EXCL): a file or a link already at the name is never written
    // through, and another name is tried.
    const char* slash = std::strrchr(path, '/');
    const int folder = slash ? static_cast<int>(slash - path + 1) : 0;
    const long pid = static_cast<long>(getpid());
    for (int attempt = 1; attempt <= kTemporaryNameTries; ++attempt) {
        const int made =
            attempt == 1 ? std::snprintf(file.tempPath, sizeof file.tempPath, "%.*s.%s.%ld.tmp",
                                         folder, path, path + folder, pid)
                         : std::snprintf(file.tempPath, sizeof file.tempPath, "%.*s.%s.%ld-%d.tmp",
                                         folder, path, path + folder, pid, attempt);
        if (made < 0 || static_cast<size_t>(made) >= sizeof file.tempPath) {
            file.error = ENAMETOOLONG;
            return 0;
        }
        noteOpen(file);
        file.fd = ::open(file.tempPath, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        const int openError = errno;
        // Either the handler's removals come after the note and the creation, or the flag
        // is seen here and the file is removed at once (both orders are sequentially
        // consistent: one of the two always sees the other).
        if (file.fd >= 0 && gRefusingNew.load()) {
            ::close(file.fd);
            file.fd = -1;
            ::unlink(file.tempPath);
            noteClosed(file);
            file.error = EINTR;
            return 0;
        }
        if (file.fd >= 0) return 1;
        noteClosed(file);
        if (openError != EEXIST || attempt == kTemporaryNameTries) {
            file.error = openError;
            break;
        }
    }
    return 0;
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
    if (file.error != 0) ::unlink(file.tempPath);
    // Only now: a signal handler that comes between the rename and this removes a name
    // that no longer exists, never the finished file.
    noteClosed(file);
    return file.error == 0 ? 1 : 0;
}

void stagedAbandon(StagedFile& file) {
    if (file.fd < 0) return;
    ::close(file.fd);
    file.fd = -1;
    ::unlink(file.tempPath);
    noteClosed(file);
}

void stagedRefuseNewFromSignal() {
    gRefusingNew.store(1);
}

void stagedRemoveAllFromSignal() {
    for (std::atomic<StagedFile*>& slot : gOpenFiles) {
        if (StagedFile* file = slot.load()) ::unlink(file->tempPath);
    }
}

int stagedRemoveLeftovers(const char* folder) {
    const int folderFd = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) return 0;
    DIR* listing = fdopendir(folderFd);
    if (!listing) {
        ::close(folderFd);
        return 0;
    }
    int removed = 0;
    while (const dirent* entry = readdir(listing)) {
        const long owner = temporaryNameOwner(entry->d_name);
        // Only a process that no longer exists: kill(pid, 0) fails with ESRCH. A live one
        // (EPERM for another user's) may be writing it now.
        if (owner <= 0 || owner == static_cast<long>(getpid())) continue;
        if (kill(static_cast<pid_t>(owner), 0) == 0 || errno != ESRCH) continue;
        struct stat info;
        if (fstatat(folderFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(info.st_mode) || info.st_uid != geteuid()) {
            continue;
        }
        if (unlinkat(folderFd, entry->d_name, 0) == 0) ++removed;
    }
    closedir(listing);
    return removed;
}

const char* stagedErrorText(int error) {
    return error == kStagedNotRegular ? "not a regular file" : std::strerror(error);
}
