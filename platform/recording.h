// recording.h: --record: the session written as a script as it happens (platform-internal).
//
// Every message the queue hands out that a script can say (keys, the pointer, the close)
// is written at the frame it was taken, and every frame's clock value as a `clock` event:
// the clock is held for each frame (base/clock.h), so that the values written are the
// ones the frame read, and a replay with --script draws the same pictures. The file is
// staged: it appears, complete, when the recording stops (the end of the run, however it
// ends: platformStop, or the display going away), never with a partial line.
#pragma once

#include "platform/window.h"

// Opens the recording and writes frame 0's clock. 1, or 0 after printing why.
int recordingStart(const char* path);
// The queue hands out a message.
void recordingMessage(const Message& message);
// A frame was presented: the clock is held anew and its value written.
void recordingFrame();
// Completes the file under its name and releases the clock. 1 when it is there (or no
// recording runs); 0 after printing why it could not be written. Safe to call again.
int recordingStop();
