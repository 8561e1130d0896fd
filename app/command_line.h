// command_line.h: the program's own options, read after main has removed the platform ones.
//
//   -res WxH        display mode: 1600x1200, 1280x1024, 1024x768, 800x600, 640x480,
//                   512x384 (otherwise the highest mode that opens)
//   -ref HZ         refresh rate: 60, 70, 72, 75, 80, 90, 100, 85, 120
//   -screencapture N  frames captured at each release of Enter (0: captures off)
//   -tex PATH       base texture file (63 characters at most)
//   -bg PATH        background and environment-map file (63 characters at most)
//
// Option names ignore case; values are exact. An option's value is the next argument; an
// option standing last asks (OK goes on, Cancel ends the program); a value the tables do
// not know is reported in an information box and replaced. Other arguments are skipped.
//
// A box does not wait inside the parse: the parse stops at the argument that began it and
// goes on from the next one once the box is answered (start-up calls commandLineStep once
// a step until it is no longer asking).
#pragma once

// 1 when -res chose the display mode; 0 when the surface is opened by openSurfaceAuto.
extern int gExplicitResolution;

enum CommandLineBox { COMMAND_LINE_NO_BOX, COMMAND_LINE_PROMPT, COMMAND_LINE_INFORMATION };
// A parse of the program's arguments under way.
struct CommandLineParse {
    int argc;
    char** argv;
    int next;            // the argument read next
    CommandLineBox box;  // the box waiting for its answer
};
enum CommandLineState {
    COMMAND_LINE_DONE,       // every argument read: go on
    COMMAND_LINE_ASKING,     // a box waits: call commandLineStep again
    COMMAND_LINE_CANCELLED,  // Cancel at a prompt: the program ends
};
void commandLineBegin(CommandLineParse& parse, int argc, char** argv);
// Sets the application state from the arguments, up to the first box or the end; when a
// box waits, takes its answer first (still asking while there is none).
CommandLineState commandLineStep(CommandLineParse& parse);

// A surface size asked for by the platform (--size, --native), in place of -res: the main
// display mode becomes width x height, that of the table when it has this size (so that
// it draws exactly as -res would), else a mode of this size of its own.
void chooseSurfaceSize(int width, int height);
