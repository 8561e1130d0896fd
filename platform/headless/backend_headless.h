// backend_headless.h: what the window layer asks of the headless back end beyond its
// table (platform-internal): the script and the folder of its shots.
#pragma once

#include <cstdint>
#include <string_view>

// Parses script text; 1, or 0 after printing "NAME:LINE: reason" on standard error.
int headlessLoadScript(std::string_view text, const char* name);
// Folder that `shot` events write into ("shots" unless --shots names one).
void headlessSetShotDir(const char* dir);
// Completes --video's file: 1 when it is complete (or none was asked for); 0 after saying
// why not on standard error, the file left out. Ends the encoder either way.
int headlessFinishVideo();
// Called with every presented frame (a page shows them); shotName is the name of the
// `shot` event due at this frame, or null. When the hook returns 1 it has taken the shot,
// and no file is written. It lasts for the process; null removes it.
using HeadlessFrameHook = int (*)(const uint16_t* pixels, int width, int height,
                                  const char* shotName);
void headlessSetFrameHook(HeadlessFrameHook hook);
