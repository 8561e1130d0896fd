// usage.h: what `orvan --help` and `orvan --version` print.
#pragma once

#include <cstdio>

// The usage: both kinds of option, every key, the environment variables, the files the
// program writes and its exit statuses.
void printUsage(std::FILE* out);
// One line, "orvan VERSION", the version being the project version of the build.
void printVersion(std::FILE* out);
