// controls.h: the demonstration's keyboard and mouse controls.
//
// mainWindowProc is the application window procedure while the torus scene runs. Keys
// change the application state (and rebuild the meshes when their shape changes), M
// switches between the main and the 640 x 480 display mode, and the mouse records its
// position, the buttons held and, when the left button goes up, the spin that the last
// movement leaves behind. The frame driver acts on what is recorded at the next frame, and
// shows the help page while H has it on.
#pragma once

#include <cstdio>

#include "platform/window.h"

LRESULT mainWindowProc(WindowHandle window, unsigned message, WPARAM wParam, LPARAM lParam);

// Writes the help page onto the console: the scene's keys, with the values they set.
void writeHelpPage();
// The torus's keys in --help.
void printSceneKeysUsage(std::FILE* out);
// How the console's lines show a switch: " on" or "off".
const char* onOff(int on);
