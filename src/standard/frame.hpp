// Frames of the standard reference frame and the rotations its parameters are
// made of. A frame is (R, o): the unit axes x, y, z are the columns of R, o is
// the origin. Angles are in degrees, lengths in angstrom, all in double
// precision.
#pragma once

#include <Eigen/Core>
#include <Eigen/Geometry>

#include "geometry/constants.hpp"

namespace strandor::standard {

struct Frame {
  Eigen::Matrix3d r = Eigen::Matrix3d::Identity();
  Eigen::Vector3d o = Eigen::Vector3d::Zero();

  Eigen::Vector3d x() const { return r.col(0); }
  Eigen::Vector3d y() const { return r.col(1); }
  Eigen::Vector3d z() const { return r.col(2); }
  // The point with coordinates `local` in this frame.
  Eigen::Vector3d apply(const Eigen::Vector3d& local) const { return r * local + o; }
};

// `inner`, given in the coordinates of `outer`, in the coordinates `outer` is
// given in.
Frame compose(const Frame& outer, const Frame& inner);

// A vector (a rotation axis, a projection, a cross product) shorter than
// this counts as having no direction.
inline constexpr double kNoDirection = 1e-7;
inline constexpr double kDegPerRadD = 180.0 / kPi;

// Rotations by `degrees` about the z and y axes.
Eigen::Matrix3d rotation_z(double degrees);
Eigen::Matrix3d rotation_y(double degrees);
// The right-handed rotation by `degrees` about `axis` (any length); the
// identity when the axis is shorter than kNoDirection.
Eigen::Matrix3d rotation(const Eigen::Vector3d& axis, double degrees);

// The angle between two vectors in [0, 180] (0 when one has no direction).
double angle_between(const Eigen::Vector3d& a, const Eigen::Vector3d& b);
// The angle from a to b seen along r: both projected on the plane normal to
// r, their unsigned angle (0 when a projection has no direction), negative
// when (a' x b') . r < 0, so that 180 stays +180.
double signed_angle(const Eigen::Vector3d& a, const Eigen::Vector3d& b, const Eigen::Vector3d& r);

// The frame turned over about its own x axis, (x, y, z) -> (x, -y, -z): how
// the base of strand II of a pair whose normals are opposed is read.
Frame turned_over(const Frame& frame);
// The frame with x and z negated (a half-turn about its own y axis): how a
// left-handed Z-form structure's frames are read.
Frame x_and_z_negated(const Frame& frame);

}  // namespace strandor::standard
