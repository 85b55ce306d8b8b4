/*
 * Builds rotations and measures angles for frames, as pure functions of their arguments. Rotations
 * act on column vectors, so in a product the right-hand factor applies first. An axis or vector
 * shorter than kNoDirection yields an identity or a zero angle instead of a division by almost
 * nothing.
 */
#include "standard/frame.hpp"

#include <cmath>

namespace strandor::standard {

// apply() on the result equals outer.apply(inner.apply(p)), so swapping the arguments generally
// gives another frame.
Frame compose(const Frame& outer, const Frame& inner) { return {outer.r * inner.r, outer.r * inner.o + outer.o}; }

Eigen::Matrix3d rotation_z(double degrees) {
  const double c = std::cos(degrees * kRadPerDegD), s = std::sin(degrees * kRadPerDegD);
  Eigen::Matrix3d m;
  m << c, -s, 0, s, c, 0, 0, 0, 1;
  return m;
}

// A positive angle carries z towards x: at 90 degrees z becomes x and x becomes -z.
Eigen::Matrix3d rotation_y(double degrees) {
  const double c = std::cos(degrees * kRadPerDegD), s = std::sin(degrees * kRadPerDegD);
  Eigen::Matrix3d m;
  m << c, 0, s, 0, 1, 0, -s, 0, c;
  return m;
}

Eigen::Matrix3d rotation(const Eigen::Vector3d& axis, double degrees) {
  const double length = axis.norm();
  if (length < kNoDirection) return Eigen::Matrix3d::Identity();
  const Eigen::Vector3d u = axis / length;
  const double c = std::cos(degrees * kRadPerDegD), s = std::sin(degrees * kRadPerDegD), t = 1.0 - c;
  Eigen::Matrix3d m;
  m << t * u.x() * u.x() + c, t * u.x() * u.y() - s * u.z(), t * u.x() * u.z() + s * u.y(),
      t * u.x() * u.y() + s * u.z(), t * u.y() * u.y() + c, t * u.y() * u.z() - s * u.x(),
      t * u.x() * u.z() - s * u.y(), t * u.y() * u.z() + s * u.x(), t * u.z() * u.z() + c;
  return m;
}

double angle_between(const Eigen::Vector3d& a, const Eigen::Vector3d& b) {
  const double la = a.norm(), lb = b.norm();
  if (la < kNoDirection || lb < kNoDirection) return 0.0;
  // The same angle as the arc cosine of the clamped cosine, to full
  // precision near 0 and 180 too (where the arc cosine resolves 1e-6).
  return std::atan2(a.cross(b).norm(), a.dot(b)) * kDegPerRadD;
}

double signed_angle(const Eigen::Vector3d& a, const Eigen::Vector3d& b, const Eigen::Vector3d& r) {
  const double lr = r.norm();
  if (lr < kNoDirection) return 0.0;
  const Eigen::Vector3d n = r / lr;
  const Eigen::Vector3d pa = a - a.dot(n) * n, pb = b - b.dot(n) * n;
  const double angle = angle_between(pa, pb);
  // With r = z, x to y gives +90 and y to x gives -90.
  return pa.cross(pb).dot(n) < 0.0 ? -angle : angle;
}

Frame turned_over(const Frame& frame) {
  Frame f = frame;
  // Two axes change sign together, which keeps the determinant at +1; negating one alone would
  // make a reflection.
  f.r.col(1) = -f.r.col(1);
  f.r.col(2) = -f.r.col(2);
  return f;
}

Frame x_and_z_negated(const Frame& frame) {
  Frame f = frame;
  f.r.col(0) = -f.r.col(0);
  f.r.col(2) = -f.r.col(2);
  return f;
}

}  // namespace strandor::standard
