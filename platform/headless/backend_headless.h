// backend_headless.h: what the window layer asks of the headless back end beyond its
// table (platform-internal): the script and the folder of its shots.
#pragma once

#include <string_view>

// Parses script text; 1, or 0 after printing "NAME:LINE: reason" on standard error.
int headlessLoadScript(std::string_view text, const char* name);
// Folder that `shot` events write into ("shots" unless --shots names one).
void headlessSetShotDir(const char* dir);
// Completes --video's file: 1 when it is complete (or none was asked for); 0 after saying
// why not on standard error, the file left out. Ends the encoder either way.
int headlessFinishVideo();
