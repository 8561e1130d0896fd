// input_file.h: opening a file the program reads (data files, -tex, -bg, scripts).
//
// Every file Orvan reads goes through openInputFile. It never blocks: the file is opened
// with O_NONBLOCK, so that a FIFO with no writer or a device cannot hold the program in
// open() for ever, and is then accepted only when fstat says it is a regular file. A
// directory, a FIFO, a device or a socket fails at once, with a reason that says which.
// Names may use '\' as a separator, as the program's own names do ("data\tex.dat"); it is
// read as '/'.
//
// The program's own names, "data\NAME" (with the backslash), are found in the data folder:
// dataFolderFind picks, once at start-up, the first folder whose data/ holds the first bump
// map (which every run needs: -tex and -bg replace only the texture and the background):
// the working folder, the executable's folder, the installed share/orvan as seen from the
// executable (an install moved to another prefix), then the installed share/orvan itself
// (ORVAN_DATA_DIR). Paths a user types (-tex, -bg, --script) are taken as given.
//
// Use: std::string reason; std::FILE* f = openInputFile(path, reason); if (!f) report
// path and reason. The caller closes the file with std::fclose.
//
// It does not: print anything (callers name the file), or create or write files.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

// The open file, read-only and positioned at its start; or nullptr with reason set: the
// system's error text ("No such file or directory") or "a directory, not a regular file"
// (likewise a FIFO, a device, a socket).
std::FILE* openInputFile(const char* path, std::string& reason);

// What stands at a name that is not a regular file, in words, from its stat mode: "a
// directory, not a regular file" (likewise a symbolic link, a FIFO, a device, a socket).
const char* notRegularFileText(unsigned mode);

// The path as the system sees it: every '\' becomes '/', and "data\NAME" lies in the data
// folder.
std::string inputFileHostPath(const char* path);

// The folder that holds data/; empty for the working folder (the start, and when no
// folder searched holds data/).
extern std::string gDataFolder;

// The folders that may hold data/, in the order searched, as absolute paths without
// repeats.
std::vector<std::string> dataFolderCandidates();

// Sets gDataFolder to the first candidate whose data/ holds bump0.dat. 1 when one does;
// 0, with gDataFolder empty, when none does.
int dataFolderFind();

// 1 for the program's own data names ("data\NAME").
int isDataName(const char* path);

// The most readInputFile takes by default: far above any script a person or a recording
// writes, far below what would take the machine's memory.
constexpr size_t kInputFileLimit = size_t{64} << 20;

// The whole file into text (any bytes, NUL included). 1, or 0 with reason set as above,
// to the system's text of a read error, or, for a file of more than `limit` bytes, to
// "larger than the limit of 64 MiB" (the limit's own figure); such a file is refused by
// its size before its content is read, and one that grows past the limit while it is read
// is refused there.
int readInputFile(const char* path, std::string& text, std::string& reason,
                  size_t limit = kInputFileLimit);
