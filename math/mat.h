// mat.h: 4x4 matrices of 32-bit floats and the transforms the frame is built from.
//
// Mat4 is row-major with column vectors: element (r, c) is m[4r + c], a point p becomes
// M.p, the translation sits in m[3], m[7], m[11], and in a product A.B the matrix B acts
// first. Angles are radians. Every operation takes its destination first; the products
// build their result in a temporary, so the destination may be either operand. The frame
// driver chains viewport . frustum . translation . rotation . scale into the
// object-to-screen matrix; the trackball multiplies rotations into its own.
#pragma once

#include "math/vec.h"

void matIdentity(Mat4& out);
void matCopy(Mat4& out, const Mat4& m);
void matTranspose(Mat4& out, const Mat4& m);

// out = A.B, the full 4x4 product.
void matMultiply(Mat4& out, const Mat4& a, const Mat4& b);

// out = A.B with both taken as affine: rows 0-2 are read, row 3 of out is (0, 0, 0, 1).
void matMultiplyAffine(Mat4& out, const Mat4& a, const Mat4& b);

// out[0], out[1] = rows 0 and 1 of the 3x3 part times v (screen-plane direction).
void matRotateXY(float out[2], const Mat4& m, const Vec3& v);

// out.xyz = rows 0-2 of m times all four components of v; out.w = v.w. A direction
// (w 0) is therefore not moved by the translation.
void matTransformKeepW(Vec4& out, const Mat4& m, const Vec4& v);

// out = m.v, all four rows.
void matTransform(Vec4& out, const Mat4& m, const Vec4& v);

void matScale(Mat4& out, float sx, float sy, float sz);
void matTranslate(Mat4& out, float tx, float ty, float tz);

// Right-handed rotation by angle about the unit axis (x, y, z); the axis is not
// normalised. The three coordinate axes get their exact textbook matrices.
void matRotation(Mat4& out, float angle, float x, float y, float z);

// Maps the cube -1..1 onto the box: x to xmin..xmax, z to zmin..zmax, and y upside down
// (y = +1 to ymin, y = -1 to ymax) because screen y grows downwards.
void matViewport(Mat4& out, float xmin, float xmax, float ymin, float ymax, float zmin, float zmax);

// Perspective matrix of the frustum; clip w of a point is -z of the point in eye space.
void matFrustum(Mat4& out, float left, float right, float bottom, float top, float near, float far);
