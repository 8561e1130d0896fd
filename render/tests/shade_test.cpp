// shade_test.cpp: the shading pass: colours, alpha, projection, and what it leaves alone.
#include "render/shade.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "math/cpu.h"
#include "math/light.h"
#include "math/mat.h"
#include "render/mesh.h"

namespace {

// The object-to-screen matrix as the frame driver builds it for a width x height surface.
Mat4 screenTransform(float width, float height, const Mat4& rotation, float scale) {
    // A point meets these matrices from right to left: scale, turn, move 2 away from the eye,
    // frustum, viewport. The object's origin therefore gets w = 2, and 1 unit up from it is 1/2 of
    // the half height, 120 of 480 pixels. m is operand and result at once, so matMultiply has to
    // allow that.
    Mat4 m, t;
    matViewport(m, 0, width, 0, height, 1, 65536);
    matFrustum(t, -width / height, width / height, -1, 1, 1, 11);
    matMultiply(m, m, t);
    matTranslate(t, 0, 0, -2);
    matMultiply(m, m, t);
    matMultiply(m, m, rotation);
    matScale(t, scale, scale, scale);
    matMultiply(m, m, t);
    return m;
}

uint32_t alphaOf(uint32_t c) {
    return c >> 24;
}

// Gives each test the same light, levels and 640 x 480 view, all of them globals of the renderer,
// and puts the lighting routines back afterwards so that a test can install its own. The meshes
// and transforms stay as the last test left them.
class ShadeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        saved_ = {gLightDiffuse, gLightDiffuseSpecular};
        gAmbientLevel = 32;
        gDiffuseLevel = 192;
        gSpecularLevel = 128;
        matIdentity(identity_);
        gScreenTransform = screenTransform(640, 480, identity_, 1);
        updateObjectLighting(identity_, {1, 1, 2, 0});
        // A default CpuFeatures rather than a detected one keeps the choice of projection routine
        // independent of the machine.
        installProjection(CpuFeatures{});
    }
    void TearDown() override {
        gLightDiffuse = saved_.diffuse;
        gLightDiffuseSpecular = saved_.diffuseSpecular;
        // The levels return to the constants of SetUp, not to values saved before the test.
        gAmbientLevel = 32;
        gDiffuseLevel = 192;
        gSpecularLevel = 128;
    }

    // Shades a one-vertex torus grid whose normal is n; returns the packed colour.
    uint32_t shadeOne(const Vec3& n, int withSpecular) {
        // A 0 x 0 grid has (0 + 1) x (0 + 1) = 1 vertex, so record 0 is the one shaded. At the
        // origin it projects with w = 2, well away from a division by zero.
        gTorusMesh[0].normal = n;
        gTorusMesh[0].position = {0, 0, 0};
        shadeMesh(0, 0, 1, withSpecular);
        return gTorusMesh[0].screen.color;
    }

    Mat4 identity_;

  private:
    struct {
        LightDiffuseFn diffuse;
        LightDiffuseSpecularFn diffuseSpecular;
    } saved_;
};

// The tests install these pairs themselves, so both are covered whichever one the program would
// pick. The range loops take up a new row on their own, but BothRoutinePairsGiveTheSameColours is
// fixed at two.
const struct {
    const char* name;
    LightDiffuseFn diffuse;
    LightDiffuseSpecularFn diffuseSpecular;
} kRoutines[] = {
    {"compare-and-select", lightDiffuseSelect, lightDiffuseSpecularSelect},
    {"sign-bit", lightDiffuseSignBit, lightDiffuseSpecularSignBit},
};

TEST_F(ShadeTest, ColourValues) {
    const float k = 0.40824829f;  // the default light (1, 1, 2)/sqrt(6)
    const Vec3 l = {k, k, 2 * k}, away = {-k, -k, -2 * k}, side = {0.70710678f, -0.70710678f, 0};
    const struct {
        const char* what;
        Vec3 normal;
        int withSpecular;
        float diffuseLevel, specularLevel;
        uint32_t color;
    } cases[] = {
        // Level 192 x 1 + 32 = 224 gives bytes 223; (L.E)^8 x 0.9865 x 128 = 24.9: alpha 24.
        {"lit straight on", l, 1, 192, 128, 0x18DFDFDF},
        {"lit straight on, no specular", l, 0, 192, 128, 0x00DFDFDF},
        // The ambient floor: 0.25 x 192 + 32 = 80, bytes 79. Facing away still reflects.
        {"facing away", away, 1, 192, 128, 0x184F4F4F},
        {"facing away, no specular", away, 0, 192, 128, 0x004F4F4F},
        {"side-on: floor, no highlight", side, 1, 192, 128, 0x004F4F4F},
        // Brightest light: 223 + 32 = 255, bytes 254; 24.9 x 255/128 = 49.6: alpha 49.
        {"specular level 255", l, 1, 223, 255, 0x31FEFEFE},
        {"specular level 0", l, 1, 48, 0, 0x004F4F4F},
    };
    for (const auto& r : kRoutines) {
        gLightDiffuse = r.diffuse;
        gLightDiffuseSpecular = r.diffuseSpecular;
        for (const auto& t : cases) {
            SCOPED_TRACE(std::string(r.name) + ": " + t.what);
            // Both levels are set for every case, since the previous case may have changed them;
            // the ambient level stays at 32.
            gDiffuseLevel = t.diffuseLevel;
            gSpecularLevel = t.specularLevel;
            EXPECT_EQ(shadeOne(t.normal, t.withSpecular), t.color);
        }
    }
}

