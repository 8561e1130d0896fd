// input_file.h: opening a file the program reads (data files, -tex, -bg, scripts).
//
// Every file Orvan reads goes through openInputFile. It never blocks: the file is opened
// with O_NONBLOCK, so that a FIFO with no writer or a device cannot hold the program in
// open() for ever, and is then accepted only when fstat says it is a regular file. A
// directory, a FIFO, a device or a socket fails at once, with a reason that says which.
// Names may use '\' as a separator, as the program's own names do ("data\tex.dat"); it is
// read as '/'.
//
// Use: std::string reason; std::FILE* f = openInputFile(path, reason); if (!f) report
// path and reason. The caller closes the file with std::fclose.
//
// It does not: print anything (callers name the file), or create or write files.
#pragma once

#include <cstdio>
#include <string>

// The open file, read-only and positioned at its start; or nullptr with reason set: the
// system's error text ("No such file or directory") or "a directory, not a regular file"
// (likewise a FIFO, a device, a socket).
std::FILE* openInputFile(const char* path, std::string& reason);

// The path as the system sees it: every '\' becomes '/', and a path in the program's
// data folder ("data/...") is taken from the first data/ folder of the working folder, the
// program's own folder, and the installed data folder (relative to the program, then the
// one the build was configured with).
std::string inputFileHostPath(const char* path);

// The whole file into text (any bytes, NUL included). 1, or 0 with reason set as above
// or to the system's text of a read error.
int readInputFile(const char* path, std::string& text, std::string& reason);
