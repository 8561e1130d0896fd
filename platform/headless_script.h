// headless_script.h: the headless back end's input script (platform-internal).
//
// One event a line, `<frame> <event> [arguments]`; see platform/platform.h for the events.
// Events are kept in frame order (lines of one frame in file order).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum ScriptEventKind { SCRIPT_MESSAGE, SCRIPT_CLOSE, SCRIPT_SHOT };

struct ScriptEvent {
    uint32_t frame;    // delivered once this many frames have been presented
    int line;          // line number in the script, from 1
    int kind;          // ScriptEventKind
    unsigned message;  // MSG_* for SCRIPT_MESSAGE
    int a, b;          // key code, or x and y
    std::string name;  // shot name
};

// Parses the whole text. On a malformed line, returns 0 and puts
// "NAME:LINE: reason: the line" into error; the events are then left empty.
int parseScript(const char* text, const char* name, std::vector<ScriptEvent>& events,
                std::string& error);