TEST_F(ShadeTest, BrightestHighlightStaysBelow128) {
    // Light and viewer along the normal: specular = fastInvSqrt(1)^8 = 0.9865, x 128 =
    // 126.3: alpha 126, the largest the default specular level gives.
    updateObjectLighting(identity_, {0, 0, 1, 0});
    for (const auto& r : kRoutines) {
        gLightDiffuseSpecular = r.diffuseSpecular;
        EXPECT_EQ(shadeOne({0, 0, 1}, 1), 0x7EDFDFDFu) << r.name;
    }
}

// Runs each routine over a real mesh, with and without specular, and checks the range of results
// instead of single colours. 50 steps each way make 51 x 51 = 2601 vertices, as the grid's last
// row and column count too.
TEST_F(ShadeTest, WholeMeshColoursAndAlpha) {
    ASSERT_EQ(buildTorus(50, 50, 0.25f, 1.0f), 1);
    const int count = 51 * 51;
    for (const auto& r : kRoutines) {
        SCOPED_TRACE(r.name);
        gLightDiffuse = r.diffuse;
        gLightDiffuseSpecular = r.diffuseSpecular;
        for (int withSpecular = 0; withSpecular <= 1; ++withSpecular) {
            shadeMesh(50, 50, 1, withSpecular);
            uint32_t maxAlpha = 0, minGrey = 255, maxGrey = 0;
            for (int i = 0; i < count; ++i) {
                const uint32_t c = gTorusMesh[i].screen.color;
                const uint32_t grey = c & 0xFF;
                ASSERT_EQ((c >> 8) & 0xFF, grey) << i;
                ASSERT_EQ((c >> 16) & 0xFF, grey) << i;
                maxAlpha = std::max(maxAlpha, alphaOf(c));
                minGrey = std::min(minGrey, grey);
                maxGrey = std::max(maxGrey, grey);
            }
            EXPECT_EQ(minGrey, 79u);  // the torus has vertices facing away from the light
            EXPECT_LE(maxGrey, 223u);
            // A grid vertex need not point exactly at the light, so the maximum may fall one short
            // of 223. The minimum is exact because the ambient floor is the same for a whole range
            // of normals.
            EXPECT_GE(maxGrey, 222u);
            if (withSpecular) {
                EXPECT_LE(maxAlpha, 127u);
                EXPECT_GT(maxAlpha, 100u);  // some vertex mirrors the light at the viewer
            } else {
                EXPECT_EQ(maxAlpha, 0u);
            }
        }
    }
}

// The light is turned off the mesh's symmetry so that many different normals are compared. The
// axis (0.6, 0, 0.8) already has length 1. Specular is on throughout, so swapping that one routine
// is enough.
TEST_F(ShadeTest, BothRoutinePairsGiveTheSameColours) {
    ASSERT_EQ(buildTorus(100, 100, 0.25f, 1.0f), 1);
    Mat4 turn;
    matRotation(turn, 0.7f, 0.6f, 0, 0.8f);
    updateObjectLighting(turn, {1, 1, 2, 0});
    // Static storage keeps two arrays of full mesh capacity off the stack.
    static uint32_t colours[2][kMeshCapacity];
    for (int r = 0; r < 2; ++r) {
        gLightDiffuseSpecular = kRoutines[r].diffuseSpecular;
        shadeMesh(100, 100, 1, 1);
        for (int i = 0; i < kMeshCapacity; ++i) colours[r][i] = gTorusMesh[i].screen.color;
    }
    int differing = 0;
    for (int i = 0; i < kMeshCapacity; ++i) {
        for (int shift = 0; shift < 32; shift += 8) {
            // The bytes are compared apart, so a step of one in alpha is not mistaken for a huge
            // difference. They are made int because 79 - 80 would wrap around in uint32_t.
            const int a = int(colours[0][i] >> shift & 0xFF),
                      b = int(colours[1][i] >> shift & 0xFF);
            ASSERT_LE(std::abs(a - b), 1) << "vertex " << i << " byte " << shift / 8;
        }
        // This counts vertices, however many of their bytes differ.
        differing += colours[0][i] != colours[1][i];
    }
    // A byte flips only when a value sits within rounding of a step boundary.
    EXPECT_LT(differing, kMeshCapacity / 100);
}

