// options_fuzz.cpp: libFuzzer entry for the two option parsers: the platform options
// (platformParseOptions) and the program's own (-res, -ref, -screencapture, -tex, -bg,
// through commandLineStep, every box answered at once). The input is the argument words,
// separated by NUL bytes. Both must take any words: a value, a refusal with a short line,
// never a read past the words or a path setting that overflows.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/command_line.h"
#include "base/settings.h"
#include "platform/platform.h"
#include "platform/window.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> words(1, "orvan");
    words.emplace_back();
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            words.emplace_back();
        } else {
            words.back() += static_cast<char>(data[i]);
        }
    }
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    int argc = static_cast<int>(words.size());

    PlatformOptions options;
    if (!platformParseOptions(&argc, argv.data(), &options)) return 0;
    if (argv[argc] != nullptr) std::abort();

    applyProgramStartSettings();
    CommandLineParse parse;
    commandLineBegin(parse, argc, argv.data());
    for (int steps = 0; commandLineStep(parse) == COMMAND_LINE_ASKING; ++steps) {
        if (steps > argc) std::abort();  // every step reads on
    }
    if (std::strlen(gTexturePath) >= sizeof gTexturePath ||
        std::strlen(gBackgroundPath) >= sizeof gBackgroundPath || gCapturesRequested < 0) {
        std::abort();
    }
    return 0;
}
