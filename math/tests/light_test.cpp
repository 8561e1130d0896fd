// light_test.cpp: object-space light and eye directions and both lighting routine pairs.
#include "math/light.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>

#include "math/bits.h"
#include "math/cpu.h"
#include "math/mat.h"
#include "math/vec.h"

namespace {

const float kInvSqrt6 = 0.40824829f;

// One implementation of the two hooks.
struct Routines {
    const char* name;
    LightDiffuseFn diffuse;
    LightDiffuseSpecularFn diffuseSpecular;
};

const Routines kRoutines[] = {
    {"compare-and-select", lightDiffuseSelect, lightDiffuseSpecularSelect},
    {"sign-bit", lightDiffuseSignBit, lightDiffuseSpecularSignBit},
};

// The brightest highlight: fastInvSqrt(1) (about 0.9983) to the 8th power.
float brightestHighlight() {
    float p = fastInvSqrt(1.0f);
    p *= p;
    p *= p;
    p *= p;
    return p;
}

class LightTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Mat4 id;
        matIdentity(id);
        updateObjectLighting(id, {1, 1, 2, 0});
    }
};

TEST_F(LightTest, IdentityRotationKeepsEyeSpaceDirections) {
    EXPECT_FLOAT_EQ(gLightDir.x, kInvSqrt6);
    EXPECT_FLOAT_EQ(gLightDir.y, kInvSqrt6);
    EXPECT_FLOAT_EQ(gLightDir.z, 2 * kInvSqrt6);
    EXPECT_EQ(gLightDir.w, 0);
    EXPECT_EQ(gEyeDir.x, 0);
    EXPECT_EQ(gEyeDir.y, 0);
    EXPECT_EQ(gEyeDir.z, 1);
    EXPECT_EQ(gEyeDir.w, 0);
}

TEST_F(LightTest, RotationIsUndoneInObjectSpace) {
    // The object turned a quarter turn about y: its +x now points along eye-space -z and
    // its +z along eye-space +x. So the viewer (eye-space +z) lies along object -x, and a
    // light from eye-space +x along object +z.
    Mat4 turn;
    matRotation(turn, 1.5707964f, 0, 1, 0);
    updateObjectLighting(turn, {3, 0, 0, 0});  // not unit: normalised on the way
    EXPECT_NEAR(gLightDir.x, 0, 1e-6f);
    EXPECT_NEAR(gLightDir.y, 0, 1e-6f);
    EXPECT_NEAR(gLightDir.z, 1, 1e-6f);
    EXPECT_NEAR(gEyeDir.x, -1, 1e-6f);
    EXPECT_NEAR(gEyeDir.y, 0, 1e-6f);
    EXPECT_NEAR(gEyeDir.z, 0, 1e-6f);
}

struct LightCase {
    const char* what;
    Vec3 normal;
    float diffuse;
    float specular, specularTolerance;
};

TEST_F(LightTest, DiffuseAndSpecularValues) {
    const Vec3 l = {gLightDir.x, gLightDir.y, gLightDir.z};
    // For N = L, R = L and s = L.E = 2/sqrt(6); R.R = 1 brings in the fastInvSqrt(1)
    // factor. R depends on N only through d.N, so N and -N reflect alike.
    const float highlight = std::pow(2 * kInvSqrt6 * fastInvSqrt(1.0f), 8.0f);
    const float h = 0.70710678f;
    const LightCase cases[] = {
        {"N = L: 0.25 + 1 clamped to 1", l, 1.0f, highlight, 2e-6f},
        {"N = -L: ambient, yet R = L again", {-l.x, -l.y, -l.z}, 0.25f, highlight, 2e-6f},
        {"N.L = 0: ambient exactly; R = -L, no highlight", {h, -h, 0}, 0.25f, 0, 0},
        {"N = E: 0.25 + 0.816 clamped; R mirrors L about E", {0, 0, 1}, 1.0f, highlight, 2e-6f},
        {"N = x: 0.25 + 0.408; R points away from the viewer", {1, 0, 0}, 0.25f + kInvSqrt6, 0, 0},
    };
    for (const Routines& r : kRoutines) {
        for (const LightCase& t : cases) {
            SCOPED_TRACE(std::string(r.name) + ": " + t.what);
            float diffuse = -1, specular = -1;
            r.diffuseSpecular(t.normal, diffuse, specular);
            EXPECT_FLOAT_EQ(diffuse, t.diffuse);
            EXPECT_EQ(r.diffuse(t.normal), diffuse);
            EXPECT_NEAR(specular, t.specular, t.specularTolerance);
        }
    }
}

TEST_F(LightTest, LightAtTheViewerGivesTheApproximationsHighlight) {
    // N = L = E: s = 1 and R.R = 1, so the highlight is fastInvSqrt(1)^8, about 0.987,
    // not 1.
    Mat4 id;
    matIdentity(id);
    updateObjectLighting(id, {0, 0, 1, 0});
    for (const Routines& r : kRoutines) {
        SCOPED_TRACE(r.name);
        float diffuse, specular;
        r.diffuseSpecular({0, 0, 1}, diffuse, specular);
        EXPECT_EQ(diffuse, 1.0f);
        EXPECT_NEAR(specular, 0.987f, 0.001f);
        EXPECT_NEAR(specular, brightestHighlight(), 8 * 6e-8f);  // float vs wide squarings
    }
}

