// mesh_test.cpp: torus and sphere grids: vertex values, seams, degenerate radii, capacity.
#include "render/mesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// Rounding of the accumulated angle steps: 100 float additions of a step near 0.06 and
// the full-turn constant's 2.7e-6 excess over 2 pi.
const float kSeamTolerance = 1e-4f;

// Compares each component by absolute difference; a tolerance of 0 demands equal values, though 0
// and -0 still match. Failures are not fatal, so all three components are reported.
void expectVec(const Vec3& got, const Vec3& want, float tolerance, const char* what) {
    EXPECT_NEAR(got.x, want.x, tolerance) << what;
    EXPECT_NEAR(got.y, want.y, tolerance) << what;
    EXPECT_NEAR(got.z, want.z, tolerance) << what;
}

float length(const Vec3& v) {
    return std::sqrt(vecDot(v, v));
}

// A ring holds sides + 1 vertices because its last repeats its first. With 20 sides, ring 15, side
// 7 is index 15 x 21 + 7 = 322. The sides passed must be those of the last build, or the index
// lands on another vertex.
const MeshVertex& at(const MeshVertex* mesh, int sides, int ring, int side) {
    return mesh[ring * (sides + 1) + side];
}

// Every vertex has an orthonormal frame with binormal = normal x tangent.
void expectFrames(const MeshVertex* mesh, int count) {
    for (int k = 0; k < count; ++k) {
        const MeshVertex& v = mesh[k];
        ASSERT_NEAR(length(v.normal), 1, 1e-5f) << "vertex " << k;
        ASSERT_NEAR(length(v.tangent), 1, 1e-5f) << "vertex " << k;
        ASSERT_NEAR(length(v.binormal), 1, 1e-5f) << "vertex " << k;
        ASSERT_NEAR(vecDot(v.normal, v.tangent), 0, 1e-6f) << "vertex " << k;
        // The binormal runs horizontally around the z axis, on the torus and the sphere alike.
        ASSERT_NEAR(v.binormal.z, 0, 1e-6f) << "vertex " << k;
        Vec3 cross;
        vecCross(cross, v.normal, v.tangent);
        // Compared byte by byte, so the build must compute the product with these operands in this
        // order; swapping them would flip the sign.
        ASSERT_EQ(std::memcmp(&cross, &v.binormal, sizeof cross), 0) << "vertex " << k;
    }
}

TEST(Torus, FirstVertexAndFrame) {
    // Vertex 0 sits at angle 0 both ways, and 0.625 + 0.375 is exactly 1, which is why the checks
    // below allow no tolerance.
    ASSERT_EQ(buildTorus(50, 50, 0.25f, 1.0f), 1);
    const MeshVertex& v = gTorusMesh[0];
    expectVec(v.position, {1, 0, 0}, 0, "position");
    expectVec(v.normal, {1, 0, 0}, 0, "normal");
    expectVec(v.tangent, {0, 0, 1}, 0, "tangent");
    expectVec(v.binormal, {0, -1, 0}, 0, "binormal");
    expectFrames(gTorusMesh, 51 * 51);
}

TEST(Torus, PointsLieOnTheTube) {
    // tube = 0.375 around a circle of radius 0.625: position = centre + tube * normal.
    const float inner = 0.25f, tube = 0.375f;
    // Rings and sides differ so that mixing up the two indices would show.
    ASSERT_EQ(buildTorus(30, 20, inner, 1.0f), 1);
    for (int i = 0; i <= 30; ++i)
        for (int j = 0; j <= 20; ++j) {
            const MeshVertex& v = at(gTorusMesh, 20, i, j);
            // The angle around the z axis is recovered from the position itself. It is well
            // defined because no point comes nearer to the axis than the inner radius, 0.25.
            const float phi = std::atan2(v.position.y, v.position.x);
            const Vec3 centre = {(inner + tube) * std::cos(phi), (inner + tube) * std::sin(phi), 0};
            const Vec3 want = {centre.x + tube * v.normal.x, centre.y + tube * v.normal.y,
                               tube * v.normal.z};
            expectVec(v.position, want, 1e-5f, "on the tube");
            const float r = std::hypot(v.position.x, v.position.y);
            ASSERT_GE(r, inner - 1e-5f);
            ASSERT_LE(r, 1.0f + 1e-5f);
        }
    // Ring 0 is the outermost circle, the ring half-way round the innermost.
    EXPECT_NEAR(
        std::hypot(at(gTorusMesh, 20, 0, 7).position.x, at(gTorusMesh, 20, 0, 7).position.y), 1.0f,
        1e-6f);
    // Ring 15 of 30 is half a turn round the tube: 0.625 - 0.375 = 0.25.
    EXPECT_NEAR(
        std::hypot(at(gTorusMesh, 20, 15, 7).position.x, at(gTorusMesh, 20, 15, 7).position.y),
        inner, 1e-5f);
}

