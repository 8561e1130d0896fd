// mesh_draw_test.cpp: polygon counts and the texture coordinates of the pass vertices.
#include "render/mesh_draw.h"

#include <gtest/gtest.h>

#include "base/settings.h"
#include "device/screen_vertex.h"
#include "math/light.h"
#include "math/mat.h"
#include "math/vec.h"
#include "render/mesh.h"
#include "render/shade.h"
#include "render/tests/scene_fixture.h"
#include "tessra/tessra.h"

namespace {

// Checks mesh drawing at two levels. The first fixture lights and projects both meshes, then
// clears the buffer, so that its tests can draw and compare the returned polygon counts or the
// pixels read back. The second opens no display: it passes one hand-made vertex through
// preparePassVertex and checks the coordinates and colour that come out. Both steer the code
// through global settings, which the tear-downs set back for the tests that follow.
class MeshDraw : public ::testing::Test {
  protected:
    void SetUp() override {
        openTestDisplay();
        // A fatal assertion in a called function ends only that function, so set-up has to stop
        // here itself before it uses the rasteriser.
        if (HasFatalFailure()) return;
        applyAfterIntroSettings();
        gMeshMask = 3;
        gNumTmusUsed = 1;
        setUpView(-0.9f, 0.3f);
        // Shading stores projected positions in the mesh arrays, so it must follow the view
        // set-up; a test that turns the view has to shade again before drawing.
        shadeMesh(gDetail, gDetail, 1, 0);
        shadeMesh(gDetail, gDetail, 0, 0);
        // Vertex colour only, replacing: what is drawn shows where.
        rasSetColorStage(RAS_CC_VERTEX, RAS_CC_ONE, RAS_CC_ADD_NOTHING);
        rasSetBlend(RAS_BLEND_ONE, RAS_BLEND_ZERO, RAS_BLEND_ONE, RAS_BLEND_ZERO);
        rasDeclareVertexField(RAS_FIELD_ST1, kScreenVertexSt1Offset, 0);
        // Black marks pixels that nothing has drawn on, and the largest depth lets the first draw
        // pass the less-or-equal test.
        rasClear(0, 0, 0xFFFF);
    }
    void TearDown() override {
        gWireframe = 0;
        gShowNormals = 0;
        gNumTmusUsed = 1;
        gMeshMask = 1;
    }
};

int countPixels(const std::vector<uint16_t>& screen, uint16_t value) {
    int n = 0;
    for (uint16_t p : screen) n += p == value;
    return n;
}

TEST_F(MeshDraw, SphereSubmitsEveryQuadWhateverTheOrientation) {
    // 50 x 50 quads of two triangles each give 5000. The literal 50 has to match gDetail, the grid
    // that set-up shaded.
    EXPECT_EQ(drawSphere(50, 50, 0, 0, PASS_BASE), 5000);
    setUpView(1.2f, -2.0f);
    shadeMesh(50, 50, 0, 0);
    EXPECT_EQ(drawSphere(50, 50, 0, 0, PASS_BASE), 5000);
}

TEST_F(MeshDraw, TorusSubmitsTheQuadsThatFaceTheViewer) {
    const int facing = torusQuadsFacing();
    // About half of the quads face the viewer.
    EXPECT_GT(facing, 2500 * 3 / 10);
    // The products are taken before the division, so the bounds are exactly 750 and 1750.
    EXPECT_LT(facing, 2500 * 7 / 10);
    EXPECT_EQ(drawTorus(50, 50, 0, 0, PASS_BASE), 2 * facing);
}

TEST_F(MeshDraw, WireframeCountsOnePerQuadWithoutFacingTest) {
    EXPECT_EQ(drawTorus(50, 50, 0, 0, PASS_BASE), 2 * torusQuadsFacing());
    // Read before the clear below wipes the filled torus; every pixel that is not black counts as
    // covered.
    const int filledPixels =
        static_cast<int>(readBackBuffer().size()) - countPixels(readBackBuffer(), 0);
    rasClear(0, 0, 0xFFFF);
    gWireframe = 1;
    EXPECT_EQ(drawTorus(50, 50, 0, 0, PASS_BASE), 2500);
    // These lines join the torus's in the same buffer, while filledPixels covers the torus alone,
    // so the comparison below is the stricter for it.
    EXPECT_EQ(drawSphere(50, 50, 0, 0, PASS_BASE), 2500);
    // Lines leave most of the object's area dark.
    const std::vector<uint16_t> lines = readBackBuffer();
    const int linePixels = static_cast<int>(lines.size()) - countPixels(lines, 0);
    EXPECT_GT(linePixels, 1000);
    EXPECT_LT(linePixels, filledPixels);
}

TEST_F(MeshDraw, NoRingsDrawNothing) {
    EXPECT_EQ(drawTorus(0, 50, 0, 0, PASS_BASE), 0);
    EXPECT_EQ(drawSphere(-1, 50, 0, 0, PASS_BASE), 0);
}

// Normal lines run from the vertex's grey to pure blue: pixels bluer than they are red
// are on them.
int bluishPixels(const std::vector<uint16_t>& screen) {
    int n = 0;
    // Compares the 5-bit blue and red fields with a margin of 2: grey 0xC618 has 24 in both and is
    // not counted, pure blue 0x001F has 31 against 0 and is.
    for (uint16_t p : screen) n += (p & 31) > (p >> 11) + 2;
    return n;
}

TEST_F(MeshDraw, NormalsAreBlueLinesFromEveryVertex) {
    drawTorus(50, 50, 0, 0, PASS_BASE);
    // The baseline: shaded quads alone give no bluish pixels, so those counted later come from the
    // normal lines.
    EXPECT_EQ(bluishPixels(readBackBuffer()), 0);
    rasClear(0, 0, 0xFFFF);
    gShowNormals = 1;
    drawTorus(50, 50, 0, 0, PASS_BASE);
    EXPECT_GT(bluishPixels(readBackBuffer()), 500);
    // Also in wireframe mode, where no quad is skipped.
    rasClear(0, 0, 0xFFFF);
    gWireframe = 1;
    drawTorus(50, 50, 0, 0, PASS_BASE);
    EXPECT_GT(bluishPixels(readBackBuffer()), 500);
}

// A vertex with known frame: tangent along x, binormal along -y, normal along z.
MeshVertex frameVertex() {
    MeshVertex v = {};
    v.screen.x = 100;
    v.screen.y = 50;
    // 1/w of 0.5 halves every expected coordinate: s 40 comes out as 20.
    v.screen.q = 0.5f;
    v.screen.color = 0x00C0C0C0;
    v.position = {1, 0, 0};
    v.tangent = {1, 0, 0};
    v.binormal = {0, -1, 0};
    v.normal = {0, 0, 1};
    return v;
}

class PassVertex : public ::testing::Test {
  protected:
    void SetUp() override {
        gLightDir = {0.6f, 0.0f, 0.8f, 0.0f};
        // Without rotation the vertex normal is the same in object and eye space.
        matIdentity(gObjectTrackball.rotation);
        v_ = frameVertex();
    }
    void TearDown() override { gNumTmusUsed = 1; }
    MeshVertex v_;
    ScreenVertex out_ = {};
};

TEST_F(PassVertex, OneUnitBaseBitGivesPlainCoordinatesEvenWithTheBumpBit) {
    gNumTmusUsed = 1;
    // If the bump bit won over the base bit, depth 4 would move s by 4 x 0.6 = 2.4 before the
    // scaling by 1/w.
    for (float depth : {0.0f, 4.0f}) {
        out_ = {};
        preparePassVertex(out_, v_, 40.0f, 80.0f, 0, depth, PASS_BASE | PASS_BUMP);
        EXPECT_FLOAT_EQ(out_.s0, 20.0f);
        EXPECT_FLOAT_EQ(out_.t0, 40.0f);
        EXPECT_EQ(out_.s1, 0.0f);
        EXPECT_EQ(out_.t1, 0.0f);
    }
    EXPECT_EQ(out_.x, 100.0f);
    EXPECT_EQ(out_.y, 50.0f);
    EXPECT_EQ(out_.q, 0.5f);
}

TEST_F(PassVertex, OneUnitBumpOffsetMovesTowardsTheLight) {
    gNumTmusUsed = 1;
    // Still of length 1 (0.36 + 0.2304 + 0.4096), but with a y part: the set-up light is
    // perpendicular to the binormal and would leave t unshifted.
    gLightDir = {0.6f, -0.48f, 0.64f, 0.0f};
    preparePassVertex(out_, v_, 40.0f, 80.0f, 0, 4.0f, PASS_BUMP);
    // T.L = 0.6, B.L = 0.48: s + 4 x 0.6, t - 4 x 0.48, then x 1/w.
    EXPECT_FLOAT_EQ(out_.s0, (40.0f + 4.0f * 0.6f) * 0.5f);
    EXPECT_FLOAT_EQ(out_.t0, (80.0f - 4.0f * 0.48f) * 0.5f);
}

TEST_F(PassVertex, TwoUnitsPutPlainCoordinatesOnUnitOne) {
    gNumTmusUsed = 2;
    gLightDir = {0.6f, -0.48f, 0.64f, 0.0f};
    preparePassVertex(out_, v_, 40.0f, 80.0f, 0, 4.0f, PASS_BUMP);
    EXPECT_FLOAT_EQ(out_.s1, 20.0f);
    EXPECT_FLOAT_EQ(out_.t1, 40.0f);
    EXPECT_FLOAT_EQ(out_.s0, (40.0f + 2.4f) * 0.5f);
    EXPECT_FLOAT_EQ(out_.t0, (80.0f - 1.92f) * 0.5f);

    out_ = {};
    preparePassVertex(out_, v_, 40.0f, 80.0f, 0, 4.0f, PASS_ENV);
    EXPECT_FLOAT_EQ(out_.s1, 20.0f);
    EXPECT_FLOAT_EQ(out_.t1, 40.0f);
    EXPECT_FLOAT_EQ(out_.s0, 128.0f * 0.5f);  // normal along the view axis: the centre
    EXPECT_FLOAT_EQ(out_.t0, 128.0f * 0.5f);

    // Without this reset s1 would still hold 20 from the call before, and the zero check below
    // would fail.
    out_ = {};
    preparePassVertex(out_, v_, 40.0f, 80.0f, 0, 0, 0);  // two-unit mode 0
    EXPECT_FLOAT_EQ(out_.s0, 20.0f);
    EXPECT_FLOAT_EQ(out_.t0, 40.0f);
    EXPECT_EQ(out_.s1, 0.0f);
}

TEST_F(PassVertex, SphereMapFollowsTheNormalTurnedIntoEyeSpace) {
    gNumTmusUsed = 1;
    // Turned a quarter turn about y, the normal (0, 0, 1) points along eye-space +x: the
    // right edge of the environment map.
    matRotation(gObjectTrackball.rotation, 1.5707964f, 0, 1, 0);
    preparePassVertex(out_, v_, 40.0f, 80.0f, 0, 0, PASS_ENV);
    // The normal's x of 1 moves s from the centre 128 to 256, while its y of 0 keeps t at 128; the
    // tolerance absorbs the rounded quarter turn.
    EXPECT_NEAR(out_.s0, 256.0f * 0.5f, 1e-4f);
    EXPECT_NEAR(out_.t0, 128.0f * 0.5f, 1e-4f);
}

TEST_F(PassVertex, AlphaAdditionIsTruncated) {
    // The vertex's own alpha is 0, so the result is the addition alone: 127.9 becomes 127 (0x7F),
    // where rounding would give 0x80.
    preparePassVertex(out_, v_, 0, 0, 127.9f, 0, PASS_BASE);
    EXPECT_EQ(out_.color, 0x7FC0C0C0u);
    preparePassVertex(out_, v_, 0, 0, 0.0f, 0, PASS_BASE);
    EXPECT_EQ(out_.color, 0x00C0C0C0u);
}

}  // namespace
