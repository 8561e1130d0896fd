// usage.cpp: the text of --help and --version, kept in one place.
#include "app/usage.h"

#include "app/controls.h"
#include "platform/platform.h"

#ifndef ORVAN_VERSION
#error "ORVAN_VERSION comes from the build (the project's version)"
#endif

namespace {

// Writes the program's help and version text to a stream the caller picks. The help is three
// string constants with two lists printed by other modules in the gaps, so the order of calls in
// printUsage is the order on the page. The first constant ends with the heading of the platform
// options, and their rows have to follow directly. Defaults, ranges and exit statuses are plain
// text here: nothing ties them to the code that applies them, so a change there needs the same
// change in these strings.
constexpr const char kUsageBeforePlatformOptions[] =
    "Usage: orvan [OPTION]...\n"
    "A real-time graphics demonstration: four images embossed by a circling light\n"
    "while an invisible pen engraves a word into them, then a spinning torus drawn\n"
    "with a base texture, an environment map and a bump map by its own software\n"
    "rasteriser.\n"
    "\n"
    "Program options (names in any case; the value is the next argument):\n"
    "  -res WxH          display mode: 1600x1200, 1280x1024, 1024x768, 800x600,\n"
    "                    640x480 or 512x384 (by default 1024x768, else smaller)\n"
    "  -ref HZ           refresh rate: 60, 70, 72, 75, 80, 85, 90, 100 or 120\n"
    "  -screencapture N  each release of Enter saves the next N frames as TGA files\n"
    "  -tex FILE         base texture (default data/tex.dat)\n"
    "  -bg FILE          background and environment map (default data/bg.dat)\n"
    "  FILE is a TGA picture, raw or run-length, of 63 characters at most.\n"
    "\n"
    "Platform options (--name VALUE or --name=VALUE; a lone -- ends them):\n";
// The platform options' lines come between the two, from the options' own rows.
constexpr const char kUsageAfterPlatformOptions[] =
    "Headless without --script or --frames, Orvan plays a short tour and leaves its\n"
    "shots in shots/.\n"
    "In a window, the window can be resized: the picture refits, its aspect kept.\n"
    "F11 or Alt+Enter switches between covering the screen (the start; Alt+Tab or\n"
    "F11 frees the pointer) and a normal window with a title bar.\n"
    "\n"
    "Keys in the intro:\n"
    "  Space, Escape     go on to the torus\n"
    "  M                 switch between the chosen mode and 640x480\n"
    "  U                 one or two texture units\n"
    "  Enter (release)   capture the next N frames (-screencapture N)\n"
    "  E                 path editor on or off; in it, A extends the path, D drops\n"
    "                    the last point, R resets the path, P prints it to error.txt\n"
    "  Mouse             click adds a point; Shift+click copies the nearest one;\n"
    "                    Ctrl+drag moves it\n"
    "\n";
// The torus's keys come between the two (controls.cpp).
constexpr const char kUsageAfterSceneKeys[] =
    "\n"
    "Environment:\n"
    "  TESSRA_TMUS           texture units, 1 or 2 (2)\n"
    "  TESSRA_TEXMEM_KB      texture memory per unit in KiB, 64 to 262144 (4096)\n"
    "  TESSRA_THREADS        rasteriser threads, 1 to 64 (one for each core the\n"
    "                        process may use: its affinity mask or CPU quota; in a\n"
    "                        window, one fewer: the window's display thread needs\n"
    "                        one); --stats says how many and why\n"
    "  TESSRA_DITHER         dither 16-bit colour, 0 or 1 (1)\n"
    "  TESSRA_BOARD_NAME     the name the board reports\n"
    "  TESSRA_SIMD           sse2, avx2 or avx512: the widest pixel blocks to use\n"
    "                        (the widest the processor has; the same pictures)\n"
    "  ZQ_TESSRA_NO_FONT     set: no console text\n"
    "  ORVAN_MSGBOX_ANSWER   cancel: prompts answer Cancel when there is no display\n"
    "  ORVAN_FAULT           for tests: start-up steps to fail, by name (a,b,...)\n"
    "A TESSRA_ number out of its range takes the nearer end; any other value the\n"
    "default; either is said once on standard error.\n"
    "\n"
    "Files:\n"
    "  Orvan reads data/ from the working folder, else beside the program, else from\n"
    "  the installed data folder. It writes into the working folder: error.txt (its\n"
    "  message log), scrn*.tga (captures) and shots/ (the headless tour); --shots\n"
    "  and shot events write NAME.png and NAME.txt (the console's text); --record\n"
    "  and --video write the files they name.\n"
    "\n"
    "Exit status:\n"
    "  0    normal end (also on SIGINT or SIGTERM), a prompt cancelled, --help,\n"
    "       --version\n"
    "  1    the X server went away, or DISPLAY names one that cannot be reached\n"
    "       (without --headless), or --help or --version could not write\n"
    "  2    a platform option or the script is wrong (the reason is on stderr)\n"
    "  3    the run ended normally but a shot (headless), the recording or the\n"
    "       video could not be written (nothing is left under its name)\n"
    "  239  the display did not reopen after switching modes\n"
    "  255  start-up failed (a box says why; without a display, standard error)\n";

}  // namespace

// Puts the page together from five writes to the same stream. Nothing is returned: a failed write
// shows in the stream's error flag, which a caller that cares has to look at after flushing.
void printUsage(std::FILE* out) {
    // fputs and not fprintf, because the text is no format: a percent sign added to it later would
    // print as it stands. fputs adds no line end either, so each constant carries its own.
    std::fputs(kUsageBeforePlatformOptions, out);
    platformPrintOptions(out);
    // Opens without a blank line, so its first sentence stands right under the last option row. It
    // ends with an empty line after the intro's keys, which sets off the scene keys printed next.
    std::fputs(kUsageAfterPlatformOptions, out);
    printSceneKeysUsage(out);
    // Begins with a line end of its own. That gives the blank line before "Environment:" as long
    // as the key list has finished its last line.
    std::fputs(kUsageAfterSceneKeys, out);
}

// Prints one line and no more, so that a script can take the version as the second word.
void printVersion(std::FILE* out) {
    // The three literals are joined when compiling, so ORVAN_VERSION must be defined with its
    // quotes: a value of "1.2" gives "orvan 1.2" and a line end.
    std::fputs("orvan " ORVAN_VERSION "\n", out);
}
