/*
 * Finds the rigid motion that puts a named pair where a Watson-Crick pair would stand. Both pairs
 * are reduced to their C1' atoms and a normal, axes() makes an orthonormal triad of each, and the
 * motion carries one triad and midpoint onto the other.
 */
#include "forms/placement.hpp"

#include "standard/parameters.hpp"
#include "standard/standard_bases.hpp"

namespace strandor::forms {

namespace {

Eigen::Vector3d c1_of(char letter, const standard::Frame& base) {
  return base.apply(standard::standard_base(letter)->find("C1'")->xyz());
}

// Axes: the unit C1'-C1' direction, the normal made perpendicular to it,
// and their cross product.
Eigen::Matrix3d axes(const C1Atoms& c1, const Eigen::Vector3d& normal) {
  const Eigen::Vector3d u = (c1.base2 - c1.base1).normalized();
  // Removes the part of the normal that lies along the C1'-C1' line; the normal must not be
  // parallel to that line, or no direction is left.
  const Eigen::Vector3d v = (normal - normal.dot(u) * u).normalized();
  Eigen::Matrix3d out;
  out << u, v, u.cross(v);
  return out;
}

}  // namespace

C1Atoms pair_c1_atoms(const Six& pair, bool same_way, char base1, char base2) {
  const standard::PairBases bases = standard::place_pair(pair, same_way);
  return {c1_of(base1, bases.base1), c1_of(base2, bases.base2)};
}

PairPlacement place_named_pair(const NamedPair& pair, const Six& wc, char wc_base1, char wc_base2,
                               bool turned_over) {
  const C1Atoms named = pair_c1_atoms(pair.parameters(), pair.same_way(), pair.base1, pair.base2);
  const C1Atoms form = pair_c1_atoms(wc, false, wc_base1, wc_base2);
  const Eigen::Vector3d z = Eigen::Vector3d::UnitZ();
  const Eigen::Vector3d normal = turned_over ? Eigen::Vector3d(-z) : z;
  PairPlacement out;
  // The transpose is the inverse of an orthonormal triad, so this product takes the named pair's
  // axes to the form's.
  out.frame.r = axes(form, z) * axes(named, normal).transpose();
  out.frame.o = (form.base1 + form.base2) / 2.0 - out.frame.r * (named.base1 + named.base2) / 2.0;
  out.c1_distance = (named.base2 - named.base1).norm();
  out.wc_c1_distance = (form.base2 - form.base1).norm();
  // With the midpoints together, the difference is shared equally: distances of 12.5 and 10.5
  // leave each C1' off by 1.0.
  out.c1_offset = std::abs(out.c1_distance - out.wc_c1_distance) / 2.0;
  out.normal_angle = standard::angle_between(out.frame.r * normal, z);
  return out;
}

}  // namespace strandor::forms
