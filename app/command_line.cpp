// command_line.cpp: the -res, -ref, -screencapture, -tex and -bg options.
#include "app/command_line.h"

#include <strings.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/app_state.h"
#include "base/quoted.h"
#include "platform/window.h"

int gExplicitResolution;

namespace {

struct Resolution {
    const char* text;
    int code, width, height;
};
const Resolution kResolutions[] = {
    {"1600x1200", RAS_RES_1600x1200, 1600, 1200}, {"1280x1024", RAS_RES_1280x1024, 1280, 1024},
    {"1024x768", RAS_RES_1024x768, 1024, 768},    {"800x600", RAS_RES_800x600, 800, 600},
    {"640x480", RAS_RES_640x480, 640, 480},       {"512x384", RAS_RES_512x384, 512, 384},
};

// The rasteriser's refresh codes 0..8, by the rate they stand for.
const char* const kRefreshRates[] = {"60", "70", "72", "75", "80", "90", "100", "85", "120"};

// Boxes with a value in their text are formatted to whatever length the value has.
std::string format(const char* pattern, const char* value) {
    const int length = std::snprintf(nullptr, 0, pattern, value);
    std::string text(static_cast<size_t>(length > 0 ? length : 0), '\0');
    std::snprintf(text.data(), text.size() + 1, pattern, value);
    return text;
}

// The parse that a box interrupts; the parse stops after the argument that began it.
CommandLineParse* gParse;

// A missing value: OK goes on, Cancel ends the program (once the box is answered).
void askToGoOn(const char* text) {
    messageBoxBegin(getFocusWindow(), text, "Orvan", MB_OKCANCEL | MB_ICONQUESTION);
    gParse->box = COMMAND_LINE_PROMPT;
}

void inform(const std::string& text) {
    messageBoxBegin(getFocusWindow(), text.c_str(), "Orvan", MB_OK | MB_ICONINFORMATION);
    gParse->box = COMMAND_LINE_INFORMATION;
}

// The value of the leading decimal digits, 0 when there are none. A sign is no digit, so
// a negative count means no captures: a negative count would never run down to zero and
// would capture every frame until the disk is full.
int leadingCount(const char* text) {
    long long count = 0;
    for (const char* p = text; *p >= '0' && *p <= '9'; ++p) {
        count = count * 10 + (*p - '0');
        if (count > INT_MAX) return INT_MAX;
    }
    return static_cast<int>(count);
}

const char* const kOptions[] = {"-res", "-ref", "-screencapture", "-tex", "-bg"};

bool isOption(const char* argument) {
    for (const char* option : kOptions) {
        if (strcasecmp(argument, option) == 0) return true;
    }
    return false;
}

// One line for the arguments skipped in a row; empties the list.
void saySkipped(std::string& stray) {
    if (stray.empty()) return;
    std::fprintf(stderr,
                 "orvan: skipped %s: none of the options -res, -ref, -screencapture, -tex and "
                 "-bg\n",
                 stray.c_str());
    stray.clear();
}

// The count of captures: its leading digits. A value that is not a whole count ("abc",
// "-5", "3abc") is said, with what is taken.
int captureCount(const char* value) {
    const int count = leadingCount(value);
    bool whole = *value != '\0';
    for (const char* p = value; *p; ++p) whole = whole && *p >= '0' && *p <= '9';
    if (!whole) {
        std::fprintf(stderr,
                     "orvan: -screencapture takes a count of captures, not '%s'; taking %d\n",
                     quoteText(value).c_str(), count);
    }
    return count;
}

// Paths hold 63 characters. A longer one is refused rather than cut: a cut path names
// another file, and the failure to load it would point at a name the user never gave.
void setPath(char (&path)[64], const char* value, const char* what) {
    if (std::strlen(value) >= sizeof path) {
        inform(std::string(what) + " path too long (at most 63 characters); using " + path);
        return;
    }
    std::strcpy(path, value);
}

}  // namespace

