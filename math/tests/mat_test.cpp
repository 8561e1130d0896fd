// mat_test.cpp: matrix products, transforms and the frame's standard matrices.
#include "math/mat.h"

#include <gtest/gtest.h>

namespace {

// A float can't hold a quarter turn exactly, so the cosine may miss 0 by a tiny amount; tests
// using this angle compare with a tolerance.
const float kQuarterTurn = 1.5707964f;

Vec4 apply(const Mat4& m, Vec4 v) {
    Vec4 out;
    matTransform(out, m, v);
    return out;
}

// A tolerance of 0 demands equal values. The callers that pass it use small whole numbers, which
// floats carry through these sums exactly.
void expectNear(const Vec4& got, const Vec4& want, float tolerance, const char* what) {
    EXPECT_NEAR(got.x, want.x, tolerance) << what;
    EXPECT_NEAR(got.y, want.y, tolerance) << what;
    EXPECT_NEAR(got.z, want.z, tolerance) << what;
    EXPECT_NEAR(got.w, want.w, tolerance) << what;
}

// A matrix with sixteen distinct, non-trivial entries.
Mat4 sample(float base) {
    Mat4 m;
    // Every entry is a small multiple of 0.5, so products and sums of two samples are exact in
    // float. The bottom row is not (0, 0, 0, 1), which sets the full and the affine product apart.
    for (int i = 0; i < 16; ++i) m.m[i] = base + float(i) * 0.5f - float(i % 3);
    return m;
}

// One mapping: matrix times in must give out, with w as the matrix leaves it, before any
// perspective division.
struct MapCase {
    const char* what;
    Mat4 matrix;
    Vec4 in, out;
};

TEST(Matrices, RotationViewportAndFrustumMappings) {
    Mat4 aboutZ, aboutX, aboutY, aboutDiagonal, viewport, frustum, translate, scale;
    matRotation(aboutZ, kQuarterTurn, 0, 0, 1);
    matRotation(aboutX, kQuarterTurn, 1, 0, 0);
    matRotation(aboutY, kQuarterTurn, 0, 1, 0);
    const float k = 0.57735027f;                      // unit axis (1, 1, 1)
    // This turn permutes the axes, so the expected vectors are whole numbers although every term
    // of the general formula takes part.
    matRotation(aboutDiagonal, 2.0943952f, k, k, k);  // a third of a turn
    matViewport(viewport, 0, 640, 0, 480, 1, 65536);
    // The right edge is 4/3 at near 1, so m[0] = 2 / (8/3) = 0.75, and x = 4/3 on the near plane
    // maps to 1.
    matFrustum(frustum, -4.0f / 3, 4.0f / 3, -1, 1, 1, 11);
    matTranslate(translate, 1, 2, 3);
    matScale(scale, 2, 3, 4);
    const MapCase cases[] = {
        {"z quarter turn", aboutZ, {1, 0, 0, 1}, {0, 1, 0, 1}},
        {"x quarter turn", aboutX, {0, 1, 0, 1}, {0, 0, 1, 1}},
        {"y quarter turn", aboutY, {0, 0, 1, 1}, {1, 0, 0, 1}},
        {"general axis: x to y", aboutDiagonal, {1, 0, 0, 1}, {0, 1, 0, 1}},
        {"general axis: y to z", aboutDiagonal, {0, 1, 0, 1}, {0, 0, 1, 1}},
        {"viewport top left near", viewport, {-1, 1, -1, 1}, {0, 0, 1, 1}},
        {"viewport bottom right far", viewport, {1, -1, 1, 1}, {640, 480, 65536, 1}},
        {"viewport centre", viewport, {0, 0, 0, 1}, {320, 240, 32768.5f, 1}},
        {"frustum near plane", frustum, {0, 0, -1, 1}, {0, 0, -1, 1}},
        {"frustum far plane", frustum, {0, 0, -11, 1}, {0, 0, 11, 11}},
        {"frustum right edge", frustum, {4.0f / 3, 0, -1, 1}, {1, 0, -1, 1}},
        {"translate point", translate, {1, 1, 1, 1}, {2, 3, 4, 1}},
        {"translate direction", translate, {1, 1, 1, 0}, {1, 1, 1, 0}},
        {"scale", scale, {1, 1, 1, 1}, {2, 3, 4, 1}},
    };
    // The tolerance absorbs rounding in the rotations. At the viewport's depths it is stricter
    // than it looks: floats just below 65536 are about 0.004 apart, so 65536 and 32768.5 must come
    // out exactly.
    for (const MapCase& t : cases) expectNear(apply(t.matrix, t.in), t.out, 2e-3f, t.what);
}

TEST(Matrices, ViewportElements) {
    Mat4 v;
    // A box away from the origin shows the corner in the translations: x has half-width 320 and
    // centre 10 + 320 = 330, y has half-height 240 and centre 20 + 240 = 260.
    matViewport(v, 10, 650, 20, 500, 1, 65536);
    const float expected[16] = {320, 0, 0,        330,      0, -240, 0, 260,
                                0,   0, 32767.5f, 32768.5f, 0, 0,    0, 1};
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(v.m[i], expected[i]) << "element " << i;
}

TEST(Matrices, FrustumElements) {
    Mat4 f;
    // The bounds are symmetric, so the off-centre terms m[2] and m[6] are 0. The depth terms are
    // -(11 + 1) / 10 = -1.2 and -2 * 11 * 1 / 10 = -2.2.
    matFrustum(f, -2, 2, -1, 1, 1, 11);
    const float expected[16] = {0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1.2f, -2.2f, 0, 0, -1, 0};
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(f.m[i], expected[i]) << "element " << i;
}

// Each product is first computed into a separate matrix, then again with the destination aliasing
// A, B or both. The same arithmetic runs each time, so the results are compared for equality; an
// element overwritten too early would show up as a difference.
TEST(Matrices, ProductsMayWriteIntoAnOperand) {
    using Product = void (*)(Mat4&, const Mat4&, const Mat4&);
    const struct {
        const char* what;
        Product product;
    } products[] = {{"matMultiply", matMultiply}, {"matMultiplyAffine", matMultiplyAffine}};
    const Mat4 a = sample(1), b = sample(-3);
    for (const auto& p : products) {
        Mat4 separate;
        p.product(separate, a, b);
        Mat4 first = a, second = b, both = a;
        p.product(first, first, b);
        p.product(second, a, second);
        p.product(both, both, both);
        Mat4 square;
        // With both operands the same matrix the result is A.A, not A.B, so that case needs its
        // own reference.
        p.product(square, a, a);
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(first.m[i], separate.m[i]) << p.what << " out = A, element " << i;
            EXPECT_EQ(second.m[i], separate.m[i]) << p.what << " out = B, element " << i;
            EXPECT_EQ(both.m[i], square.m[i]) << p.what << " out = A = B, element " << i;
        }
    }
    Mat4 t = a, separate;
    matTranspose(separate, a);
    matTranspose(t, t);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(t.m[i], separate.m[i]) << "transpose " << i;
}

