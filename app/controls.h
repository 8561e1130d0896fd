// controls.h: the demonstration's keyboard and mouse controls.
//
// mainWindowProc is the application window procedure while the torus scene runs. Keys
// change the application state (and rebuild the meshes when their shape changes), M
// switches between the main and the 640 x 480 display mode, and the mouse records its
// position, the buttons held and, when the left button goes up, the spin that the last
// movement leaves behind. The frame driver acts on what is recorded at the next frame.
#pragma once

#include "platform/window.h"

LRESULT mainWindowProc(WindowHandle window, unsigned message, WPARAM wParam, LPARAM lParam);

// A key that steps a value, one row each: keyDown steps the value by the row, the help
// page prints the row's line with the value.
struct SceneKey {
    unsigned key;       // steps the value up
    unsigned downKey;   // steps it down; 0: `key` with Control does
    const char* help;   // the help page's line, with one conversion for the value
    int* count;         // the value when it is a whole number,
    float* amount;      // or else this one
    float step;         // by this much a press,
    float low, high;    // and held in this range
    void (*changed)();  // what must follow a change (meshes built again), or null
};
// The row of the key that steps up or down, or null.
const SceneKey* sceneKeyOf(unsigned key);