void chooseSurfaceSize(int width, int height) {
    gExplicitResolution = 1;
    gResolutionCode = rasResolutionOfSize(width, height);
    for (const Resolution& r : kResolutions) {
        if (r.width == width && r.height == height) gResolutionCode = r.code;
    }
    gScreenWidth = width;
    gScreenHeight = height;
}

void commandLineBegin(CommandLineParse& parse, int argc, char** argv) {
    parse = CommandLineParse{argc, argv, 1, COMMAND_LINE_NO_BOX};
    gExplicitResolution = 0;
}

CommandLineState commandLineStep(CommandLineParse& parse) {
    if (parse.box != COMMAND_LINE_NO_BOX) {
        const int answer = messageBoxAnswer();
        if (answer == 0) return COMMAND_LINE_ASKING;
        const bool prompt = parse.box == COMMAND_LINE_PROMPT;
        parse.box = COMMAND_LINE_NO_BOX;
        if (prompt && answer == ID_CANCEL) return COMMAND_LINE_CANCELLED;
    }
    gParse = &parse;
    const int argc = parse.argc;
    char** const argv = parse.argv;
    std::string stray;  // arguments skipped since the last option, for one line
    for (int& i = parse.next; parse.box == COMMAND_LINE_NO_BOX && i < argc; ++i) {
        const char* option = argv[i];
        const bool hasValue = i + 1 < argc;
        if (!isOption(option)) {
            // Skipped, as a value that follows no option is; said, so that a mistyped
            // option (-text for -tex) does not go unnoticed.
            if (stray.size() < 200) {
                if (!stray.empty()) stray += ' ';
                stray += quoteText(option);
            }
            continue;
        }
        saySkipped(stray);
        if (strcasecmp(option, "-res") == 0) {
            if (!hasValue) {
                askToGoOn("resolution not specified");
                continue;
            }
            const char* value = argv[++i];
            gExplicitResolution = 1;  // on before the look-up: an unknown value turns it off
            const Resolution* found = nullptr;
            for (const Resolution& r : kResolutions) {
                if (std::strcmp(value, r.text) == 0) found = &r;
            }
            if (found) {
                gResolutionCode = found->code;
                gScreenWidth = found->width;
                gScreenHeight = found->height;
            } else {
                inform(format("%s is not a cool resolution.  I'll pick the highest resolution!",
                              quoteText(value).c_str()));
                gExplicitResolution = 0;
            }
        } else if (strcasecmp(option, "-ref") == 0) {
            if (!hasValue) {
                askToGoOn("refresh rate not specified");
                continue;
            }
            const char* value = argv[++i];
            int code = -1;
            for (int c = 0; c < 9; ++c) {
                if (std::strcmp(value, kRefreshRates[c]) == 0) code = c;
            }
            if (code < 0) {
                inform(format("%s is not a cool refresh rate.  I'll make it 60Hz!",
                              quoteText(value).c_str()));
                code = RAS_REFRESH_60;
            }
            gRefreshCode = code;
        } else if (strcasecmp(option, "-screencapture") == 0) {
            if (!hasValue) {
                askToGoOn(
                    "number of screen captures not specified (won't capture any "
                    "screens)");
                continue;
            }
            gCapturesRequested = captureCount(argv[++i]);
        } else if (strcasecmp(option, "-tex") == 0) {
            if (!hasValue) {
                askToGoOn("texture not specified");
                continue;
            }
            setPath(gTexturePath, argv[++i], "texture");
        } else if (strcasecmp(option, "-bg") == 0) {
            if (!hasValue) {
                askToGoOn("background not specified");
                continue;
            }
            setPath(gBackgroundPath, argv[++i], "background");
        }
    }
    saySkipped(stray);
    gParse = nullptr;
    return parse.box != COMMAND_LINE_NO_BOX ? COMMAND_LINE_ASKING : COMMAND_LINE_DONE;
}