TEST(Matrices, FullProductOrderAndValues) {
    // In A.B the matrix B acts first: translate then scale differs from scale then
    // translate.
    Mat4 s, t, st;
    matScale(s, 2, 2, 2);
    matTranslate(t, 1, 0, 0);
    matMultiply(st, s, t);
    // The origin is moved to x = 1 and then doubled to 2. With the operands the other way round it
    // would end at 1.
    expectNear(apply(st, {0, 0, 0, 1}), {2, 0, 0, 1}, 0, "scale . translate");
    // A general product, checked entry by entry against the definition.
    const Mat4 a = sample(1), b = sample(-3);
    Mat4 p;
    matMultiply(p, a, b);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            float sum = 0;
            // The definition written as a plain loop, so a wrong index or stride in the unrolled
            // sum of matMultiply fails at the entry it affects.
            for (int k = 0; k < 4; ++k) sum += a.m[4 * r + k] * b.m[4 * k + c];
            EXPECT_FLOAT_EQ(p.m[4 * r + c], sum) << r << ", " << c;
        }
}

TEST(Matrices, AffineProductIgnoresBottomRows) {
    Mat4 a = sample(1), b = sample(-3);
    Mat4 full, affine;
    // With bottom rows (0, 0, 0, 1) both products agree ...
    a.m[12] = a.m[13] = a.m[14] = b.m[12] = b.m[13] = b.m[14] = 0;
    a.m[15] = b.m[15] = 1;
    matMultiply(full, a, b);
    matMultiplyAffine(affine, a, b);
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(affine.m[i], full.m[i]) << "element " << i;
    // ... and the affine one never reads them.
    a.m[12] = b.m[13] = 7;
    // If b's corner element were read, a's translation would be scaled by 5; if a's bottom row
    // were copied, the last row would change. Equality with the earlier result rules out both.
    a.m[15] = b.m[15] = 5;
    Mat4 again;
    matMultiplyAffine(again, a, b);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(again.m[i], affine.m[i]) << "element " << i;
}

TEST(Matrices, TransformKeepWLeavesWAlone) {
    Mat4 m;
    matTranslate(m, 5, 6, 7);
    // With this row matTransform would give w = 3 * 1 + 0 = 3 for the first vector below, where w
    // must stay 0.
    m.m[12] = 3;  // a bottom row that would change w
    Vec4 out;
    matTransformKeepW(out, m, {1, 2, 3, 0});
    expectNear(out, {1, 2, 3, 0}, 0, "direction: translation has no effect");
    // The translation is weighted by w, so it counts twice here: 1 + 2 * 5 = 11, 2 + 2 * 6 = 14, 3
    // + 2 * 7 = 17.
    matTransformKeepW(out, m, {1, 2, 3, 2});
    expectNear(out, {11, 14, 17, 2}, 0, "point: translation counts, w kept");
    // In place.
    Vec4 v = {1, 2, 3, 1};
    matTransformKeepW(v, m, v);
    expectNear(v, {6, 8, 10, 1}, 0, "in place");
}

TEST(Matrices, RotateXYTakesTheUpperRows) {
    Mat4 m;
    matRotation(m, kQuarterTurn, 0, 0, 1);
    m.m[3] = m.m[7] = 100;  // translation is not applied to a direction
    float out[2];
    // The quarter turn takes x to y, giving (0, 1). The z of 5 drops out because rows 0 and 1 of a
    // z rotation hold 0 in column 2, and a translation wrongly added would shift both results by
    // 100.
    matRotateXY(out, m, {1, 0, 5});
    EXPECT_NEAR(out[0], 0, 1e-6f);
    EXPECT_NEAR(out[1], 1, 1e-6f);
}

}  // namespace
