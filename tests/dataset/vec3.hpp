// Small vector helpers and the superposition RMSD used by the dataset tests.
#pragma once

#include <cmath>
#include <vector>

namespace dataset_test {

struct Vec3 {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
};

inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator*(double s, Vec3 a) { return {s * a.x, s * a.y, s * a.z}; }
inline double dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 cross(Vec3 a, Vec3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double norm(Vec3 a) { return std::sqrt(dot(a, a)); }
inline double distance(Vec3 a, Vec3 b) { return norm(a - b); }

// Angle a-b-c at b, in degrees.
double angle_deg(Vec3 a, Vec3 b, Vec3 c);

// Dihedral a-b-c-d in degrees, in (-180, 180].
double dihedral_deg(Vec3 a, Vec3 b, Vec3 c, Vec3 d);

// Smallest height of the triangle p, q, r: how far the three points are from
// lying on one line.
double smallest_height(Vec3 p, Vec3 q, Vec3 r);

// Root-mean-square deviation between two equally long point lists after the
// best superposition of b onto a by a proper rotation and a translation
// (Horn's quaternion method).
double superposed_rmsd(const std::vector<Vec3>& a, const std::vector<Vec3>& b);

}  // namespace dataset_test
