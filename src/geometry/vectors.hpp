// 3x3 rotations and small vector routines.
#pragma once

namespace strandor {

// A 3x3 single-precision matrix R(i, j), i the row and j the column, both
// counted from 1, kept column by column as the program's matrices are.
struct Mat3 {
  float m[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
  float& operator()(int i, int j) { return m[(j - 1) * 3 + (i - 1)]; }
  float operator()(int i, int j) const { return m[(j - 1) * 3 + (i - 1)]; }
};

struct Vec3f {
  float x = 0, y = 0, z = 0;
};

struct Vec3d {
  double x = 0, y = 0, z = 0;
};

// B = R . (X, Y, Z), single precision, each row summed left to right.
inline Vec3f matmul(const Mat3& r, float x, float y, float z) {
  return {(r(1, 1) * x + r(1, 2) * y) + r(1, 3) * z, (r(2, 1) * x + r(2, 2) * y) + r(2, 3) * z,
          (r(3, 1) * x + r(3, 2) * y) + r(3, 3) * z};
}

// The right-handed rotation by `angle` degrees about the axis (x, y, z), which
// callers pass as a unit vector.
Mat3 rotmat(float x, float y, float z, float angle);

// The unit vector along a x b; its length is held in single precision. The
// length is not tested for zero (see cross_length).
Vec3d cross(const Vec3d& a, const Vec3d& b);
// The single-precision length by which cross() divides.
float cross_length(const Vec3d& a, const Vec3d& b);

// v scaled to unit length, or the zero vector when shorter than 1.0e-6.
Vec3d normal(const Vec3d& v);

inline double dot(const Vec3d& a, const Vec3d& b) { return (a.x * b.x + a.y * b.y) + a.z * b.z; }

}  // namespace strandor
