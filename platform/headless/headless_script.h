// headless_script.h: the headless back end's input script (platform-internal).
//
// One event a line, `<frame> <event> [arguments]`; see platform/platform.h for the events.
// Events are kept in frame order (lines of one frame in file order).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum ScriptEventKind { SCRIPT_MESSAGE, SCRIPT_CLOSE, SCRIPT_SHOT, SCRIPT_CLOCK };

struct ScriptEvent {
    uint32_t frame;    // delivered once this many frames have been presented
    int line;          // line number in the script, from 1
    int kind;          // ScriptEventKind
    unsigned message;  // MSG_* for SCRIPT_MESSAGE
    int a, b;          // key code, or x and y
    std::string name;  // shot name
    uint32_t millis;   // the clock's value for SCRIPT_CLOCK
};

// Parses the whole text (NUL bytes included). On a malformed line, returns 0 and puts
// "NAME:LINE: reason: the line" into error, the line quoted by quoteScriptText with a
// limit of 80; the events are then left empty. Lines end with "\n" or "\r\n"; a tab is
// blank space; any other byte below 32, and 127, is an error naming the line, in
// comments too.
int parseScript(std::string_view text, const char* name, std::vector<ScriptEvent>& events,
                std::string& error);

// text as it is safe to print: bytes outside printable ASCII as \xNN, the tab as \t; at
// most limit characters (limit >= 4), the last three "..." when text was cut.
std::string quoteScriptText(std::string_view text, size_t limit);
