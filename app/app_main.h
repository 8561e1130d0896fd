// app_main.h: the program after the platform has started: command line, start-up, the
// intro, the main loop and the shutdown.
//
// appMain brings up the window, the rasteriser and the display surface, runs the intro,
// builds the torus scene and then loops: one window message when one waits, otherwise one
// frame. Escape (or any close request) shuts everything down in order and ends the loop.
#pragma once

// 0 after a normal end or a cancelled prompt; -1 after a start-up failure, which has shown
// its message box and released what was made.
int appMain(int argc, char** argv);
