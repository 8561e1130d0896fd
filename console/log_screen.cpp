// log_screen.cpp: the message log's screen sink, which shows a message on the console.
#include "console/console.h"
#include "tessra/tessra.h"

void logToScreen(const char* text) {
    rasClear(0x00002030, 0, 0xFFFF);  // dark brown, farthest depth
    consoleSetColor(0x00F0C000);      // light blue
    // The text is already formatted: printed through "%s" so that a percent sign in it
    // stays a percent sign.
    consolePrintf("%s", text);
    consoleDraw();
    rasPresent(1);
}
