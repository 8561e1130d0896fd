// staged_file.h: files that appear under their name only when complete.
//
// A staged file is written under a temporary name in the folder of its final name
// (".NAME.PID.tmp") and renamed over the final name when every byte has been written and
// the file closed. A full disk, a write error or a signal in the middle therefore never
// leaves a partial file under the final name: a failure removes the temporary file, and
// the final name keeps what it had before (nothing, or an earlier complete file). Only a
// regular file is ever replaced: a final name that is a folder, a device, a FIFO or a
// symbolic link fails at once ("not a regular file"), and nothing is written.
//
// The temporary file is always created anew (O_EXCL, never through a link); when its name
// is taken, ".NAME.PID-2.tmp" and so on are tried. While it is written the record is on a
// list that a signal handler may clear (stagedRemoveAllFromSignal), so that a process ended
// by a signal leaves no temporary file; what a process that could not clean up (SIGKILL, a
// crash) left is removed by the next run's stagedRemoveLeftovers.
//
// The record holds its own write buffer, so that writing allocates nothing; keep one
// record per writer (a static one), not one per file on the stack.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>

// file.error for a final name that exists and is not a regular file.
constexpr int kStagedNotRegular = -1;

struct StagedFile {
    int fd = -1;
    int error = 0;  // errno of the first failure, or kStagedNotRegular; 0 while all is well
    size_t buffered = 0;
    char path[PATH_MAX];
    char tempPath[PATH_MAX];
    uint8_t buffer[1 << 16];
};

// Creates the temporary file for `path`. 1, or 0 with file.error set.
int stagedOpen(StagedFile& file, const char* path);
// Appends bytes. After the first failure the rest is ignored; stagedCommit reports it.
void stagedWrite(StagedFile& file, const void* data, size_t size);
// Records a failure found by the writer itself (errno value), so that commit fails.
void stagedFail(StagedFile& file, int error);
// Writes what is buffered, closes the file and renames it to its final name. 1 when the
// file is complete under that name; 0 with file.error set, the temporary file removed.
int stagedCommit(StagedFile& file);
// Closes and removes the temporary file (nothing is renamed). Safe on a closed record.
void stagedAbandon(StagedFile& file);
// What file.error means, in words: the system's error text, or "not a regular file".
const char* stagedErrorText(int error);
// Removes the temporary files of every staged file being written (the names only: the
// writers' records are left as they are). Safe in a signal handler: unlink(2) and atomic
// loads only; meant for a handler that ends the process right after.
void stagedRemoveAllFromSignal();
// From now on, in every thread, stagedOpen creates nothing and fails (EINTR); a file being
// created at this moment is removed by its writer, or is already on the list that
// stagedRemoveAllFromSignal clears. For a handler that ends the process: call it first, then
// stagedRemoveAllFromSignal. Safe in a signal handler (one atomic store); it is never undone.
void stagedRefuseNewFromSignal();
// Removes from `folder` the temporary files that processes which no longer exist left
// behind (".NAME.PID.tmp", ".NAME.PID-N.tmp": regular files of this user only). Returns how
// many were removed.
int stagedRemoveLeftovers(const char* folder);
