// log_sinks.h: the message log's sinks that live above it: the message box and the screen.
#pragma once

// Shows the text in a box captioned "zavuv" with an OK button and no icon, kept above all
// other windows and owned by none; returns when the box is closed.
void logToMessageBox(const char* text);
// Installs the message-box sink and the console's screen sink into the log (start-up).
void installLogSinks();
