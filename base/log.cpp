// log.cpp: the message log: format once, hand the text to every enabled sink.
#include "base/log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/input_file.h"

namespace {

char gLogFileName[256] = "error.txt";
int gLogTruncate = 1;       // the next file write starts the file afresh
unsigned gLogSinkMask = 1;  // bit n: sink n receives messages
int gLogFd = -1;            // the error file, open from the run's first message on
int gLogFailureSaid;        // the file could not be had, and standard error was told

// The error file as a regular file of its own, opened for the run: never through a
// symbolic link (O_NOFOLLOW) or a second name (a hard link), never waiting for a FIFO's
// reader or a device (O_NONBLOCK), and emptied only once fstat has shown what it is. 1, or
// 0.
int openLogFile() {
    const int fd = ::open(
        gLogFileName,
        O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) return 0;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_nlink > 1 ||
        ftruncate(fd, 0) != 0) {
        ::close(fd);
        return 0;
    }
    gLogFd = fd;
    return 1;
}

// What stands at the file's name when it is refused for not being a regular file of its
// own; null when the name is free or a plain file (the folder could not be written: a
// read-only place, which drops the messages silently).
const char* logRefusalText() {
    struct stat info;
    if (lstat(gLogFileName, &info) != 0) return nullptr;
    if (!S_ISREG(info.st_mode)) return notRegularFileText(info.st_mode);
    return info.st_nlink > 1 ? "a file with other names (a hard link)" : nullptr;
}

// The first message of a run (after logSetFile) opens the file and empties it; the others
// are written to the same open file, each with one write, so that the file is complete
// after every message. A file that cannot be had drops the message and leaves the truncate
// flag set (a later message may still start it afresh); a name refused for what it is (a
// link, a FIFO, ...) is said once on standard error.
void logToFile(const char* text) {
    if (gLogTruncate) {
        if (!openLogFile()) {
            const char* refusal = logRefusalText();
            if (refusal && !gLogFailureSaid) {
                gLogFailureSaid = 1;
                std::fprintf(stderr,
                             "orvan: cannot write the message log %s: %s; its messages "
                             "are not kept\n",
                             gLogFileName, refusal);
            }
            return;
        }
        gLogTruncate = 0;
    }
    size_t size = std::strlen(text);
    while (size > 0) {
        const ssize_t n = ::write(gLogFd, text, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // a full disk: the message is lost, the run goes on
        text += n;
        size -= static_cast<size_t>(n);
    }
}

void logToStdout(const char* text) {
    std::fputs(text, stdout);
    std::fflush(stdout);
}

void logToNothing(const char*) {}

// The message-box and screen sinks belong to layers above the log (the window layer and
// the text console); start-up installs them with logSetSink. Until then they drop text.
LogSink gLogSinks[LOG_SINK_COUNT] = {logToFile, logToStdout, logToNothing, logToNothing,
                                     logToNothing};

}  // namespace

void logSetFile(const char* path) {
    if (gLogFd >= 0) ::close(gLogFd);
    gLogFd = -1;
    std::snprintf(gLogFileName, sizeof gLogFileName, "%s", path);
    gLogTruncate = 1;
    gLogFailureSaid = 0;
}

void logEnableSink(unsigned n) {
    if (n < LOG_SINK_COUNT) gLogSinkMask |= 1u << n;
}

void logDisableSink(unsigned n) {
    if (n < LOG_SINK_COUNT) gLogSinkMask &= ~(1u << n);
}

void logSetSink(unsigned n, LogSink sink) {
    if (n < LOG_SINK_COUNT) gLogSinks[n] = sink ? sink : logToNothing;
}

void logPrintf(const char* format, ...) {
    if (gLogSinkMask == 0) return;
    // 256 characters as the log has always used; vsnprintf cuts a longer message safely
    // at 255 characters and keeps it terminated. The cut text keeps the message's line
    // end, so that the next message still starts a line of its own in the file.
    char text[256];
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (length >= static_cast<int>(sizeof text)) {
        const size_t formatLength = std::strlen(format);
        if (formatLength > 0 && format[formatLength - 1] == '\n') text[sizeof text - 2] = '\n';
    }
    for (unsigned n = 0; n < LOG_SINK_COUNT; ++n) {
        if (gLogSinkMask & (1u << n)) gLogSinks[n](text);
    }
}
