// Placing an atom from internal coordinates: the bond to an atom already
// placed, a valence angle and a torsion, or two valence angles. The torsion
// form is the natural extension reference frame (NeRF) construction of
// Parsons, Holmes, Rojas, Tsai & Strauss, "Practical conversion from torsion
// space to Cartesian space for in silico protein synthesis", J. Comput.
// Chem. 26, 1063-1068 (2005): the new atom in the frame of the bond c-b and
// the plane a-b-c. Torsions follow the IUPAC-IUB convention (eclipsed 0,
// clockwise positive looking along b->c), in radians.
//
// A direction that is not defined (coincident or collinear atoms) is
// replaced by a fixed one, so degenerate input still places every atom.
#pragma once

#include <algorithm>
#include <cmath>

#include <Eigen/Core>
#include <Eigen/Geometry>

#include "geometry/constants.hpp"

namespace strandor::model::backbone {

using Eigen::Vector3d;

inline Vector3d any_perpendicular(const Vector3d& v) {
  Vector3d axis = std::abs(v.x()) < 0.9 ? Vector3d::UnitX() : Vector3d::UnitY();
  Vector3d p = v.cross(axis);
  double n = p.norm();
  return n > 1e-12 ? Vector3d(p / n) : Vector3d::UnitZ();
}

// The unit vector along v, or `fallback` where v has no direction.
inline Vector3d unit_or(const Vector3d& v, const Vector3d& fallback) {
  double n = v.norm();
  return n > 1e-9 && std::isfinite(n) ? Vector3d(v / n) : fallback;
}

// The unit vector along v, or one perpendicular to `axis` where v has no direction.
inline Vector3d unit_or_perpendicular(const Vector3d& v, const Vector3d& axis) {
  double n = v.norm();
  return n > 1e-9 && std::isfinite(n) ? Vector3d(v / n) : any_perpendicular(axis);
}

// The angle a-b-c in radians; 0 where it is undefined.
inline double angle_at(const Vector3d& a, const Vector3d& b, const Vector3d& c) {
  Vector3d u = a - b, v = c - b;
  double nu = u.norm(), nv = v.norm();
  if (!(nu > 1e-12) || !(nv > 1e-12)) return 0;
  double cosine = std::clamp(u.dot(v) / (nu * nv), -1.0, 1.0);
  return std::acos(cosine);
}

// Torsion a-b-c-d in radians, (-pi, pi]; 0 where it is undefined.
inline double dihedral(const Vector3d& a, const Vector3d& b, const Vector3d& c, const Vector3d& d) {
  Vector3d b0 = a - b, b1 = c - b, b2 = d - c;
  double n1 = b1.norm();
  if (!(n1 > 1e-12)) return 0;
  Vector3d e = b1 / n1;
  Vector3d v = b0 - b0.dot(e) * e, w = b2 - b2.dot(e) * e;
  double x = v.dot(w), y = e.cross(v).dot(w);
  if (x == 0 && y == 0) return 0;
  return std::atan2(y, x);
}

// An angle brought into [-pi, pi]. One already there is its own remainder
// (the quotient rounds to 0, a tie at pi to the even 0), so most departures
// skip the library call with the same result.
inline double wrap(double radians) {
  if (std::abs(radians) <= kPi) return radians;
  return std::remainder(radians, 2 * kPi);
}

// A fixed angle's cosine and sine, worked out once by the same library calls
// that would work them out at each use (the angle is read through a
// volatile: the compiler's own rounding of a constant's cosine could differ
// from the library's in the last bit).
struct Turn {
  double cos, sin;
  explicit Turn(double angle) {
    volatile double held = angle;
    const double a = held;
    cos = std::cos(a);
    sin = std::sin(a);
  }
};

// The atom d bonded to c, with the angle b-c-d (its cosine and sine) and the
// torsion a-b-c-d.
inline Vector3d place_torsion(const Vector3d& a, const Vector3d& b, const Vector3d& c, double bond, double cos_angle,
                              double sin_angle, double torsion) {
  Vector3d bc = unit_or(c - b, Vector3d::UnitX());
  Vector3d n = unit_or_perpendicular((b - a).cross(bc), bc);
  Vector3d m = n.cross(bc);
  return c + bond * (-cos_angle * bc + sin_angle * std::cos(torsion) * m + sin_angle * std::sin(torsion) * n);
}
inline Vector3d place_torsion(const Vector3d& a, const Vector3d& b, const Vector3d& c, double bond, double angle,
                              double torsion) {
  return place_torsion(a, b, c, bond, std::cos(angle), std::sin(angle), torsion);
}
inline Vector3d place_torsion(const Vector3d& a, const Vector3d& b, const Vector3d& c, double bond, const Turn& angle,
                              double torsion) {
  return place_torsion(a, b, c, bond, angle.cos, angle.sin, torsion);
}

// The substituent of x making the angles au with x->u and av with x->v, on
// the side of (u - x) x (v - x) given by `side` (+1 or -1): the unit vector
// a u + b v + c n whose dot products with u and v are the two cosines.
inline Vector3d place_two_angles(const Vector3d& x, const Vector3d& u_atom, const Vector3d& v_atom, double bond,
                                 double au, double av, double side) {
  Vector3d u = unit_or(u_atom - x, Vector3d::UnitX());
  Vector3d v = unit_or_perpendicular(v_atom - x, u);
  Vector3d n = unit_or_perpendicular(u.cross(v), u);
  double g = u.dot(v), den = 1 - g * g;
  double cu = std::cos(au), cv = std::cos(av);
  double a = 0, b = 0;
  if (den > 1e-9) {
    a = (cu - g * cv) / den;
    b = (cv - g * cu) / den;
  } else {
    a = cu;
  }
  double c2 = 1 - (a * a + b * b + 2 * a * b * g);
  Vector3d w = a * u + b * v + side * std::sqrt(std::max(c2, 0.0)) * n;
  return x + bond * unit_or(w, n);
}

// Two substituents of x in the plane bisecting u-x-v, `half` from the
// bisector each; side +1 is the one along (u - x) x (v - x).
inline Vector3d place_pair(const Vector3d& x, const Vector3d& u_atom, const Vector3d& v_atom, double bond,
                           const Turn& half, double side) {
  Vector3d u = unit_or(u_atom - x, Vector3d::UnitX());
  Vector3d v = unit_or_perpendicular(v_atom - x, u);
  Vector3d n = unit_or_perpendicular(u.cross(v), u);
  Vector3d bisector = unit_or_perpendicular(-(u + v), n);
  return x + bond * (half.cos * bisector + side * half.sin * n);
}

// The hydrogen of a carbon with three heavy neighbours, opposite their mean.
inline Vector3d place_methine(const Vector3d& x, const Vector3d& p, const Vector3d& q, const Vector3d& r,
                              double bond) {
  Vector3d s = unit_or(p - x, Vector3d::Zero()) + unit_or(q - x, Vector3d::Zero()) + unit_or(r - x, Vector3d::Zero());
  return x + bond * unit_or(-s, Vector3d::UnitZ());
}

}  // namespace strandor::model::backbone
