// trackball_test.cpp: trackball drags, steps and reset.
#include "math/trackball.h"

#include <gtest/gtest.h>

#include <cmath>

#include "math/mat.h"

namespace {

class TrackballTest : public ::testing::Test {
  protected:
    void SetUp() override { trackballReset(tb); }
    // Drags on a 640 x 480 surface with the modifier bits held.
    Trackball& drag(int x, int y, int prevX, int prevY) {
        return trackballDrag(tb, x, y, prevX, prevY, modifiers, 320.0f, 240.0f);
    }
    Trackball tb;
    int modifiers = 0;
};

void expectIdentity(const Mat4& m) {
    Mat4 id;
    matIdentity(id);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m.m[i], id.m[i]) << "element " << i;
}

struct DragCase {
    const char* what;
    int shift;
    int x, y, prevX, prevY;  // the centre of the 640 x 480 surface is (320, 240)
    int mode;
    float angleX, angleY, angleZ, tolerance;
};

TEST_F(TrackballTest, Drags) {
    // Pending angles start from a recognisable value so that "unchanged" is visible.
    const DragCase cases[] = {
        {"plain (+4, -8)", 0, 104, 92, 100, 100, TRACKBALL_XY, -2, 1, 9, 0},
        {"plain, no movement", 0, 50, 50, 50, 50, TRACKBALL_XY, 0, 0, 9, 0},
        {"shift, right of centre to below it", 1, 320, 340, 420, 240, TRACKBALL_Z, 9, 9, -50, 0.2f},
        {"shift, below centre to right of it", 1, 420, 240, 320, 340, TRACKBALL_Z, 9, 9, 50, 0.2f},
        {"shift, along a line through the centre", 1, 420, 340, 370, 290, TRACKBALL_Z, 9, 9, 0, 0},
        {"shift, current position at the centre", 1, 320, 240, 400, 100, TRACKBALL_Z, 9, 9, 0, 0},
        {"shift, previous position at the centre", 1, 400, 100, 320, 240, TRACKBALL_Z, 9, 9, 0, 0},
        {"control alone is a plain drag", 2, 100, 104, 100, 100, TRACKBALL_XY, 1, 0, 9, 0},
    };
    for (const DragCase& t : cases) {
        modifiers = t.shift;
        tb.angleX = tb.angleY = tb.angleZ = 9;
        Trackball& result = drag(t.x, t.y, t.prevX, t.prevY);
        EXPECT_EQ(&result, &tb) << t.what;
        EXPECT_EQ(tb.mode, t.mode) << t.what;
        EXPECT_NEAR(tb.angleX, t.angleX, t.tolerance) << t.what;
        EXPECT_NEAR(tb.angleY, t.angleY, t.tolerance) << t.what;
        EXPECT_NEAR(tb.angleZ, t.angleZ, t.tolerance) << t.what;
    }
}

TEST_F(TrackballTest, PlainDragTurnsAboutScreenAxesEveryStep) {
    // Dragging down by 360 pixels is a 90 degree turn about x per step: +y goes to +z.
    drag(0, 360, 0, 0);
    trackballStep(tb);
    Vec4 v;
    matTransform(v, tb.rotation, {0, 1, 0, 0});
    EXPECT_NEAR(v.x, 0, 1e-5f);
    EXPECT_NEAR(v.y, 0, 1e-5f);
    EXPECT_NEAR(v.z, 1, 1e-5f);
    // A second step with the same pending angles turns again (inertia): +y to -y.
    trackballStep(tb);
    matTransform(v, tb.rotation, {0, 1, 0, 0});
    EXPECT_NEAR(v.y, -1, 1e-5f);
    EXPECT_NEAR(v.z, 0, 1e-5f);
}

TEST_F(TrackballTest, NewTurnsActAboutEyeAxes) {
    // Turn 90 degrees about y first, then 90 about x: the x turn is applied on the left,
    // about the screen's x axis, so the object's +x (now at -z) goes to +y.
    tb.mode = TRACKBALL_XY;
    tb.angleX = 0;
    tb.angleY = 90;
    trackballStep(tb);
    tb.angleX = 90;
    tb.angleY = 0;
    trackballStep(tb);
    Vec4 v;
    matTransform(v, tb.rotation, {1, 0, 0, 0});
    EXPECT_NEAR(v.x, 0, 1e-5f);
    EXPECT_NEAR(v.y, 1, 1e-5f);
    EXPECT_NEAR(v.z, 0, 1e-5f);
}

TEST_F(TrackballTest, ShiftStepTurnsAboutZ) {
    modifiers = MODIFIER_SHIFT;
    tb.angleZ = 0;
    drag(320, 340, 420, 240);  // about -50 degrees per step
    trackballStep(tb);
    Vec4 v;
    matTransform(v, tb.rotation, {1, 0, 0, 0});
    const float radians = tb.angleZ * 0.0174533f;
    EXPECT_NEAR(v.x, std::cos(radians), 1e-5f);
    EXPECT_NEAR(v.y, std::sin(radians), 1e-5f);
    EXPECT_LT(v.y, 0);
    EXPECT_EQ(v.z, 0);
}

TEST_F(TrackballTest, RestingTrackballsNeverMove) {
    const struct {
        const char* what;
        int mode;
        float angle;
    } cases[] = {
        {"click without movement: angles 0, at rest", TRACKBALL_AT_REST, 0},
        {"at rest keeps stale angles but does not apply them", TRACKBALL_AT_REST, 30},
        {"mode 0 with both angles 0", TRACKBALL_XY, 0},
        {"mode 2 with angle 0", TRACKBALL_Z, 0},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.what);
        Mat4 start;
        matRotation(start, 0.7f, 0.6f, 0.8f, 0);
        tb.rotation = start;
        tb.mode = t.mode;
        tb.angleX = tb.angleY = tb.angleZ = t.angle;
        for (int frame = 0; frame < 100; ++frame) trackballStep(tb);
        for (int i = 0; i < 16; ++i) EXPECT_EQ(tb.rotation.m[i], start.m[i]) << i;
    }
}

TEST_F(TrackballTest, ResetStopsASpin) {
    drag(110, 120, 100, 100);
    tb.scale = 1.4f;
    for (int frame = 0; frame < 5; ++frame) trackballStep(tb);
    trackballReset(tb);
    EXPECT_EQ(tb.mode, TRACKBALL_AT_REST);
    EXPECT_EQ(tb.angleX, 0);
    EXPECT_EQ(tb.angleY, 0);
    EXPECT_EQ(tb.angleZ, 0);
    EXPECT_EQ(tb.scale, 1.0f);
    expectIdentity(tb.rotation);
    trackballStep(tb);
    expectIdentity(tb.rotation);
}

}  // namespace
