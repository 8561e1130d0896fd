// app_main.h: the program after the platform has started: command line, start-up, the
// intro, the scene and the shutdown, taken a step at a time.
//
// appStart sets the run up; each appStep then does one thing and returns: reads the
// options up to the next prompt, brings up the window, the rasteriser and the display
// surface, or takes one waiting window message, or else draws one frame (of the intro,
// then of the torus scene). While a message box waits for its answer a step does nothing
// else. Escape (or any close request) shuts everything down in order, and the step that
// takes the quit message finishes the run. No step waits for input: a caller that must get
// control back after every frame (a web page) takes steps until one draws a frame or waits.
#pragma once

// What one step leaves: the run goes on, or it has finished with an exit status.
struct AppStep {
    int finished;  // 0: call appStep again
    // 0 after a normal end or a cancelled prompt; -1 after a start-up failure, which has
    // shown its box and released what was made; kModeSwitchFailedStatus when the display
    // did not open again after a switch of modes.
    int status;
    // For a caller that takes steps until the display's next frame (a web page): this step
    // drew and presented a frame; or a box waits, and nothing happens until its answer.
    int drewFrame;
    int waiting;
};

void appStart(int argc, char** argv);
// Once finished, every further step returns the same.
AppStep appStep();
// After the run has finished, nothing; a run stopped before its end gives back what it
// holds (the intro's images, the scene, the capture buffers, the device, the window).
void appEnd();

// Ends the run from a window procedure: gives back what the run holds (the scene, the
// capture buffers, the device, the window), shows the error box with the text and, once
// it is answered, the step finishes with the status.
void appFail(const char* text, int status);
