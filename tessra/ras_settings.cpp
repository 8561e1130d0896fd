// ras_settings.cpp: the board's settings from the environment, one table and one rule.
#include "tessra/ras_settings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "tessra/ras_internal.h"

namespace tessra {

namespace {

constexpr char kDefaultName[] = "Tessra Software Board";
constexpr int kQuoteBytes = 40;

constexpr const char* kSimdWords[] = {"sse2", "avx2", "avx512"};

// The numeric settings: 64 KiB to 256 MiB of texture memory per unit (the default is two
// 2 MiB banks), at most 64 worker threads.
constexpr SettingRule kUnits = {"TESSRA_TMUS", 1, 2, nullptr, 0};
constexpr SettingRule kTexMemKb = {"TESSRA_TEXMEM_KB", 64, 262144, nullptr, 0};
constexpr SettingRule kThreads = {"TESSRA_THREADS", 1, 64, nullptr, 0};
constexpr SettingRule kDither = {"TESSRA_DITHER", 0, 1, nullptr, 0};

// The text as it may be shown: at most limit bytes, others than printable ASCII as \xNN,
// "..." when cut.
void quote(char* out, size_t size, const char* text, int limit = kQuoteBytes) {
    size_t n = 0;
    int i = 0;
    for (; text[i] && i < limit; i++) {
        auto c = (unsigned char)text[i];
        int wrote = c >= 0x20 && c < 0x7F ? std::snprintf(out + n, size - n, "%c", c)
                                          : std::snprintf(out + n, size - n, "\\x%02X", c);
        n += (size_t)wrote;
        if (n >= size) return;
    }
    if (text[i]) std::snprintf(out + n, size - n, "...");
}

void valueName(char* out, size_t size, const SettingRule& rule, int value) {
    if (rule.words)
        std::snprintf(out, size, "%s", rule.words[value - rule.lo]);
    else
        std::snprintf(out, size, "%d", value);
}

// What the text may be: "a number", or the words listed ("sse2, avx2 or avx512").
void expected(char* out, size_t size, const SettingRule& rule) {
    if (!rule.words) {
        std::snprintf(out, size, "a number");
        return;
    }
    size_t n = 0;
    for (int i = 0; i < rule.wordCount && n < size; i++) {
        const char* sep = i == 0 ? "" : i + 1 < rule.wordCount ? ", " : " or ";
        n += (size_t)std::snprintf(out + n, size - n, "%s%s", sep, rule.words[i]);
    }
}

// The value the text names: a word's place, or a whole number (far out of range when it
// overflows). False when it names none.
bool parse(const SettingRule& rule, const char* text, long* value) {
    if (rule.words) {
        for (int i = 0; i < rule.wordCount; i++) {
            if (std::strcmp(text, rule.words[i]) == 0) {
                *value = rule.lo + i;
                return true;
            }
        }
        return false;
    }
    char* end = nullptr;
    *value = std::strtol(text, &end, 10);
    return end != text && *end == '\0';
}

}  // namespace

SettingRead readSetting(const SettingRule& rule, const char* text, int fallback) {
    SettingRead r = {fallback, {}};
    if (!text || !*text) return r;
    long v = 0;
    const bool number = parse(rule, text, &v);
    if (number && v >= rule.lo && v <= rule.hi) {
        r.value = (int)v;
        return r;
    }
    char shown[4 * kQuoteBytes + 4], taken[32], what[64];
    quote(shown, sizeof shown, text);
    if (!number) {
        expected(what, sizeof what, rule);
        valueName(taken, sizeof taken, rule, fallback);
        std::snprintf(r.message, sizeof r.message, "tessra: %s=%s is not %s; taking %s", rule.name,
                      shown, what, taken);
        return r;
    }
    r.value = v < rule.lo ? rule.lo : rule.hi;
    char lo[32], hi[32];
    valueName(lo, sizeof lo, rule, rule.lo);
    valueName(hi, sizeof hi, rule, rule.hi);
    valueName(taken, sizeof taken, rule, r.value);
    std::snprintf(r.message, sizeof r.message,
                  "tessra: %s=%s is out of its range %s to %s; taking %s", rule.name, shown, lo, hi,
                  taken);
    return r;
}

int boardSetting(const SettingRule& rule, int fallback) {
    SettingRead r = readSetting(rule, std::getenv(rule.name), fallback);
    if (r.message[0]) std::fprintf(stderr, "%s\n", r.message);
    return r.value;
}

bool copyBoardName(char* name, size_t size, const char* text) {
    size_t n = std::strlen(text);
    const bool cut = n >= size;
    if (cut) {
        n = size - 1;
        // Not in the middle of a UTF-8 sequence: back to the byte that starts one.
        while (n > 0 && ((unsigned char)text[n] & 0xC0) == 0x80) n--;
    }
    std::memcpy(name, text, n);
    name[n] = '\0';
    return cut;
}

void readBoardSettings() {
    gBoard.numUnits = boardSetting(kUnits, 2);
    gBoard.texMemBytes = (uint32_t)boardSetting(kTexMemKb, 4096) * 1024u;
    int cores = (int)std::thread::hardware_concurrency() - gReservedCores;
    cores = cores < kThreads.lo ? kThreads.lo : cores > kThreads.hi ? kThreads.hi : cores;
    gBoard.threads = boardSetting(kThreads, cores);
    gBoard.dither = boardSetting(kDither, 1);
    const char* name = std::getenv("TESSRA_BOARD_NAME");
    if (copyBoardName(gBoard.name, sizeof gBoard.name, name ? name : kDefaultName)) {
        char shown[4 * sizeof gBoard.name + 4];
        quote(shown, sizeof shown, gBoard.name, (int)sizeof gBoard.name);
        std::fprintf(stderr, "tessra: TESSRA_BOARD_NAME is longer than %d bytes; taking %s\n",
                     (int)sizeof gBoard.name - 1, shown);
    }
}

int simdLanesSetting(int widestLanes) {
    const int widest = widestLanes >= 16 ? 2 : widestLanes >= 8 ? 1 : 0;
    const SettingRule simd = {"TESSRA_SIMD", 0, widest, kSimdWords, 3};
    return 4 << boardSetting(simd, widest);
}

}  // namespace tessra
