// log.cpp: the message log: format once, hand the text to every enabled sink.
#include "base/log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

char gLogFileName[256] = "error.txt";
int gLogTruncate = 1;       // the next file write starts the file afresh
unsigned gLogSinkMask = 1;  // bit n: sink n receives messages

// Opens the file for every message, so that its content is complete after each one.
// A file that cannot be opened drops the message and leaves the truncate flag set.
void logToFile(const char* text) {
    std::FILE* file = std::fopen(gLogFileName, gLogTruncate ? "w" : "a");
    if (!file) return;
    gLogTruncate = 0;
    std::fputs(text, file);
    std::fclose(file);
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
    std::snprintf(gLogFileName, sizeof gLogFileName, "%s", path);
    gLogTruncate = 1;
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
