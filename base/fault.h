// fault.h: failure injection, so that tests reach every start-up failure path of a real run.
//
// The environment variable ORVAN_FAULT holds a comma-separated list of operation names;
// each named operation then fails as if the system had refused it:
//   window          createAppWindow (class registration)
//   device-init     the rasteriser's texture-unit query
//   surface         every attempt to open the display surface
//   surface3        attempts with three colour buffers only
//   device-setup    the rasteriser's render-state size query
//   texture-cache   creating a texture unit's cache
//   capture-setup   setting up the capture buffers
//   mode-switch     opening the surface again after a switch of display modes (key M)
//   capture-follow  setting up the capture buffers again after a switch of display modes
// Unset (the normal case), nothing fails on purpose.
#pragma once

int faultInjected(const char* name);
