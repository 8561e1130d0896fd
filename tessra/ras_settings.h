// ras_settings.h: the board's settings from the environment (TESSRA_*), read by one rule.
//
// Each setting has a range lo..hi of whole numbers; a setting chosen by name (TESSRA_SIMD)
// names the values lo, lo + 1, ... by its words instead. The rule: unset or empty takes
// the default; a value within the range is taken as it is; one outside it takes the
// nearer end of the range; one that is not a number (or none of the words) takes the
// default. The last two are said once on standard error, with the value taken:
//   tessra: TESSRA_THREADS=1000 is out of its range 1 to 64; taking 64
//   tessra: TESSRA_DITHER=yes is not a number; taking 1
// The text quoted is cut at 40 bytes, with bytes outside printable ASCII written \xNN.
#pragma once

#include <cstddef>

namespace tessra {

// The most drawing threads: 64, or 1 in a build that cannot start threads (the web build
// without them, for pages that are not cross-origin isolated).
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
constexpr int kMaxThreads = 1;
#else
constexpr int kMaxThreads = 64;
#endif

struct SettingRule {
    const char* name;          // the environment variable
    int lo, hi;                // the range, both ends included
    const char* const* words;  // null for a number; else words[v - lo] names the value v
    int wordCount;             // the words known (some may lie beyond hi)
};

// What the rule takes from a setting's text (null when unset), and the line that says so
// (without its line end; empty when the text was taken as it is or there was none).
struct SettingRead {
    int value;
    char message[320];
};
SettingRead readSetting(const SettingRule& rule, const char* text, int fallback);

// The setting from the environment by readSetting; its message, if any, goes to stderr.
int boardSetting(const SettingRule& rule, int fallback);

// The cores this process may use: those of its affinity mask (as taskset or a container
// sets it), fewer when its control group has a CPU quota (cgroup cpu.max).
struct CoreLimit {
    int machine;  // the machine's cores
    int mask;     // of them, in the affinity mask
    int quota;    // the control groups' CPU quota in whole cores (rounded up); 0: none
    int cores;    // what the process may use: the mask, or the quota when that is smaller
};
CoreLimit usableCores();
// Whole cores of a cpu.max line ("150000 100000" is 2, rounded up); 0 for "max" or a line
// that is not two positive numbers.
int cpuQuotaCores(const char* cpuMax);
// The line that says how the thread count was chosen: from limit (less the cores reserved),
// or by TESSRA_THREADS when limit is null.
void describeThreads(char* out, size_t size, int threads, const CoreLimit* limit, int reserved);

// The board's settings (TESSRA_TMUS, TESSRA_TEXMEM_KB, TESSRA_THREADS, TESSRA_DITHER,
// TESSRA_BOARD_NAME) into gBoard. A board name longer than the board holds is cut at a
// character boundary, and that is said on stderr too.
void readBoardSettings();

// TESSRA_SIMD: sse2, avx2 or avx512 allow 4, 8 or 16 pixels at a time; widestLanes is
// what the processor has (4, 8 or 16), the default and the end of the range.
int simdLanesSetting(int widestLanes);

// Copies a board name into name (size bytes with its terminator), cut at a character
// boundary when it is longer; returns whether it was cut.
bool copyBoardName(char* name, size_t size, const char* text);

}  // namespace tessra