// Random unit vectors, the same sequence on every run and machine.
class UnitVectors {
  public:
    explicit UnitVectors(unsigned seed) : engine_(seed) {}
    Vec3 next() {
        std::normal_distribution<float> gauss(0, 1);
        Vec3 v = {gauss(engine_), gauss(engine_), gauss(engine_)};
        vecNormalize(v);
        return v;
    }

  private:
    std::mt19937 engine_;
};

struct Reference {
    double diffuse, specular;
};

// The formulas in double precision, with the same fastInvSqrt first guess.
Reference reference(const Vec3& n) {
    const double lx = gLightDir.x, ly = gLightDir.y, lz = gLightDir.z;
    const double d = n.x * lx + n.y * ly + n.z * lz;
    const double diffuse = std::min(1.0, std::max(0.0, d) + 0.25);
    const double rx = 2 * d * n.x - lx, ry = 2 * d * n.y - ly, rz = 2 * d * n.z - lz;
    const double s = rx * gEyeDir.x + ry * gEyeDir.y + rz * gEyeDir.z;
    const double rr = rx * rx + ry * ry + rz * rz;
    const double y0 = bitCast<float>(0x5F3759DFu - (bitCast<uint32_t>(float(rr)) >> 1));
    const double inv = 1.5 * y0 - 0.5 * rr * y0 * y0 * y0;
    return {diffuse, s > 0 ? std::pow(s * inv, 8) : 0};
}

int64_t ulpDistance(float a, float b) {
    // Both results are >= 0 here, so their bit patterns order like their values.
    return std::abs(int64_t(bitCast<int32_t>(a)) - int64_t(bitCast<int32_t>(b)));
}

// Spacing of floats in [0.5, 1), where diffuse levels and the brightest highlights lie.
const double kTopUlp = 1.0 / (1 << 24);

// The two pairs differ by rounding only. Diffuse is one dot product and one add, so the
// rounded-to-float pair lands within 2 ulps of the extended one. Specular is the 8th
// power of a value carried through about a dozen float roundings; the power multiplies
// their relative error by 8, so it is bounded in units of the top binade's spacing:
// 64 of them (measured worst over 20 million normals: 33) is 1/1000 of a colour step.
const int64_t kDiffuseUlps = 2;
const double kSpecularTopUlps = 64;

TEST_F(LightTest, BothImplementationsAgreeToRounding) {
    UnitVectors random(12345);
    int64_t worstDiffuse = 0;
    double worstSpecular = 0;
    double worstFromReference[2][2] = {};  // [routine pair][diffuse, specular]
    for (int round = 0; round < 20; ++round) {
        // A fresh light and viewer each round; the first round keeps the default light.
        if (round > 0) {
            const Vec3 light = random.next(), eye = random.next();
            gLightDir = {light.x, light.y, light.z, 0};
            gEyeDir = {eye.x, eye.y, eye.z, 0};
        }
        for (int i = 0; i < 50000; ++i) {
            const Vec3 n = random.next();
            float diffuse[2], specular[2];
            for (int r = 0; r < 2; ++r) {
                kRoutines[r].diffuseSpecular(n, diffuse[r], specular[r]);
                ASSERT_EQ(kRoutines[r].diffuse(n), diffuse[r]) << kRoutines[r].name;
                const Reference ref = reference(n);
                double& worstD = worstFromReference[r][0];
                double& worstS = worstFromReference[r][1];
                worstD = std::max(worstD, std::abs(ref.diffuse - diffuse[r]));
                worstS = std::max(worstS, std::abs(ref.specular - specular[r]));
            }
            worstDiffuse = std::max(worstDiffuse, ulpDistance(diffuse[0], diffuse[1]));
            worstSpecular =
                std::max(worstSpecular, std::abs(double(specular[0]) - specular[1]) / kTopUlp);
        }
    }
    EXPECT_LE(worstDiffuse, kDiffuseUlps);
    EXPECT_LE(worstSpecular, kSpecularTopUlps);
    // Against the formulas in double: the extended pair is within rounding of the
    // result; the float pair within the same bound as above.
    EXPECT_LE(worstFromReference[0][0] / kTopUlp, 2);
    EXPECT_LE(worstFromReference[0][1] / kTopUlp, 2);
    EXPECT_LE(worstFromReference[1][0] / kTopUlp, 4);
    EXPECT_LE(worstFromReference[1][1] / kTopUlp, kSpecularTopUlps);
}

TEST(LightingRoutines, ChosenFromTheConditionalMoveBit) {
    const LightDiffuseFn savedDiffuse = gLightDiffuse;
    const LightDiffuseSpecularFn savedSpecular = gLightDiffuseSpecular;
    const struct {
        uint32_t flags;
        int hasConditionalMove;
        LightDiffuseFn diffuse;
        LightDiffuseSpecularFn diffuseSpecular;
    } cases[] = {
        {1u << 15, 1, lightDiffuseSelect, lightDiffuseSpecularSelect},
        {0, 0, lightDiffuseSignBit, lightDiffuseSpecularSignBit},
        {0xFFFFFFFFu & ~(1u << 15), 0, lightDiffuseSignBit, lightDiffuseSpecularSignBit},
    };
    for (const auto& t : cases) {
        selectLightingRoutines(CpuFeatures{t.flags, t.hasConditionalMove});
        EXPECT_EQ(gLightDiffuse, t.diffuse) << std::hex << t.flags;
        EXPECT_EQ(gLightDiffuseSpecular, t.diffuseSpecular) << std::hex << t.flags;
    }
    gLightDiffuse = savedDiffuse;
    gLightDiffuseSpecular = savedSpecular;
}

}  // namespace
