// trackball.h: mouse-driven rotation with inertia.
//
// A Trackball holds a rotation built up step by step and the pending turn of one step.
// A drag sets the pending turn from the pointer's movement; trackballStep applies it once
// per frame, so the object keeps spinning at the rate of the last drag until a click
// without movement puts the trackball at rest. New turns are multiplied on the left, so
// they act about the screen's axes whatever the current orientation. Angles are degrees
// per step. The rotation is never re-orthonormalised.
//
// trackballDrag is given the modifier bits held during the drag and the centre of the
// surface, about which a Shift drag turns.
#pragma once

#include "math/vec.h"

struct Trackball {
    float angleX;  // pending turn about x, degrees per step
    float angleY;  // pending turn about y, degrees per step
    float angleZ;  // pending turn about z, degrees per step
    float scale;   // uniform object scale, 1 after reset
    Mat4 rotation;
    int mode;  // TRACKBALL_XY, TRACKBALL_Z or TRACKBALL_AT_REST
};

enum { TRACKBALL_XY = 0, TRACKBALL_Z = 2, TRACKBALL_AT_REST = 3 };

// Modifier bits held during a drag.
enum { MODIFIER_SHIFT = 1, MODIFIER_CONTROL = 2 };

// Identity rotation, scale 1, no pending turn, at rest.
void trackballReset(Trackball& tb);

// Sets the pending turn from the pointer's move from (prevX, prevY) to (x, y), in client
// pixels with y downwards. Without MODIFIER_SHIFT in modifiers: a quarter degree per pixel
// about x (vertical move) and y (horizontal move). With it: a turn about z of 50 times the
// sine of the angle swept about the surface's centre (centreX, centreY). Returns tb.
Trackball& trackballDrag(Trackball& tb, int x, int y, int prevX, int prevY, int modifiers,
                         float centreX, float centreY);

// Applies the pending turn once to the rotation.
void trackballStep(Trackball& tb);
