// log_sinks.cpp: the message log's message-box sink, and the installation of both upper sinks.
#include "app/log_sinks.h"

#include "base/log.h"
#include "console/console.h"
#include "platform/window.h"

void logToMessageBox(const char* text) {
    messageBox(nullptr, text, "zavuv", MB_OK | MB_TOPMOST);
}

void installLogSinks() {
    logSetSink(LOG_SINK_MESSAGE_BOX, logToMessageBox);
    logSetSink(LOG_SINK_SCREEN, logToScreen);
}