struct Build {
    const char* what;
    MeshVertex* mesh;
    int rings, sides;
    // For a sphere this is passed as its radius; the torus has its outer radius fixed at 1.
    float inner;
};

int build(const Build& b) {
    return b.mesh == gTorusMesh ? buildTorus(b.rings, b.sides, b.inner, 1.0f)
                                : buildSphere(b.rings, b.sides, b.inner);
}

TEST(Meshes, LastRowAndColumnRepeatTheFirst) {
    const Build cases[] = {
        {"torus 4", gTorusMesh, 4, 4, 0.25f},        {"torus 50", gTorusMesh, 50, 50, 0.25f},
        {"torus 100", gTorusMesh, 100, 100, 0.25f},  {"torus 7 x 13", gTorusMesh, 7, 13, 0.5f},
        {"sphere 4", gSphereMesh, 4, 4, 0.25f},      {"sphere 50", gSphereMesh, 50, 50, 0.25f},
        {"sphere 100", gSphereMesh, 100, 100, 1.0f},
    };
    for (const Build& b : cases) {
        // Adds the case's name to every failure reported within this round of the loop.
        SCOPED_TRACE(b.what);
        ASSERT_EQ(build(b), 1);
        for (int i = 0; i <= b.rings; ++i) {
            const MeshVertex &first = at(b.mesh, b.sides, i, 0),
                             &last = at(b.mesh, b.sides, i, b.sides);
            // The last column lies a full turn from the first, at an angle reached by adding
            // steps, so it agrees closely but not bit for bit.
            expectVec(last.position, first.position, kSeamTolerance, "side seam position");
            expectVec(last.normal, first.normal, kSeamTolerance, "side seam normal");
            expectVec(last.tangent, first.tangent, kSeamTolerance, "side seam tangent");
        }
        for (int j = 0; j <= b.sides; ++j) {
            const MeshVertex &first = at(b.mesh, b.sides, 0, j),
                             &last = at(b.mesh, b.sides, b.rings, j);
            expectVec(last.position, first.position, kSeamTolerance, "ring seam position");
            expectVec(last.normal, first.normal, kSeamTolerance, "ring seam normal");
            expectVec(last.binormal, first.binormal, kSeamTolerance, "ring seam binormal");
        }
    }
}

TEST(Meshes, DegenerateRadiiKeepValidFrames) {
    // Inner radius 1: the tube has radius 0, every vertex on the unit circle in z = 0.
    ASSERT_EQ(buildTorus(50, 50, 1.0f, 1.0f), 1);
    for (int k = 0; k < 51 * 51; ++k) {
        const Vec3& p = gTorusMesh[k].position;
        ASSERT_NEAR(std::hypot(p.x, p.y), 1, 1e-6f) << k;
        // Exact, because a tube radius of 0 cancels whatever the sine is.
        ASSERT_EQ(p.z, 0) << k;
    }
    expectFrames(gTorusMesh, 51 * 51);
    // Inner radius 0: a sphere of radius 0, every position the origin.
    ASSERT_EQ(buildSphere(50, 50, 0.0f), 1);
    for (int k = 0; k < 51 * 51; ++k) expectVec(gSphereMesh[k].position, {0, 0, 0}, 0, "origin");
    // All positions coincide here, so valid frames show that the normals do not come from dividing
    // a position by the radius or from differences between neighbours.
    expectFrames(gSphereMesh, 51 * 51);
}

TEST(Sphere, RowsCoverItTwice) {
    // rings = 4: rows at -90, 0, 90, 180 and 270 degrees.
    const float r = 0.5f;
    // Rows and sides both step by 90 degrees. Past the north pole the rows descend on the opposite
    // side, so points recur: row 3, side 0 is the same place as row 1, side 2.
    ASSERT_EQ(buildSphere(4, 4, r), 1);
    const struct {
        const char* what;
        int ring, side;
        Vec3 position;
    } cases[] = {
        {"row 0: south pole", 0, 0, {0, 0, -r}},
        {"row 0: south pole", 0, 1, {0, 0, -r}},
        {"row 4: south pole again", 4, 3, {0, 0, -r}},
        {"row 2: north pole", 2, 0, {0, 0, r}},
        {"row 2: north pole", 2, 3, {0, 0, r}},
        {"row 1, side 0", 1, 0, {r, 0, 0}},
        {"row 1, side 1: +y", 1, 1, {0, r, 0}},
        {"row 3, side 0", 3, 0, {-r, 0, 0}},
        {"row 3, side 1: -y, the other way", 3, 1, {0, -r, 0}},
    };
    for (const auto& t : cases) {
        const MeshVertex& v = at(gSphereMesh, 4, t.ring, t.side);
        expectVec(v.position, t.position, 2e-6f, t.what);
        // Dividing by r = 0.5 doubles any error, hence twice the position's tolerance.
        expectVec(v.normal, {t.position.x / r, t.position.y / r, t.position.z / r}, 4e-6f, t.what);
    }
    expectFrames(gSphereMesh, 25);
}

