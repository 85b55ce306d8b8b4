/*
 * Builds rotation matrices from an axis and an angle, and forms cross products and unit vectors in
 * double precision.
 */
#include "geometry/vectors.hpp"

#include <cmath>

#include "geometry/constants.hpp"

namespace strandor {

Mat3 rotmat(float x, float y, float z, float angle) {
  const float theta = angle * kRadPerDeg;
  const float c = ::cosf(theta);
  const float s = ::sinf(theta);
  const float t = 1.0f - c;
  Mat3 r;
  // The terms assume x*x + y*y + z*z = 1. About (0, 0, 1) by 90 degrees, r(2, 1) is 1 and r(1, 2)
  // is -1, so x turns to y.
  r(1, 1) = x * x * t + c;
  r(2, 1) = x * y * t + z * s;
  r(3, 1) = x * z * t - y * s;
  r(1, 2) = x * y * t - z * s;
  r(2, 2) = y * y * t + c;
  r(3, 2) = y * z * t + x * s;
  r(1, 3) = x * z * t + y * s;
  r(2, 3) = y * z * t - x * s;
  r(3, 3) = z * z * t + c;
  return r;
}

namespace {
Vec3d raw_cross(const Vec3d& a, const Vec3d& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
}  // namespace

float cross_length(const Vec3d& a, const Vec3d& b) {
  const Vec3d c = raw_cross(a, b);
  return static_cast<float>(std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z));
}

Vec3d cross(const Vec3d& a, const Vec3d& b) {
  const Vec3d c = raw_cross(a, b);
  // Rounded to float as in cross_length, so a caller's zero test there covers exactly this
  // divisor; parallel vectors would give 0/0.
  const double length = static_cast<double>(static_cast<float>(std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z)));
  return {c.x / length, c.y / length, c.z / length};
}

Vec3d normal(const Vec3d& v) {
  const double length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  if (std::fabs(length) < kTinyLength) return {0, 0, 0};
  return {v.x / length, v.y / length, v.z / length};
}

}  // namespace strandor
