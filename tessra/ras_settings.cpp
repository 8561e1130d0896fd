// ras_settings.cpp: the board's settings from the environment, one table and one rule.
#include "tessra/ras_settings.h"

#include <sched.h>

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
// 2 MiB banks), at most 64 worker threads (kMaxThreads).
constexpr SettingRule kUnits = {"TESSRA_TMUS", 1, 2, nullptr, 0};
constexpr SettingRule kTexMemKb = {"TESSRA_TEXMEM_KB", 64, 262144, nullptr, 0};
constexpr SettingRule kThreads = {"TESSRA_THREADS", 1, kMaxThreads, nullptr, 0};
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

int cpuQuotaCores(const char* cpuMax) {
    if (!cpuMax) return 0;
    char* end = nullptr;
    const long long quota = std::strtoll(cpuMax, &end, 10);
    if (end == cpuMax || quota <= 0) return 0;  // "max", or nothing readable
    const char* rest = end;
    const long long period = std::strtoll(rest, &end, 10);
    if (end == rest || period <= 0) return 0;
    const long long cores = (quota + period - 1) / period;
    return cores > 4096 ? 4096 : (int)cores;
}

namespace {

// The first line of a small file, without its line end; false when it cannot be read.
bool readLine(const char* path, char* out, size_t size) {
    FILE* f = std::fopen(path, "re");
    if (!f) return false;
    const bool ok = std::fgets(out, (int)size, f) != nullptr;
    std::fclose(f);
    if (ok) out[std::strcspn(out, "\n")] = '\0';
    return ok;
}

// Version 1's quota of the group at path under the controller's mount, in whole cores.
int cfsQuotaCores(const char* mount, const char* path) {
    char file[1200], quota[64], period[64], both[130];
    std::snprintf(file, sizeof file, "%s%s/cpu.cfs_quota_us", mount, path);
    if (!readLine(file, quota, sizeof quota)) return 0;
    std::snprintf(file, sizeof file, "%s%s/cpu.cfs_period_us", mount, path);
    if (!readLine(file, period, sizeof period)) return 0;
    std::snprintf(both, sizeof both, "%s %s", quota, period);
    return cpuQuotaCores(both);
}

// The smallest CPU quota of the process's control group and the groups above it (a
// group's quota bounds every group inside it), in whole cores rounded up; 0 when none is
// set. Version 2 of the control groups ("0::/path" in /proc/self/cgroup, cpu.max), and
// version 1's cpu controller (cpu.cfs_quota_us over cpu.cfs_period_us).
int cgroupQuotaCores() {
    FILE* f = std::fopen("/proc/self/cgroup", "re");
    if (!f) return 0;
    char line[512], path[1024], text[128];
    int best = 0;
    auto take = [&best](int cores) {
        if (cores > 0 && (best == 0 || cores < best)) best = cores;
    };
    while (std::fgets(line, sizeof line, f)) {
        line[std::strcspn(line, "\n")] = '\0';
        const char* group = nullptr;
        bool v1 = false;
        if (std::strncmp(line, "0::", 3) == 0) {
            group = line + 3;
        } else if (const char* c = std::strstr(line, ":cpu,")) {
            v1 = true;
            group = std::strchr(c + 1, ':');
        } else if (const char* c2 = std::strstr(line, ":cpu:")) {
            v1 = true;
            group = c2 + 4;
        }
        if (!group) continue;
        if (v1) group++;  // past the ':' before the path
        // The group and each one above it, up to the root.
        std::snprintf(path, sizeof path, "%s", group);
        for (;;) {
            if (!v1) {
                char file[1200];
                std::snprintf(file, sizeof file, "/sys/fs/cgroup%s/cpu.max", path);
                if (readLine(file, text, sizeof text)) take(cpuQuotaCores(text));
            } else {
                for (const char* mount : {"/sys/fs/cgroup/cpu", "/sys/fs/cgroup/cpu,cpuacct"})
                    if (int cores = cfsQuotaCores(mount, path)) {
                        take(cores);
                        break;
                    }
            }
            char* slash = std::strrchr(path, '/');
            if (!slash || path[0] == '\0' || std::strcmp(path, "/") == 0) break;
            if (slash == path)
                path[1] = '\0';  // "/a" goes up to "/"
            else
                *slash = '\0';
        }
    }
    std::fclose(f);
    return best;
}

}  // namespace

CoreLimit usableCores() {
    CoreLimit limit;
    limit.machine = (int)std::thread::hardware_concurrency();
    if (limit.machine < 1) limit.machine = 1;
    limit.mask = limit.machine;
#if !defined(__EMSCRIPTEN__)  // a page has no affinity mask: the browser's cores are all
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) limit.mask = CPU_COUNT(&set);
#endif
    if (limit.mask < 1) limit.mask = limit.machine;
    limit.quota = cgroupQuotaCores();
    limit.cores = limit.quota > 0 && limit.quota < limit.mask ? limit.quota : limit.mask;
    return limit;
}

void describeThreads(char* out, size_t size, int threads, const CoreLimit* limit, int reserved) {
    const char* plural = threads == 1 ? "" : "s";
    if (!limit) {
        std::snprintf(out, size, "tessra draws on %d thread%s (TESSRA_THREADS)", threads, plural);
        return;
    }
    char kept[64] = "";
    if (reserved > 0) std::snprintf(kept, sizeof kept, ", less %d kept for the display", reserved);
#if defined(__EMSCRIPTEN__)
    // A page knows the browser's count of cores alone.
    std::snprintf(out, size, "tessra draws on %d thread%s: the browser's %d cores%s", threads,
                  plural, limit->machine, kept);
    return;
#endif
    if (limit->quota > 0 && limit->quota < limit->mask)
        std::snprintf(out, size,
                      "tessra draws on %d thread%s: a CPU quota of %d core%s (the affinity mask "
                      "allows %d of the machine's %d)%s",
                      threads, plural, limit->quota, limit->quota == 1 ? "" : "s", limit->mask,
                      limit->machine, kept);
    else
        std::snprintf(out, size,
                      "tessra draws on %d thread%s: the affinity mask allows %d of the machine's "
                      "%d cores%s",
                      threads, plural, limit->mask, limit->machine, kept);
}

void readBoardSettings() {
    gBoard.numUnits = boardSetting(kUnits, 2);
    gBoard.texMemBytes = (uint32_t)boardSetting(kTexMemKb, 4096) * 1024u;
    const CoreLimit limit = usableCores();
    int cores = limit.cores - gReservedCores;
    cores = cores < kThreads.lo ? kThreads.lo : cores > kThreads.hi ? kThreads.hi : cores;
    gBoard.threads = boardSetting(kThreads, cores);
    // TESSRA_THREADS chose the count unless it was unset, empty or not a number.
    const bool fromSetting = readSetting(kThreads, std::getenv(kThreads.name), -1).value != -1;
    describeThreads(gBoard.threadsChosen, sizeof gBoard.threadsChosen, gBoard.threads,
                    fromSetting ? nullptr : &limit, gReservedCores);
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
