// trackball.cpp: trackball reset, drag and per-frame step.
#include "math/trackball.h"

#include "math/mat.h"

namespace {

const float kDegreesPerPixel = 0.25f;
const float kRadiansPerDegree = 0.0174533f;  // pi/180 in single precision
// Scale of the Shift turn: the sine of the swept angle, at most 1, becomes at most 50
// degrees per step.
const float kSpinGain = 50.0f;

}  // namespace

void trackballReset(Trackball& tb) {
    matIdentity(tb.rotation);
    tb.mode = TRACKBALL_AT_REST;
    tb.angleX = tb.angleY = tb.angleZ = 0;
    tb.scale = 1.0f;
}

Trackball& trackballDrag(Trackball& tb, int x, int y, int prevX, int prevY, int modifiers,
                         float centreX, float centreY) {
    if (!(modifiers & MODIFIER_SHIFT)) {
        tb.mode = TRACKBALL_XY;
        tb.angleX = float(y - prevY) * kDegreesPerPixel;
        tb.angleY = float(x - prevX) * kDegreesPerPixel;
        return tb;
    }
    tb.mode = TRACKBALL_Z;
    const float cx = centreX, cy = centreY;
    const float ux = float(x) - cx, uy = float(y) - cy;
    const float vx = float(prevX) - cx, vy = float(prevY) - cy;
    const float uu = ux * ux + uy * uy, vv = vx * vx + vy * vy;
    // A position exactly at the centre has no direction: no turn for this drag.
    if (uu == 0 || vv == 0) {
        tb.angleZ = 0;
        return tb;
    }
    tb.angleZ = kSpinGain * (ux * vy - uy * vx) * fastInvSqrt(uu) * fastInvSqrt(vv);
    return tb;
}

void trackballStep(Trackball& tb) {
    Mat4 turn;
    if (tb.mode == TRACKBALL_XY) {
        matRotation(turn, tb.angleX * kRadiansPerDegree, 1, 0, 0);
        matMultiplyAffine(tb.rotation, turn, tb.rotation);
        matRotation(turn, tb.angleY * kRadiansPerDegree, 0, 1, 0);
        matMultiplyAffine(tb.rotation, turn, tb.rotation);
    } else if (tb.mode == TRACKBALL_Z) {
        matRotation(turn, tb.angleZ * kRadiansPerDegree, 0, 0, 1);
        matMultiplyAffine(tb.rotation, turn, tb.rotation);
    }
}
