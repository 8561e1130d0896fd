// script_fuzz.cpp: libFuzzer entry for the script parser. Any bytes must give the events,
// in frame order, or one error line that names the script and a line and stays short.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/headless/headless_script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<ScriptEvent> events;
    std::string error;
    if (parseScript(text, "fuzz.script", events, error)) {
        if (!error.empty()) std::abort();
        for (size_t i = 1; i < events.size(); ++i) {
            if (events[i].frame < events[i - 1].frame) std::abort();
        }
    } else {
        // "NAME:LINE: reason: the line": the line is cut, so the text stays far below the
        // input's size, and it holds no control byte a terminal would act on.
        if (!events.empty() || error.rfind("fuzz.script:", 0) != 0 || error.size() > 400)
            std::abort();
        for (const char c : error) {
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) std::abort();
        }
    }
    return 0;
}
