// frame.h: the frame driver: one frame of the torus scene.
//
// renderFrame lays down the background, turns the trackballs from the mouse, brings the
// light into object space, builds the object-to-screen transform, has the passes
// composed, writes the statistics, the capture notice and the help page on the console,
// draws the pointer marker, presents and measures the frame rate. A step of the scene
// calls it when no window message is waiting. It allocates nothing and does no file work
// except the optional capture.
#pragma once

#include <cstdint>

extern int gPrevMouseX, gPrevMouseY;  // mouse position at the previous frame
extern float gFps;                    // frames per second of the last measurement

// Time spent in each stage of the last frame, in microseconds of real time; read by the
// frame benchmark.
struct FrameStages {
    uint32_t backgroundMicros;
    uint32_t passesMicros;
    uint32_t overlaysMicros;  // statistics, capture, console, help page, pointer marker
    uint32_t presentMicros;
};
extern FrameStages gFrameStages;
// When set, renderFrame waits for the rasteriser's queued work at the end of each stage so
// that gFrameStages splits drawing time by stage (benchmarks only; it slows the frame).
extern int gTimeFrameStages;

void renderFrame();
