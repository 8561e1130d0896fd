// display_loss.h: the end of the program when its X server goes away (platform-internal,
// SDL back end).
#pragma once

// The X server going away ends the process at once with this status and one line on
// standard error (the SDL back end installs it when SDL talks to an X server).
constexpr int kDisplayLostStatus = 1;
void displayLossInstall();
