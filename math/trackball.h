// trackball.h: mouse-driven rotation with inertia.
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
