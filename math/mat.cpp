// mat.cpp: 4x4 matrix products, transforms and the frame's standard matrices.
#include "math/mat.h"

void matIdentity(Mat4& out) {
    out = Mat4{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
}

void matCopy(Mat4& out, const Mat4& m) {
    out = m;
}

// Built in a temporary because out may be m: written directly, out.m[4] would be overwritten by
// m.m[1] before its own value had been moved to out.m[1].
void matTranspose(Mat4& out, const Mat4& m) {
    Mat4 t;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) t.m[4 * c + r] = m.m[4 * r + c];
    out = t;
}

void matMultiply(Mat4& out, const Mat4& a, const Mat4& b) {
    Mat4 t;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            t.m[4 * r + c] = a.m[4 * r] * b.m[c] + a.m[4 * r + 1] * b.m[4 + c] +
                             a.m[4 * r + 2] * b.m[8 + c] + a.m[4 * r + 3] * b.m[12 + c];
    out = t;
}

void matMultiplyAffine(Mat4& out, const Mat4& a, const Mat4& b) {
    Mat4 t;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c)
            t.m[4 * r + c] =
                a.m[4 * r] * b.m[c] + a.m[4 * r + 1] * b.m[4 + c] + a.m[4 * r + 2] * b.m[8 + c];
        // The full product would add a(r,3) times b(3,3) here. With b's bottom row taken as (0, 0,
        // 0, 1), that is a's own translation, and it goes into column 3 alone.
        t.m[4 * r + 3] += a.m[4 * r + 3];
    }
    // The loop above stops at row 2, so t's bottom row has no value until it is set here.
    t.m[12] = t.m[13] = t.m[14] = 0;
    t.m[15] = 1;
    out = t;
}

// Unlike the other transforms this one writes out directly, so out must not overlap v or m: out[0]
// is stored before row 1 is computed.
void matRotateXY(float out[2], const Mat4& m, const Vec3& v) {
    out[0] = m.m[0] * v.x + m.m[1] * v.y + m.m[2] * v.z;
    out[1] = m.m[4] * v.x + m.m[5] * v.y + m.m[6] * v.z;
}

void matTransformKeepW(Vec4& out, const Mat4& m, const Vec4& v) {
    const float* e = m.m;
    const Vec4 t = {e[0] * v.x + e[1] * v.y + e[2] * v.z + e[3] * v.w,
                    e[4] * v.x + e[5] * v.y + e[6] * v.z + e[7] * v.w,
                    e[8] * v.x + e[9] * v.y + e[10] * v.z + e[11] * v.w, v.w};
    out = t;
}

// No division by w: a point put through a matFrustum matrix is still in clip space, and the caller
// divides.
void matTransform(Vec4& out, const Mat4& m, const Vec4& v) {
    const float* e = m.m;
    const Vec4 t = {e[0] * v.x + e[1] * v.y + e[2] * v.z + e[3] * v.w,
                    e[4] * v.x + e[5] * v.y + e[6] * v.z + e[7] * v.w,
                    e[8] * v.x + e[9] * v.y + e[10] * v.z + e[11] * v.w,
                    e[12] * v.x + e[13] * v.y + e[14] * v.z + e[15] * v.w};
    out = t;
}

void matScale(Mat4& out, float sx, float sy, float sz) {
    out = Mat4{{sx, 0, 0, 0, 0, sy, 0, 0, 0, 0, sz, 0, 0, 0, 0, 1}};
}

void matTranslate(Mat4& out, float tx, float ty, float tz) {
    out = Mat4{{1, 0, 0, tx, 0, 1, 0, ty, 0, 0, 1, tz, 0, 0, 0, 1}};
}

void matRotation(Mat4& out, float angle, float x, float y, float z) {
    float s, c;
    sinCos(angle, s, c);
    // The comparisons are exact, so only the positive coordinate axes match. An axis such as (0,
    // 0, -1) takes the general branch.
    if (x == 1 && y == 0 && z == 0) {
        out = Mat4{{1, 0, 0, 0, 0, c, -s, 0, 0, s, c, 0, 0, 0, 0, 1}};
    } else if (x == 0 && y == 1 && z == 0) {
        out = Mat4{{c, 0, s, 0, 0, 1, 0, 0, -s, 0, c, 0, 0, 0, 0, 1}};
    } else if (x == 0 && y == 0 && z == 1) {
        out = Mat4{{c, -s, 0, 0, s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
    } else {
        // General axis-angle form. For k = 0.577 on each axis and a third of a turn, c = -0.5 and
        // t = 1.5: the diagonal is 1/3 - 1/3 = 0 and the other entries are 0.5 - 0.5 or 0.5 + 0.5,
        // so x goes to y, y to z and z to x.
        const float t = 1 - c;
        out = Mat4{{x * x + (1 - x * x) * c, x * y * t - z * s, x * z * t + y * s, 0,
                    x * y * t + z * s, y * y + (1 - y * y) * c, y * z * t - x * s, 0,
                    x * z * t - y * s, y * z * t + x * s, z * z + (1 - z * z) * c, 0, 0, 0, 0, 1}};
    }
}

void matViewport(Mat4& out, float xmin, float xmax, float ymin, float ymax, float zmin,
                 float zmax) {
    // Shift the cube to 0..2, halve-scale it to the box's size, move it to the box's
    // corner; then flip y about the box's middle row, since screen y grows downwards.
    Mat4 corner, size, shift;
    matTranslate(corner, xmin, ymin, zmin);
    matScale(size, (xmax - xmin) * 0.5f, (ymax - ymin) * 0.5f, (zmax - zmin) * 0.5f);
    matTranslate(shift, 1, 1, 1);
    matMultiplyAffine(out, corner, size);
    matMultiplyAffine(out, out, shift);
    // Negating the scale alone is enough, because m[7] already holds the middle row. For y from 20
    // to 500 it is 260 and the scale becomes -240, so y = +1 lands on 20.
    out.m[5] = -out.m[5];
}

// near and far are positive distances to planes at z = -near and z = -far. Each pair of bounds
// must differ, or the divisions below are by zero.
void matFrustum(Mat4& out, float left, float right, float bottom, float top, float near,
                float far) {
    out = Mat4{};
    out.m[0] = 2 * near / (right - left);
    out.m[2] = (right + left) / (right - left);
    out.m[5] = 2 * near / (top - bottom);
    out.m[6] = (top + bottom) / (top - bottom);
    out.m[10] = -(far + near) / (far - near);
    // With near 1 and far 11 the depth row is -1.2 z - 2.2: z = -1 gives -1 with w 1, and z = -11
    // gives 11 with w 11, so after division depth runs from -1 to 1.
    out.m[11] = -2 * far * near / (far - near);
    out.m[14] = -1;
}