TEST(Sphere, PositionIsRadiusTimesNormal) {
    ASSERT_EQ(buildSphere(50, 50, 0.25f), 1);
    for (int k = 0; k < 51 * 51; ++k) {
        const MeshVertex& v = gSphereMesh[k];
        // Multiplying by 0.25, a power of two, adds no rounding, so the match can be exact.
        expectVec(v.position, {0.25f * v.normal.x, 0.25f * v.normal.y, 0.25f * v.normal.z}, 0,
                  "radius x normal");
    }
}

// A byte pattern that no build writes (a NaN in every float, 0xA5A5A5A5 as colour).
void fill(MeshVertex* mesh) {
    std::memset(mesh, 0xA5, sizeof(MeshVertex) * kMeshCapacity);
}

// Compares the raw bytes of the whole vertex, so a change to a single field is enough to count it
// as written.
bool untouched(const MeshVertex& v) {
    MeshVertex pattern;
    std::memset(&pattern, 0xA5, sizeof pattern);
    return std::memcmp(&v, &pattern, sizeof v) == 0;
}

// Looks at the screen part alone, which must keep the pattern even in vertices whose other fields
// were built.
bool screenUntouched(const MeshVertex& v) {
    ScreenVertex pattern;
    std::memset(&pattern, 0xA5, sizeof pattern);
    return std::memcmp(&v.screen, &pattern, sizeof pattern) == 0;
}

// The number written is (rings + 1) x (sides + 1). Detail 100 gives 101 x 101 = 10,201, the full
// capacity; 50 x 199 gives 51 x 200 = 10,200, one short of it; 101 x 100 would need 10,302 and is
// refused. For the huge counts the product is far beyond 32 bits, so the check must not wrap round
// to a small number. A refused build returns 0 and writes nothing.
TEST(Meshes, CapacityAndExtent) {
    const struct {
        const char* what;
        MeshVertex* mesh;
        int rings, sides, result, written;
    } cases[] = {
        {"torus detail 100 fills the array", gTorusMesh, 100, 100, 1, kMeshCapacity},
        {"sphere detail 100 fills the array", gSphereMesh, 100, 100, 1, kMeshCapacity},
        {"torus detail 4 uses 25", gTorusMesh, 4, 4, 1, 25},
        {"sphere detail 4 uses 25", gSphereMesh, 4, 4, 1, 25},
        {"torus 1 x 0: two vertices", gTorusMesh, 1, 0, 1, 2},
        {"torus 50 x 199: 10,200", gTorusMesh, 50, 199, 1, 10200},
        {"torus 0 x 10200 fits exactly", gTorusMesh, 0, 10200, 1, kMeshCapacity},
        {"torus 101 x 100 does not fit", gTorusMesh, 101, 100, 0, 0},
        {"sphere 100 x 101 does not fit", gSphereMesh, 100, 101, 0, 0},
        {"huge counts do not overflow the check", gTorusMesh, 2000000000, 2000000000, 0, 0},
        {"negative rings: nothing", gTorusMesh, -1, 50, 0, 0},
        {"negative sides: nothing", gSphereMesh, 50, -3, 0, 0},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.what);
        // Refilled for each case, since vertices left by an earlier build would count as written.
        fill(t.mesh);
        const int result = t.mesh == gTorusMesh ? buildTorus(t.rings, t.sides, 0.25f, 1.0f)
                                                : buildSphere(t.rings, t.sides, 0.25f);
        EXPECT_EQ(result, t.result);
        // Starting at the capacity means that none has been found, which is also the right answer
        // when a build fills the array.
        int firstUntouched = kMeshCapacity;
        for (int k = 0; k < kMeshCapacity; ++k) {
            // The screen part is never written by a build.
            ASSERT_TRUE(screenUntouched(t.mesh[k])) << "vertex " << k;
            if (untouched(t.mesh[k]) && firstUntouched == kMeshCapacity) firstUntouched = k;
            // From the first untouched vertex on, all the rest must be untouched too, so the
            // written ones form one run from index 0. For a refused grid this covers the whole
            // array.
            if (k >= firstUntouched) {
                ASSERT_TRUE(untouched(t.mesh[k])) << "vertex " << k;
            }
        }
        EXPECT_EQ(firstUntouched, t.written);
    }
}

}  // namespace
