// vec.h: vectors and 4x4 matrices of 32-bit floats.
//
// Mat4 is row-major with column vectors: element (r, c) is m[4r + c], a point p becomes
// M.p, the translation sits in m[3], m[7], m[11], and in a product A.B the matrix B acts
// first. Angles are radians.
#pragma once

struct Vec3 {
    float x, y, z;
};

struct Vec4 {
    float x, y, z, w;
};

struct Mat4 {
    float m[16];
};
