// log.h: the message log, the program's diagnostic channel.
//
// logPrintf formats a message once and hands the finished text to every enabled sink:
// 0 the error file ("error.txt" by default; the first message of a run replaces the
// file, later ones append), 1 standard output, 2 a message box, 3 nothing, 4 the screen
// (through the text console). Only the error file is on unless a caller enables more.
// Messages are written unchanged: callers end them with "\n" themselves.
//
// The error file is opened once, at the first message after logSetFile, and only as a
// regular file with no other name: a symbolic link, a hard link, a FIFO, a device or a
// folder at its name is never written through (nor waited for), and an existing file is
// emptied only once it is known to be one. A name refused for what it is, standard error
// says once; a folder that cannot be written (a read-only place) drops the messages
// silently. Either way the run goes on, and a later message tries again.
#pragma once

using LogSink = void (*)(const char* text);

enum : unsigned {
    LOG_SINK_FILE = 0,
    LOG_SINK_STDOUT = 1,
    LOG_SINK_MESSAGE_BOX = 2,
    LOG_SINK_NOTHING = 3,
    LOG_SINK_SCREEN = 4,
    LOG_SINK_COUNT = 5,
};

void logSetFile(const char* path);
void logEnableSink(unsigned n);
// Clears bit n of the sink mask (the program itself never does; tests and tools do).
void logDisableSink(unsigned n);
// Formats into 256 characters and hands the text to the enabled sinks; with no sink
// enabled nothing is formatted. A longer message is cut to 255 characters; when the
// format ends with a line feed, so does the cut text.
void logPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Replaces sink n's routine (the screen sink is installed by the layer that owns the
// console, which keeps the log below it; tests install recorders).
void logSetSink(unsigned n, LogSink sink);
