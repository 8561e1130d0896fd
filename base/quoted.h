// quoted.h: text from outside (a value typed on the command line, a script's line, a file
// name) made safe to print on a terminal or in a box.
//
// quoteText escapes every byte outside printable ASCII as \xNN (the tab as \t), so that
// no escape sequence or control byte reaches the terminal, and cuts the result to `limit`
// characters, the last three "..." when it was cut: a 10,000-character value gives a short
// line. quoteFileName does the same for a file's name, but keeps the bytes of non-ASCII names
// (UTF-8) and is cut only past kQuotedFileNameLimit.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The cut of values and scripts' lines.
constexpr size_t kQuotedValueLimit = 80;
// The cut of file names: longer than any path the system opens.
constexpr size_t kQuotedFileNameLimit = 4096;

// text as it is safe to print, at most limit characters (limit >= 4).
std::string quoteText(std::string_view text, size_t limit = kQuotedValueLimit);
// A file name as it is safe to print: control bytes and DEL escaped, other bytes kept.
std::string quoteFileName(std::string_view name);