TEST_F(ShadeTest, Projection) {
    // The eye is 2 from the origin, so +x lands at 320 + 1 x (480/640) / 2 x 320 = 440, while a
    // point at z = 1 has w = 1 and q = 1. In the scaled case 0.5 x 1.4 = 0.7, giving x = 646.4.
    const struct {
        const char* what;
        float width, height, scale;
        Vec3 point;
        float x, y, q;
    } cases[] = {
        {"origin to the centre", 640, 480, 1, {0, 0, 0}, 320, 240, 0.5f},
        {"+x to the right", 640, 480, 1, {1, 0, 0}, 440, 240, 0.5f},
        {"+y upwards on screen", 640, 480, 1, {0, 1, 0}, 320, 120, 0.5f},
        {"+z towards the viewer", 640, 480, 1, {0, 0, 1}, 320, 240, 1},
        {"scale 1.4 on 1024 x 768",
         1024,
         768,
         1.4f,
         {0.5f, 0, 0},
         512 + 0.75f * 0.7f / 2 * 512,
         384,
         0.5f},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.what);
        // The matrix is set directly, as no shadeMesh call is there to copy gScreenTransform.
        setProjectionMatrix(screenTransform(t.width, t.height, identity_, t.scale));
        ScreenVertex out;
        // A byte pattern in every field makes a stray write visible when compared with the copy.
        std::memset(&out, 0xA5, sizeof out);
        ScreenVertex before = out;
        gProjectVertex(out, t.point);
        EXPECT_NEAR(out.x, t.x, 1e-3f);
        EXPECT_NEAR(out.y, t.y, 1e-3f);
        EXPECT_NEAR(out.q, t.q, 1e-6f);
        // Only x, y and 1/w are written.
        EXPECT_EQ(std::memcmp(&out.spare, &before.spare, sizeof out.spare), 0);
        // One compare spans four floats from s0 and the 32-bit word after them, so it depends on
        // ScreenVertex keeping these contiguous.
        EXPECT_EQ(std::memcmp(&out.s0, &before.s0, 4 * sizeof(float) + sizeof(uint32_t)), 0);
    }
}

TEST_F(ShadeTest, ShadesOnlyTheChosenMeshAndPart) {
    ASSERT_EQ(buildTorus(50, 50, 0.25f, 1.0f), 1);
    ASSERT_EQ(buildSphere(50, 50, 0.25f), 1);
    const int count = 51 * 51;
    // Mark every record's screen part; the texture-coordinate words must survive.
    for (int i = 0; i < kMeshCapacity; ++i) {
        // Marking comes after both builds, so nothing they write can disturb it, and it covers
        // only the screen part: positions and normals stay valid for shading.
        std::memset(&gTorusMesh[i].screen, 0xA5, sizeof(ScreenVertex));
        std::memset(&gSphereMesh[i].screen, 0xA5, sizeof(ScreenVertex));
    }
    ScreenVertex mark;
    std::memset(&mark, 0xA5, sizeof mark);
    shadeMesh(50, 50, 0, 1);  // the sphere alone (mesh mask 2)
    for (int i = 0; i < kMeshCapacity; ++i) {
        ASSERT_EQ(std::memcmp(&gTorusMesh[i].screen, &mark, sizeof mark), 0) << "torus " << i;
        const ScreenVertex& s = gSphereMesh[i].screen;
        const bool shaded = i < count;
        // Checks both directions: records below 2601 must have changed, the rest must not. A
        // shaded colour cannot equal the mark by chance, since alpha 0xA5 = 165 is above the
        // highlight's limit of 127; nor can q, as the mark read as a float is negative.
        ASSERT_EQ(std::memcmp(&s.color, &mark.color, 4) != 0, shaded) << "sphere " << i;
        ASSERT_EQ(std::memcmp(&s.q, &mark.q, 4) != 0, shaded) << "sphere " << i;
        ASSERT_EQ(std::memcmp(&s.s0, &mark.s0, 16), 0) << "sphere " << i;
    }
    // The shading pass copied the frame's transform for the drawing code's projections.
    EXPECT_EQ(std::memcmp(&gProjectionMatrix, &gScreenTransform, sizeof(Mat4)), 0);
    // A grid larger than the arrays is refused rather than overrun.
    shadeMesh(101, 100, 1, 1);
    // Here (100 + 1) x (-2 + 1) = -101 vertices, which a test against the capacity alone would let
    // through. The torus still carries its marks from above, so any write by either call shows.
    shadeMesh(100, -2, 1, 1);
    for (int i = 0; i < kMeshCapacity; ++i)
        ASSERT_EQ(std::memcmp(&gTorusMesh[i].screen, &mark, sizeof mark), 0) << "torus " << i;
}

}  // namespace
