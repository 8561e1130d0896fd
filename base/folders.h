// folders.h: making the folders that files are written into (shots, captures).
#pragma once

// Creates the folder and its missing parents; 1 when it exists afterwards, else 0 with
// errno telling why.
int makeDirectories(const char* path);
