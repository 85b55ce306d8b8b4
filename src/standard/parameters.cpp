/*
 * Converts between two rigid frames and six numbers, in both directions. relate() and place() are
 * the general pair of inverses; the base-pair functions wrap them with base II as the first frame,
 * and the step functions wrap relate() after an optional change of axis signs. The helical
 * functions use a construction of their own around a local axis. Angles are held in degrees and
 * turned into radians just for the standard sine and cosine calls.
 */
#include "standard/parameters.hpp"

#include <cmath>

namespace strandor::standard {

namespace {

// A vector too short to have a direction yields the fallback unchanged, so a zero fallback gives a
// zero vector and not a unit one.
Eigen::Vector3d normalised_or(const Eigen::Vector3d& v, const Eigen::Vector3d& fallback) {
  const double length = v.norm();
  return length < kNoDirection ? fallback : Eigen::Vector3d(v / length);
}

Frame from_axes(const Eigen::Vector3d& x, const Eigen::Vector3d& y, const Eigen::Vector3d& z, const Eigen::Vector3d& o) {
  Frame f;
  f.r.col(0) = x;
  f.r.col(1) = y;
  f.r.col(2) = z;
  f.o = o;
  return f;
}

}  // namespace

Relation relate(const Frame& first, const Frame& second) {
  const Eigen::Vector3d z1 = first.z(), z2 = second.z();
  const double gamma = angle_between(z1, z2);
  Eigen::Vector3d hinge = z1.cross(z2);
  // Parallel or antiparallel normals leave the hinge to the in-plane axes.
  if (hinge.norm() < kNoDirection && (gamma < kNoDirection || std::abs(gamma - 180.0) < kNoDirection))
    hinge = first.x() + second.x() + first.y() + second.y();
  // Each frame turns half the bend towards the other, +5 and -5 degrees for a bend of 10, so both
  // z axes end on zm and what remains between the frames is a pure twist about it.
  const Eigen::Matrix3d r1 = rotation(hinge, gamma / 2) * first.r;
  const Eigen::Matrix3d r2 = rotation(hinge, -gamma / 2) * second.r;
  const Eigen::Vector3d zm = r1.col(2);
  const double omega = signed_angle(r1.col(1), r2.col(1), zm);
  const Eigen::Vector3d ym = rotation(zm, omega / 2) * r1.col(1);
  const Eigen::Vector3d xm = ym.cross(zm);

  Relation out;
  out.middle = from_axes(xm, ym, zm, (first.o + second.o) / 2);
  // The transpose of a rotation is its inverse, so this expresses the displacement along the
  // middle frame's own axes.
  const Eigen::Vector3d d = out.middle.r.transpose() * (second.o - first.o);
  // phi splits the bend: a hinge along ym gives phi 0 and pure rho, a hinge along xm gives phi 90
  // degrees and pure tau.
  const double phi = signed_angle(hinge, ym, zm) * kRadPerDegD;
  out.p = {d.x(), d.y(), d.z(), gamma * std::sin(phi), gamma * std::cos(phi), omega};
  return out;
}

Placement place(const Six& p) {
  const double tau = p[3], rho = p[4], omega = p[5];
  const double gamma = std::hypot(tau, rho);
  // atan2(0, 0) is 0, so without a bend the product below reduces to a plain rotation by omega
  // about z.
  const double phi = std::atan2(tau, rho) * kDegPerRadD;
  Placement out;
  out.second.r = rotation_z(omega / 2 - phi) * rotation_y(gamma) * rotation_z(omega / 2 + phi);
  out.middle.r = rotation_z(omega / 2 - phi) * rotation_y(gamma / 2) * rotation_z(phi);
  out.second.o = out.middle.r * Eigen::Vector3d(p[0], p[1], p[2]);
  out.middle.o = out.second.o / 2;
  return out;
}

Six with_twist_near(const Six& step, double near) {
  Six out = step;
  // With near 0, a twist of 200 becomes -160 and shift, slide, tilt and roll change sign. Each
  // full turn flips the signs again, so two turns restore them; rise is never touched.
  while (out[5] > near + 180.0 || out[5] <= near - 180.0) {
    const double turn = out[5] > near + 180.0 ? -360.0 : 360.0;
    for (int k : {0, 1, 3, 4}) out[k] = -out[k];
    out[5] += turn;
  }
  return out;
}

PairRelation relate_pair(const Frame& base1, const Frame& base2) {
  PairRelation out;
  // Exactly perpendicular normals count as the same way.
  out.same_way = base1.z().dot(base2.z()) >= 0.0;
  const Relation r = relate(out.same_way ? base2 : turned_over(base2), base1);
  out.p = r.p;
  out.frame = r.middle;
  return out;
}

PairBases place_pair(const Six& pair, bool same_way) {
  // Base II (turned over for '-') is frame 1 of the relation, base I frame 2.
  const Placement pl = place(pair);
  const Eigen::Matrix3d back = pl.middle.r.transpose();
  PairBases out;
  out.base1 = {back * pl.second.r, back * (pl.second.o - pl.middle.o)};
  out.base2 = {back, -(back * pl.middle.o)};
  if (!same_way) out.base2 = turned_over(out.base2);
  return out;
}

// Negating two axes keeps a frame right-handed. Steps that meet neither condition come back
// unchanged.
StepFrames adjusted_for_z(const Frame& first, const Frame& second) {
  StepFrames out{first, second};
  const double xx = first.x().dot(second.x()), yy = first.y().dot(second.y()), zz = first.z().dot(second.z());
  const Eigen::Vector3d d = second.o - first.o;
  if (xx < 0.0 && zz < 0.0 && yy > 0.0) {
    if (d.dot(first.z()) > 0.0)
      out.second = x_and_z_negated(second);
    else
      out.first = x_and_z_negated(first);
  } else if (xx > 0.0 && yy > 0.0 && zz > 0.0 && d.dot(first.z()) < 0.0 && d.dot(second.z()) < 0.0) {
    out.first = x_and_z_negated(first);
    out.second = x_and_z_negated(second);
  }
  return out;
}

Relation relate_step(const Frame& first, const Frame& second, bool z_adjust) {
  if (!z_adjust) return relate(first, second);
  const StepFrames f = adjusted_for_z(first, second);
  return relate(f.first, f.second);
}

Relation relate_helical(const Frame& first, const Frame& second) {
  // Turning a vector about an axis leaves its component along that axis alone, so both differences
  // are perpendicular to the helix axis and their cross product lies along it. Frames with equal
  // orientation have zero differences and take the global z.
  const Eigen::Vector3d axis =
      normalised_or((second.x() - first.x()).cross(second.y() - first.y()), Eigen::Vector3d::UnitZ());
  const double t1 = angle_between(axis, first.z()), t2 = angle_between(axis, second.z());
  const Eigen::Matrix3d r1 = rotation(axis.cross(first.z()), -t1) * first.r;
  const Eigen::Matrix3d r2 = rotation(axis.cross(second.z()), -t2) * second.r;
  const double twist = signed_angle(r1.col(1), r2.col(1), axis);
  const Eigen::Vector3d step = second.o - first.o;
  const double rise = step.dot(axis);
  const double phi = signed_angle(axis.cross(first.z()), r1.col(1), axis) * kRadPerDegD;

  const Eigen::Vector3d d = step - rise * axis;
  Eigen::Vector3d p1;
  // At small twists the division by the sine below would send the axis point far away, so the
  // midpoint of the displacement is used.
  if (std::abs(twist) < 0.05) {
    p1 = first.o + d / 2;
  } else {
    // The axis point sees the two origins' projections a twist apart: it
    // lies on the bisector of d, at |d|/2 / sin(twist/2) from each.
    const Eigen::Vector3d towards = rotation(axis, 90.0 - twist / 2) * normalised_or(d, Eigen::Vector3d::Zero());
    // For a twist of 36 and |d| = 2 the distance is 1 / sin(18) = 3.24, in a direction 72 degrees
    // from d. A negative twist makes the sine negative and puts the axis on the other side.
    p1 = first.o + (d.norm() / 2) / std::sin(twist / 2 * kRadPerDegD) * towards;
  }
  const Eigen::Vector3d off = first.o - p1;

  Relation out;
  out.p = {off.dot(r1.col(0)), off.dot(r1.col(1)), rise, t1 * std::sin(phi), t1 * std::cos(phi), twist};
  out.middle = from_axes(normalised_or(r1.col(0) + r2.col(0), Eigen::Vector3d::Zero()),
                         normalised_or(r1.col(1) + r2.col(1), Eigen::Vector3d::Zero()), axis, p1 + rise * axis / 2);
  return out;
}

Placement place_helical(const Six& h) {
  const double xd = h[0], yd = h[1], rise = h[2], inclination = h[3], tip = h[4], twist = h[5];
  const double gamma = std::hypot(inclination, tip);
  const double phi = std::atan2(inclination, tip) * kDegPerRadD;
  const Eigen::Matrix3d r1h = rotation_z(-phi) * rotation_y(-gamma) * rotation_z(phi);
  const Eigen::Matrix3d r2h = r1h * rotation_z(twist);
  Placement out;
  out.second.r = r2h * r1h.transpose();
  // Frame 1's origin is zero, so the axis passes through -(xd x1h + yd y1h). Climbing by the rise
  // and adding the same offsets along frame 2's helical axes gives this difference.
  out.second.o = xd * (r2h.col(0) - r1h.col(0)) + yd * (r2h.col(1) - r1h.col(1)) + rise * r1h.col(2);
  out.middle = relate_helical(Frame{}, out.second).middle;
  return out;
}

}  // namespace strandor::standard
