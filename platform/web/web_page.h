// web_page.h: the page around the web build (platform-internal): what the back end asks of
// the page's script (orvan.js, through Module.orvanPage), and the frames it shows.
#pragma once

#include <cstdint>

// 1 when the program runs in a page (not under node).
int webPageExists();
// The canvas's size in device pixels (its CSS size times the device's pixel ratio).
void webPageCanvasSize(int* width, int* height);
// 1 and the size of the area the canvas may fill (the browser window's, fullscreen the
// screen's), in device pixels.
int webPageDisplaySize(int* width, int* height);
// Copies up to `room` queued events of four integers into events; returns how many.
int webPageTakeEvents(int* events, int room);
// Shows width x height RGBA pixels (rows top first), or clears the canvas (null pixels).
// swapInterval 0 asks the page to run as fast as it can instead of once a display frame.
void webPageShowFrame(const uint32_t* rgba, int width, int height, int swapInterval);
void webPageSetCursor(int shape);
// on 1: the next click on the canvas locks the pointer; 0: unlocks it.
void webPageConfine(int on);
// A dialog with an OK button (and a Cancel one when okCancel), answered later.
void webPageBoxBegin(const char* text, const char* caption, int okCancel);
// 0 while the dialog waits, then ID_OK or ID_CANCEL once.
int webPageBoxAnswer();

// Shows a presented frame on the page, widened to RGBA; the frames shown so far. The
// scripted runs (the headless back end, the virtual clock) show theirs through it too.
void webShowFrame(const uint16_t* pixels, int width, int height, int swapInterval);
int webFramesShown();
// The headless back end shows its frames on the page, and hands its shots to it.
void webShowHeadlessFrames();
