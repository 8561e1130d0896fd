// overlays.h: the background passes and the pointer marker.
//
// Small screen-space passes around the object passes of a frame. drawBackground covers the screen
// with the texture bound on unit 0 (the background picture, shown upright: its first stored row
// lies along the bottom edge); drawFade darkens whatever the back buffer still holds by 1 -
// alpha/255. Both take the place of the clear and write the farthest depth everywhere, so the
// object is drawn over them as over a cleared screen. drawPointerMarker draws a small glowing disc
// at the pointer whose colour sweeps between cyan and yellow every 2048 ms and whose opacity pulses
// every 1024 ms.
//
// Each saves the whole render state into gStateBuffer before it changes anything and restores it at
// the end, so it leaves no settings behind. None of them allocates.
#pragma once

#include <cstdint>

void drawBackground(float width, float height);
void drawFade(float width, float height, float alpha);
// The marker at the platform clock's time.
void drawPointerMarker(int x, int y);
// The marker as it looks at clock time ms.
void drawPointerMarkerAt(int x, int y, uint32_t ms);

// The marker's constant colour (0xAABBGGRR; red 255 - h, green 255, blue h, alpha byte 0) and its
// centre alpha (127..254) at clock time ms.
uint32_t pointerMarkerColor(uint32_t ms);
int pointerMarkerAlpha(uint32_t ms);
