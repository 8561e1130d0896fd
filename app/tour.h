// tour.h: the built-in tour, what a headless run without a script or a frame count plays.
//
// A script of the program's own keys: a few seconds of the intro, then the demonstration
// through its render modes, background modes, shapes and the help page, one named shot
// of each into shots/, a flick of the mouse, and Escape.
#pragma once

extern const char kTourScript[];
