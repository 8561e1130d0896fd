// headless_script.cpp: parsing the headless input script.
#include "platform/headless/headless_script.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "base/quoted.h"
#include "platform/window.h"

namespace {

// A quoted line stays short whatever the file holds (a line can be a megabyte long).
constexpr size_t kQuotedLineLimit = 80;
constexpr size_t kQuotedNameLimit = 32;

struct EventName {
    const char* name;
    int kind;
    unsigned message;
    int arguments;  // 1: a key code; 2: x and y
};

const EventName kEvents[] = {
    {"keydown", SCRIPT_MESSAGE, MSG_KEYDOWN, 1},
    {"keyup", SCRIPT_MESSAGE, MSG_KEYUP, 1},
    {"mousemove", SCRIPT_MESSAGE, MSG_MOUSEMOVE, 2},
    {"lbuttondown", SCRIPT_MESSAGE, MSG_LBUTTONDOWN, 2},
    {"lbuttonup", SCRIPT_MESSAGE, MSG_LBUTTONUP, 2},
    {"rbuttondown", SCRIPT_MESSAGE, MSG_RBUTTONDOWN, 2},
    {"rbuttonup", SCRIPT_MESSAGE, MSG_RBUTTONUP, 2},
    {"mbuttondown", SCRIPT_MESSAGE, MSG_MBUTTONDOWN, 2},
    {"mbuttonup", SCRIPT_MESSAGE, MSG_MBUTTONUP, 2},
    {"close", SCRIPT_CLOSE, MSG_CLOSE, 0},
};

// A whole token as a decimal integer within [low, high].
bool parseInteger(const std::string& token, long low, long high, long& value) {
    if (token.empty()) return false;
    errno = 0;
    char* end = nullptr;
    value = std::strtol(token.c_str(), &end, 10);
    return errno == 0 && *end == '\0' && value >= low && value <= high;
}

// Shot names become file names: letters, digits, '-', '_' and '.' only, no leading dot.
bool validShotName(const std::string& name) {
    if (name.empty() || name.size() > 64 || name[0] == '.') return false;
    for (char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
        if (!ok) return false;
    }
    return true;
}

// Any byte below 32 but the tab, and DEL: a script is text, and a byte like these means a
// binary file, a stray terminal sequence or a cut-off write. Empty reason when none.
std::string controlCharacter(std::string_view line) {
    for (size_t i = 0; i < line.size(); ++i) {
        const auto c = static_cast<unsigned char>(line[i]);
        if (c == '\t' || (c >= 0x20 && c != 0x7F)) continue;
        const std::string column = " at column " + std::to_string(i + 1);
        if (c == 0) return "NUL byte" + column;
        return "control character " + quoteScriptText(line.substr(i, 1), 4) + column;
    }
    return "";
}

// Parses one line that is no comment; empty reason on success.
std::string parseLine(const std::string& text, ScriptEvent& event) {
    std::istringstream in(text);
    std::vector<std::string> tokens;
    for (std::string token; in >> token;) tokens.push_back(token);
    long frame = 0;
    // Frames up to 2^31 - 1: a run of a year at 60 frames a second fits many times.
    if (!parseInteger(tokens[0], 0, 0x7FFFFFFF, frame)) return "bad frame number";
    if (tokens.size() < 2) return "missing event";
    event.frame = static_cast<uint32_t>(frame);
    const std::string& name = tokens[1];
    const size_t arguments = tokens.size() - 2;
    if (name == "shot") {
        if (arguments > 1) return "shot takes at most a name";
        if (arguments == 1 && !validShotName(tokens[2])) return "bad shot name";
        event.kind = SCRIPT_SHOT;
        if (arguments == 1) event.name = tokens[2];
        return "";
    }
    if (name == "clock") {
        long long millis = 0;
        // The clock counts milliseconds in 32 bits and wraps.
        if (arguments != 1) return "clock takes one value in milliseconds";
        errno = 0;
        char* end = nullptr;
        millis = std::strtoll(tokens[2].c_str(), &end, 10);
        if (errno != 0 || *end != '\0' || tokens[2][0] == '-' || millis > 0xFFFFFFFFLL) {
            return "bad clock value (0 to 4294967295)";
        }
        event.kind = SCRIPT_CLOCK;
        event.millis = static_cast<uint32_t>(millis);
        return "";
    }
    for (const EventName& known : kEvents) {
        if (name != known.name) continue;
        if (arguments != static_cast<size_t>(known.arguments)) {
            return known.arguments == 0   ? name + " takes no arguments"
                   : known.arguments == 1 ? name + " takes one key code"
                                          : name + " takes x and y";
        }
        event.kind = known.kind;
        event.message = known.message;
        long a = 0, b = 0;
        if (known.arguments == 1 && !parseInteger(tokens[2], 0, 255, a)) {
            return "bad key code (0 to 255)";
        }
        // Mouse messages carry x as an unsigned and y as a signed 16-bit value.
        if (known.arguments == 2 &&
            (!parseInteger(tokens[2], 0, 65535, a) || !parseInteger(tokens[3], -32768, 32767, b))) {
            return "bad position (x 0 to 65535, y -32768 to 32767)";
        }
        event.a = static_cast<int>(a);
        event.b = static_cast<int>(b);
        return "";
    }
    return "unknown event '" + quoteScriptText(name, kQuotedNameLimit) + "'";
}

}  // namespace

std::string quoteScriptText(std::string_view text, size_t limit) {
    return quoteText(text, limit);
}

int parseScript(std::string_view text, const char* name, std::vector<ScriptEvent>& events,
                std::string& error) {
    events.clear();
    error.clear();
    int lineNumber = 0;
    for (size_t start = 0; start < text.size();) {
        const size_t end = std::min(text.find('\n', start), text.size());
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        std::string reason = controlCharacter(line);
        const size_t first = line.find_first_not_of(" \t");
        ScriptEvent event{};
        event.line = lineNumber;
        if (reason.empty()) {
            if (first == std::string_view::npos || line[first] == '#') continue;
            reason = parseLine(std::string(line), event);
        }
        if (!reason.empty()) {
            const std::string_view shown =
                first == std::string_view::npos ? line : line.substr(first);
            error = std::string(name) + ":" + std::to_string(lineNumber) + ": " + reason + ": " +
                    quoteScriptText(shown, kQuotedLineLimit);
            events.clear();
            return 0;
        }
        events.push_back(event);
    }
    std::stable_sort(events.begin(), events.end(),
                     [](const ScriptEvent& l, const ScriptEvent& r) { return l.frame < r.frame; });
    return 1;
}
